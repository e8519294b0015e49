/*
 * Builds the shared app-bar chrome for pages. make creates the bar frame, column puts that bar at
 * the top of a page's vertical layout, backOrMore supplies the usual back action, and loadingPane
 * gives a body to show while data loads. Every widget made here is parented to the caller's
 * widget, so Qt frees it with that widget.
 */
#include "features/more/page_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "kit/router/router.h"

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
    // The callback is moved into the connection, which lives as long as the bar.
    QObject::connect(back, &QToolButton::clicked, bar, [onBack = std::move(onBack)] { onBack(); });
    row->addWidget(back);
  }
  auto* label = new QLabel(title, bar);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("pageTitle"));
  theme::serifTitleStyle(theme::kAppBarTitleSize).apply(label);
  // Stretch factor 1 gives the title all the width the arrow leaves, so the title sits
  // left-aligned right after the arrow.
  row->addWidget(label, 1);
  return bar;
}

QVBoxLayout* column(QWidget* page, const QString& title, std::function<void()> onBack) {
  page->setAutoFillBackground(true);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(make(title, std::move(onBack), page));
  return col;
}

std::function<void()> backOrMore(kit::Router& router) {
  return [&router] {
    // A page opened by push returns to its opener; a page reached with go has nothing to pop and
    // lands on the more menu.
    if (router.canPop()) {
      router.pop();
    } else {
      router.go(QStringLiteral("/more"));
    }
  };
}

QWidget* loadingPane(QWidget* parent) {
  auto* pane = new QWidget(parent);
  auto* l = new QVBoxLayout(pane);
  auto* ring = new QProgressBar(pane);
  // A range of 0 to 0 puts QProgressBar into its indeterminate mode: a moving bar with no value.
  ring->setRange(0, 0);
  ring->setTextVisible(false);
  ring->setFixedSize(120, 4);
  l->addWidget(ring, 0, Qt::AlignCenter);
  return pane;
}

}  // namespace page_bar
