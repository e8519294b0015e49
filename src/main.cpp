#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT int orvanta_app_main(QWidget* host) {
  host->layout()->addWidget(new QLabel(QStringLiteral("Tavrin"), host));
  return 0;
}
