#include "features/calendar/month_markers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <optional>

#include "common/theme/theme.h"
#include "kit/widgets/month_grid.h"

namespace month_markers {

Counts countByDay(const QList<Task>& tasks, const QList<Appointment>& appointments) {
  Counts counts;
  for (const Appointment& a : appointments) {
    if (a.date.isValid()) ++counts[a.date].appointments;
  }
  for (const Task& t : tasks) {
    if (!t.date || t.status == TaskStatus::Cancelled) continue;
    ++counts[*t.date].tasks;
  }
  return counts;
}

namespace {

// The small face of the counts, derived from the grid's day font. A month
// paints up to 42 cells and pages often: the face and its metrics are made
// once per day font, not once per cell.
struct NumberFont {
  explicit NumberFont(const QFont& dayFont) : base(dayFont), font(smallOf(dayFont)), metrics(font) {}

  static QFont smallOf(QFont font) {
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    return font;
  }

  QFont base;
  QFont font;
  QFontMetrics metrics;
  // Digits stand on the baseline and reach the cap height: the row is that
  // tall, not the font's whole line, whose empty ascent would lift the
  // number into the selected day's circle. Every digit is as tall.
  int digitHeight = metrics.tightBoundingRect(QStringLiteral("0123456789")).height();
};

const NumberFont& numberFont(const QFont& dayFont) {
  static std::optional<NumberFont> cached;
  if (!cached || cached->base != dayFont) cached.emplace(dayFont);
  return *cached;
}

}  // namespace

void paintCell(QPainter& p, const kit::MonthGridCell& cell, const kit::MonthGridStyle& style) {
  kit::MonthGrid::paintDefaultCell(p, cell, style);
  if (!cell.marker.canConvert<DayCounts>()) return;
  const DayCounts counts = cell.marker.value<DayCounts>();
  if (counts.appointments <= 0 && counts.tasks <= 0) return;

  const NumberFont& font = numberFont(style.dayFont ? *style.dayFont : p.font());
  const QFont& small = font.font;
  const QString number = counts.tasks > 0 ? QString::number(counts.tasks) : QString();
  const int dot = counts.appointments > 0 ? 5 : 0;
  const int gap = dot && !number.isEmpty() ? 3 : 0;
  const int textWidth = number.isEmpty() ? 0 : font.metrics.horizontalAdvance(number);
  const int digitHeight = number.isEmpty() ? 0 : font.digitHeight;
  const int rowHeight = qMax(dot, digitHeight);
  // The row's bottom edge sits 3 px above the cell's.
  const int bottom = cell.rect.bottom() + 1 - 3;
  const int top = bottom - rowHeight;
  int x = cell.rect.center().x() - (dot + gap + textWidth) / 2;

  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (dot) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kSealRed);
    p.drawEllipse(QRectF(x, top + (rowHeight - dot) / 2.0, dot, dot));
    x += dot + gap;
  }
  if (!number.isEmpty()) {
    p.setFont(small);
    p.setPen(theme::kFadedInk);
    p.drawText(QPointF(x, bottom - (rowHeight - digitHeight) / 2.0), number);
  }
  p.restore();
}

QString describe(const DayCounts& counts) {
  QStringList parts;
  if (counts.appointments > 0) parts << QStringLiteral("%1 个约会").arg(counts.appointments);
  if (counts.tasks > 0) parts << QStringLiteral("%1 项任务").arg(counts.tasks);
  return parts.join(QStringLiteral(" · "));
}

}  // namespace month_markers
