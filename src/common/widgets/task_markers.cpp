/*
 * Paints three small fixed-size markers for rows in theme colours: a goal flag icon, the rock seal
 * "石" and an 8 × 8 update dot. A GoalFlag given a tooltip receives mouse events so the tooltip can
 * show; every other marker lets mouse events through to the row beneath. RockSeal keeps two flags,
 * and look() turns them into one of three looks, with active checked before muted. Its setters
 * repaint only when a flag actually changes.
 */
#include "common/widgets/task_markers.h"

#include <QPainter>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"

GoalFlag::GoalFlag(int size, const QString& tooltip, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  // With no tooltip, clicks pass through to the row; with one, the flag must receive hover for the
  // tooltip to appear.
  setAttribute(Qt::WA_TransparentForMouseEvents, tooltip.isEmpty());
  if (!tooltip.isEmpty()) setToolTip(tooltip);
}

void GoalFlag::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // devicePixelRatioF is passed so the icon can be rendered for the screen's pixel density.
  p.drawPixmap(0, 0, ink_icons::pixmap(ink_icons::Kind::Flag, theme::kSealRed, size_, devicePixelRatioF()));
}

RockSeal::RockSeal(int size, bool active, bool muted, QWidget* parent)
    : QWidget(parent), size_(size), active_(active), muted_(muted) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void RockSeal::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

void RockSeal::setMuted(bool muted) {
  if (muted_ == muted) return;
  muted_ = muted;
  update();
}

RockSeal::Look RockSeal::look() const {
  if (active_) return Look::Active;
  if (muted_) return Look::Muted;
  return Look::Plain;
}

void RockSeal::paintEvent(QPaintEvent*) {
  // The colour is taken by value, so the theme constant itself is never altered.
  auto withAlpha = [](QColor c, double a) {
    c.setAlphaF(a);
    return c;
  };
  // fill starts transparent, and Muted never sets it, so a muted seal is an outline only.
  QColor fill = Qt::transparent;
  QColor border;
  QColor glyph;
  switch (look()) {
    case Look::Active:
      fill = theme::kSealRed;
      border = theme::kSealRed;
      glyph = theme::kPaper;
      break;
    case Look::Muted:
      border = withAlpha(theme::kSealRed, 0.28);
      glyph = withAlpha(theme::kSealRed, 0.40);
      break;
    case Look::Plain:
      fill = withAlpha(theme::kSealRed, 0.07);
      border = withAlpha(theme::kSealRed, 0.55);
      glyph = theme::kSealRed;
      break;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A half-pixel inset keeps the 1px border inside the widget. With size 16 the box runs from 0.5
  // to 15.5 and the corner radius is 3.52.
  const QRectF box = QRectF(0, 0, size_, size_).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = 0.22 * size_;
  p.setPen(QPen(border, 1.0));
  p.setBrush(fill);
  p.drawRoundedRect(box, radius, radius);
  QFont font;
  font.setFamilies(theme::serifFamilies());
  // The glyph's pixel size is 64% of the seal, and at least 1: size 16 gives 10.24, rounded to 10.
  font.setPixelSize(qMax(1, qRound(0.64 * size_)));
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(glyph);
  p.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, QStringLiteral("石"));
}

UpdateDot::UpdateDot(QWidget* parent) : QWidget(parent) {
  setFixedSize(8, 8);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void UpdateDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::kSealRed);
  p.drawEllipse(QRectF(0, 0, 8, 8));
}
