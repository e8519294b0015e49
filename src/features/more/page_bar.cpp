#include "features/more/page_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/theme.h"

namespace page_bar {

QWidget* make(const QString& title, std::function<void()> onBack, QWidget* parent) {
  auto* bar = new QFrame(parent);
  theme::setRole(bar, "appBar");
  bar->setMinimumHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(onBack ? 8 : 16, 8, 16, 8);
  row->setSpacing(4);
  if (onBack) {
    auto* back = new QToolButton(bar);
    back->setText(QStringLiteral("‹"));
    back->setObjectName(QStringLiteral("backButton"));
    back->setFocusPolicy(Qt::NoFocus);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("font-size: 24px; padding: 0 8px; border: none;"));
    QObject::connect(back, &QToolButton::clicked, bar, [onBack = std::move(onBack)] { onBack(); });
    row->addWidget(back);
  }
  auto* label = new QLabel(title, bar);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("pageTitle"));
  theme::serifTitleStyle(theme::kAppBarTitleSize).apply(label);
  row->addWidget(label, 1);
  return bar;
}

}  // namespace page_bar
