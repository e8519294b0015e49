#include "common/widgets/tap_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "kit/widgets/pressable.h"
#include "kit/widgets/style_sheet_exempt.h"

TapArea::TapArea(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  // Tab reaches it; a click does not take the focus from a text field.
  setFocusPolicy(Qt::TabFocus);
  kit::makePressable(this, [this] { emit tapped(); });
}

void TapArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = std::exchange(pressed_, false);
  if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
    event->accept();
    emit tapped();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TapArea::paintEvent(QPaintEvent*) {
  // Lets a style sheet give the area a background and border; one kept out
  // of the sheet has nothing from it to paint.
  if (!kit::polishedByStyleSheet(this)) return;
  QStyleOption option;
  option.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
}
