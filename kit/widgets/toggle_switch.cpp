#include "kit/widgets/toggle_switch.h"

#include <QPainter>

namespace kit {

namespace {
constexpr qreal kTrackWidth = 52;
constexpr qreal kTrackHeight = 32;
constexpr qreal kOnThumb = 24;
constexpr qreal kOffThumb = 16;
}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  // Reachable with Tab so Space can toggle it, but a click does not take the
  // focus away from a text field being edited.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

void ToggleSwitch::setColors(const Colors& colors) {
  colors_ = colors;
  update();
}

void ToggleSwitch::setOnTrackColor(const QColor& color) {
  colors_.onTrack = color;
  update();
}

void ToggleSwitch::setOnThumbColor(const QColor& color) {
  colors_.onThumb = color;
  update();
}

QSize ToggleSwitch::sizeHint() const { return QSize(int(kTrackWidth) + 8, int(kTrackHeight) + 8); }

QRectF ToggleSwitch::trackRect() const {
  const QRectF r = rect();
  return QRectF(r.center().x() - kTrackWidth / 2, r.center().y() - kTrackHeight / 2, kTrackWidth, kTrackHeight);
}

QRectF ToggleSwitch::thumbRect() const {
  // The thumb grows while pressed and when on; its centre sits half a track
  // height in from the end it rests at.
  const QRectF track = trackRect();
  const qreal d = isChecked() || isDown() ? kOnThumb : kOffThumb;
  const qreal cx = isChecked() ? track.right() - kTrackHeight / 2 : track.left() + kTrackHeight / 2;
  return QRectF(cx - d / 2, track.center().y() - d / 2, d, d);
}

bool ToggleSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  const qreal radius = track.height() / 2;
  const bool on = isChecked();
  p.setOpacity(isEnabled() ? 1.0 : 0.38);

  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors_.onTrack);
    p.drawRoundedRect(track, radius, radius);
  } else {
    p.setPen(QPen(colors_.offOutline, 2));
    p.setBrush(colors_.offTrack);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }

  if (hasFocus()) {
    QColor ring = colors_.onTrack;
    ring.setAlphaF(0.35);
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
  }

  p.setPen(Qt::NoPen);
  p.setBrush(on ? colors_.onThumb : colors_.offThumb);
  p.drawEllipse(thumbRect());
}

}  // namespace kit
