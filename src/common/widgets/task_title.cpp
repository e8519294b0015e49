#include "common/widgets/task_title.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

void TaskTitle::setStruck(bool struck) {
  if (struck_ == struck) return;
  struck_ = struck;
  update();
}

QSize TaskTitle::sizeHint() const {
  const int w = naturalWidth();
  return QSize(w, heightForWidth(w));
}

void TaskTitle::paintEvent(QPaintEvent* event) {
  kit::ElidedLabel::paintEvent(event);
  if (!struck_) return;
  QFont plain = font();
  plain.setStrikeOut(false);
  const QFontMetricsF fm(plain);
  const QRect area = contentsRect();
  const qreal pitch = lineHeight() > 0 ? lineHeight() * QFontInfo(plain).pixelSize() : fm.lineSpacing();
  const qreal inset = (pitch - (fm.ascent() + fm.descent())) / 2;
  QPainter p(this);
  p.setPen(QPen(palette().color(foregroundRole()), 1.0));
  const QStringList lines = linesForWidth(area.width());
  for (int i = 0; i < lines.size(); ++i) {
    // Through the middle of the line's ink: for Chinese glyphs, which fill
    // the em box, half the x-height above the baseline reads as an underline.
    const qreal baseline = area.top() + i * pitch + inset + fm.ascent();
    const QRectF ink = fm.tightBoundingRect(lines[i]);
    const qreal y = ink.isEmpty() ? baseline - fm.xHeight() / 2.0 : baseline + ink.center().y();
    p.drawLine(QPointF(area.left(), y), QPointF(area.left() + fm.horizontalAdvance(lines[i]), y));
  }
}
