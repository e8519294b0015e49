#include <QApplication>
#include <QMessageBox>

#include "engine/engine_view.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  engine::EngineView view;
  if (!view.load() || view.run() != 0) {
    QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), view.error());
    return 1;
  }
  view.resize(1100, 760);
  view.show();
  return app.exec();
}
