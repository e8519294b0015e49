#include "common/widgets/tap_area.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <mutex>

#include "common/theme/theme.h"

namespace {

class TapAreaAccessible : public QAccessibleWidget {
 public:
  explicit TapAreaAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) { addControllingSignal(QStringLiteral("tapped()")); }

  QString text(QAccessible::Text t) const override {
    QString s = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !s.isEmpty()) return s;
    // The visible text: the labels inside, in layout order.
    QStringList parts;
    for (auto* label : widget()->findChildren<QLabel*>()) {
      if (!label->isHidden() && !label->text().isEmpty()) parts << label->text();
    }
    return parts.join(QLatin1Char(' '));
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && widget()->isEnabled()) static_cast<TapArea*>(widget())->tap();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* tapAreaFactory(const QString&, QObject* object) {
  if (auto* area = qobject_cast<TapArea*>(object)) return new TapAreaAccessible(area);
  return nullptr;
}

}  // namespace

TapArea::TapArea(QWidget* parent) : QWidget(parent) {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(tapAreaFactory); });
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void TapArea::tap() { emit tapped(); }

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
    tap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TapArea::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (!event->isAutoRepeat()) {
        event->accept();
        tap();
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void TapArea::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TapArea::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TapArea::paintEvent(QPaintEvent*) {
  // Lets a style sheet give the area a background and border.
  QStyleOption option;
  option.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
  if (hasFocus()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kSealRed, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }
}
