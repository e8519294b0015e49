/*
 * Tests kit::MonthGrid, a month calendar whose weeks start on Monday. The checks cover which weeks
 * it shows and how cells map to pixels, and that taps report a day through clicked without
 * changing the month or selection. They also check that swipes, keys and setMonth page within the
 * date range and report through monthChanged, and what state and marker each cell hands to a
 * custom cell painter. GridFixture fixes today and a 50 px column width, so the layout is known: a
 * 48 px band, a 22 px weekday row, then 46 px per week.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <QPainter>

#include "kit/core/clock.h"
#include "kit/widgets/month_grid.h"
#include "widgets/widget_events.h"

using kit::DayState;
using kit::MonthGrid;

namespace {

// A grid at a known size, showing `month`.
struct GridFixture {
  MonthGrid grid;
  // Each signal's dates are recorded in emission order, so a test can compare the exact sequence.
  QList<QDate> clicks;
  QList<QDate> months;

  explicit GridFixture(QDate month) {
    // A fixed today keeps the Today state independent of the real clock; a later test clears it to
    // follow a fake clock.
    grid.setToday(QDate(2025, 3, 12));
    grid.setMonth(month);
    // Seven 50 px columns, and the height the grid asks for, so every week row fits.
    grid.resize(7 * 50, grid.sizeHint().height());
    QObject::connect(&grid, &MonthGrid::clicked, [this](QDate d) { clicks.append(d); });
    QObject::connect(&grid, &MonthGrid::monthChanged, [this](QDate d) { months.append(d); });
  }
  // Taps the centre of the day's cell, so the press and release land on the same day.
  void tap(QDate day) { widget_events::click(&grid, grid.cellRect(day).center()); }
};

}  // namespace

TEST(MonthGrid, ShowsTheWeeksTheMonthNeedsStartingMonday) {
  // The row count is the number of Monday-to-Sunday weeks that the month touches. A month starting
  // on a Saturday with 31 days has 2 days in its first week, then 29 more, so it needs 6 rows. A
  // 28-day month starting on a Monday needs exactly 4.
  struct { QDate month; int rows; QDate firstShown; } cases[] = {
      {QDate(2021, 2, 1), 4, QDate(2021, 2, 1)},     // starts on a Monday, 28 days
      {QDate(2025, 9, 1), 5, QDate(2025, 9, 1)},
      {QDate(2025, 1, 1), 5, QDate(2024, 12, 30)},   // starts on a Wednesday
      {QDate(2025, 3, 1), 6, QDate(2025, 2, 24)},    // Saturday start, 31 days
      {QDate(2025, 6, 1), 6, QDate(2025, 5, 26)},    // Sunday start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.month.toString(Qt::ISODate)));
    // The 11th of the month is passed, so month() must normalise to the first of the month.
    GridFixture f(c.month.addDays(10));  // any day of the month shows it
    EXPECT_EQ(f.grid.month(), c.month);
    EXPECT_EQ(f.grid.rowCount(), c.rows);
    EXPECT_EQ(f.grid.firstShownDate(), c.firstShown);
    EXPECT_EQ(f.grid.firstShownDate().dayOfWeek(), 1);
    // For example, 6 rows give 48 + 22 + 276 = 346 px.
    EXPECT_EQ(f.grid.sizeHint().height(), 48 + 22 + 46 * c.rows);

    // Cells tile the rows with no gap, and every pixel maps back to its day.
    int covered = 0;
    // The cell areas must add up to the area of all week rows, and each cell's corners and centre
    // must map back to its own day.
    for (QDate d = c.firstShown; d < c.firstShown.addDays(7 * c.rows); d = d.addDays(1)) {
      const QRect r = f.grid.cellRect(d);
      ASSERT_FALSE(r.isEmpty());
      covered += r.width() * r.height();
      for (QPoint p : {r.topLeft(), r.bottomRight(), r.center()}) ASSERT_EQ(f.grid.dateAt(p), d);
    }
    EXPECT_EQ(covered, f.grid.width() * 46 * c.rows);
    // The day before the first shown Monday has no cell.
    EXPECT_TRUE(f.grid.cellRect(c.firstShown.addDays(-1)).isEmpty());
    EXPECT_FALSE(f.grid.dateAt(QPoint(10, 48 + 10)).isValid());  // the weekday row
  }
}

TEST(MonthGrid, TapsReportTheDayAndChangeNothing) {
  GridFixture f(QDate(2025, 3, 1));
  // Days before the 5th fall outside the range, including shown days from the previous month.
  f.grid.setDateRange(QDate(2025, 3, 5), QDate(2031, 12, 31));

  f.tap(QDate(2025, 3, 20));
  f.tap(QDate(2025, 4, 2));   // a neighbouring month's day: reported, month kept
  f.tap(QDate(2025, 3, 4));   // before the first selectable day: ignored
  f.tap(QDate(2025, 2, 24));  // ignored too
  // Only in-range taps are reported, including one on a day of the next month.
  EXPECT_EQ(f.clicks, (QList<QDate>{QDate(2025, 3, 20), QDate(2025, 4, 2)}));
  EXPECT_EQ(f.grid.month(), QDate(2025, 3, 1));
  // A tap selects nothing and keeps the month, so no monthChanged is emitted.
  EXPECT_FALSE(f.grid.selectedDate().isValid());
  EXPECT_TRUE(f.months.isEmpty());

  // Press on one day and release on another is no tap.
  widget_events::mouse(&f.grid, QEvent::MouseButtonPress, f.grid.cellRect(QDate(2025, 3, 10)).center(), Qt::LeftButton);
  widget_events::mouse(&f.grid, QEvent::MouseButtonRelease, f.grid.cellRect(QDate(2025, 3, 17)).center(), Qt::NoButton);
  // A press on one day and a release on another must not add a click, so the count stays at 2.
  EXPECT_EQ(f.clicks.size(), 2);
}

TEST(MonthGrid, PagesOneMonthWithinTheRange) {
  GridFixture f(QDate(2020, 2, 1));
  f.grid.setDateRange(QDate(2020, 1, 1), QDate(2031, 12, 31));

  // A swipe to the left shows the next month, to the right the previous one;
  // each gesture moves one month and is not a tap.
  const QPoint mid = f.grid.cellRect(QDate(2020, 2, 12)).center();
  // A 200 px leftward drag with 5 px of vertical drift still counts as a horizontal swipe.
  widget_events::drag(&f.grid, mid, mid - QPoint(200, 5));
  EXPECT_EQ(f.grid.month(), QDate(2020, 3, 1));
  widget_events::drag(&f.grid, mid, mid + QPoint(200, 0));
  widget_events::drag(&f.grid, mid, mid + QPoint(200, 0));
  // Two swipes to the right from March step back through February to January.
  EXPECT_EQ(f.grid.month(), QDate(2020, 1, 1));
  EXPECT_TRUE(f.clicks.isEmpty());

  // January is the first month of the range, so both the call and PageUp below must do nothing and
  // emit nothing.
  EXPECT_FALSE(f.grid.canShowPreviousMonth());
  f.grid.showPreviousMonth();
  widget_events::key(&f.grid, Qt::Key_PageUp);
  EXPECT_EQ(f.grid.month(), QDate(2020, 1, 1));
  widget_events::key(&f.grid, Qt::Key_PageDown);
  // Blocked attempts add nothing; the list holds the three swipes and the PageDown.
  EXPECT_EQ(f.months, (QList<QDate>{QDate(2020, 3, 1), QDate(2020, 2, 1), QDate(2020, 1, 1), QDate(2020, 2, 1)}));

  // Out-of-range months are clamped, and each clamp that changes the month emits.
  f.grid.setMonth(QDate(2040, 6, 6));  // clamped to the last month
  EXPECT_EQ(f.grid.month(), QDate(2031, 12, 1));
  EXPECT_FALSE(f.grid.canShowNextMonth());
  f.grid.setMonth(QDate(2019, 5, 1));
  EXPECT_EQ(f.grid.month(), QDate(2020, 1, 1));
  f.grid.setMonth(QDate(2020, 1, 20));  // same month: no report
  // Four reports from paging plus two clamps make six; setting another day of the current month
  // adds none.
  EXPECT_EQ(f.months.size(), 6);
  EXPECT_EQ(MonthGrid::monthTitle(QDate(2031, 12, 1)), QStringLiteral("2031年12月"));
}

TEST(MonthGrid, PainterGetsStatesAndMarkers) {
  GridFixture f(QDate(2025, 3, 1));
  // An invalid end date leaves the range open at the end.
  f.grid.setDateRange(QDate(2025, 3, 5), QDate());
  f.grid.setSelectedDate(QDate(2025, 3, 20));
  // Days divisible by 5 get day / 5, so the 15th gets 3; other days get an invalid QVariant,
  // meaning no marker.
  f.grid.setMarkerProvider([](QDate d) { return d.day() % 5 == 0 ? QVariant(d.day() / 5) : QVariant(); });
  QMap<QDate, kit::MonthGridCell> seen;
  f.grid.setCellPainter([&](QPainter&, const kit::MonthGridCell& cell, const kit::MonthGridStyle& style) {
    EXPECT_TRUE(style.dayFont.has_value());
    seen.insert(cell.date, cell);
  });
  // Grabbing forces a paint, which calls the cell painter once per shown cell.
  f.grid.grab();

  // March 2025 needs 6 rows, and 6 × 7 = 42 cells.
  ASSERT_EQ(seen.size(), 42);
  auto state = [&](int m, int d) { return seen.value(QDate(2025, m, d)).state; };
  // A shown day of the previous month that is also before the range is Disabled without InMonth.
  EXPECT_EQ(state(2, 24), kit::DayStates(DayState::Disabled));
  EXPECT_EQ(state(3, 4), DayState::InMonth | DayState::Disabled);
  EXPECT_EQ(state(3, 5), kit::DayStates(DayState::InMonth));
  EXPECT_EQ(state(3, 12), DayState::InMonth | DayState::Today);
  EXPECT_EQ(state(3, 20), DayState::InMonth | DayState::Selected);
  // A day of the next month after an open range end carries no flags at all.
  EXPECT_EQ(state(4, 6), kit::DayStates(DayState::None));  // open end: selectable
  EXPECT_EQ(seen.value(QDate(2025, 3, 15)).marker, QVariant(3));
  EXPECT_FALSE(seen.value(QDate(2025, 3, 16)).marker.isValid());
  EXPECT_EQ(seen.value(QDate(2025, 3, 16)).rect, f.grid.cellRect(QDate(2025, 3, 16)));

  // Today follows the clock unless fixed.
  kit::ScopedFakeClock clock(QDateTime(QDate(2025, 3, 27), QTime(8, 0)).toMSecsSinceEpoch());
  // Clearing the fixed day makes Today come from the fake clock, which is set to the 27th.
  f.grid.setToday(QDate());
  seen.clear();
  f.grid.grab();
  EXPECT_TRUE(state(3, 27).testFlag(DayState::Today));
  EXPECT_FALSE(state(3, 12).testFlag(DayState::Today));
}

TEST(MonthGrid, DefaultLookMarksSelectedAndToday) {
  GridFixture f(QDate(2025, 3, 1));
  f.grid.setAutoFillBackground(true);
  QPalette pal = f.grid.palette();
  pal.setColor(QPalette::Window, QColor(0xF7, 0xF2, 0xE7));
  f.grid.setPalette(pal);
  f.grid.setSelectedDate(QDate(2025, 3, 20));
  // A default-constructed style holds the default colours to compare against.
  const kit::MonthGridStyle style;
  const QImage image = f.grid.grab().toImage();
  widget_events::screenshot(&f.grid, QStringLiteral("month_grid_default"));

  // Just inside the circle's left edge, clear of the number.
  auto circleEdge = [&](QDate d) {
    const QRect r = f.grid.cellRect(d);
    // The sample point is 4 px inside the circle's left edge and 3 px above the centre, clear of
    // the day number.
    return image.pixelColor(r.center().x() - style.circleDiameter / 2 + 4, r.center().y() - 3);
  };
  EXPECT_EQ(circleEdge(QDate(2025, 3, 20)), style.selectedFill);
  // Only the difference from the background is checked here, not today's exact colour.
  EXPECT_NE(circleEdge(QDate(2025, 3, 12)), QColor(0xF7, 0xF2, 0xE7));  // today's light circle
  EXPECT_EQ(circleEdge(QDate(2025, 3, 13)), QColor(0xF7, 0xF2, 0xE7));  // a plain day

  kit::MonthGridStyle blue;
  blue.selectedFill = QColor(0x2E, 0x5E, 0x8B);
  // setStyle replaces the whole style, and the next paint uses the new selected fill.
  f.grid.setStyle(blue);
  const QImage restyled = f.grid.grab().toImage();
  const QRect r = f.grid.cellRect(QDate(2025, 3, 20));
  EXPECT_EQ(restyled.pixelColor(r.center().x() - blue.circleDiameter / 2 + 4, r.center().y() - 3), blue.selectedFill);
}

TEST(MonthGrid, CalendarStyleMarkersScreenshot) {
  GridFixture f(QDate(2025, 3, 1));
  f.grid.setAutoFillBackground(true);
  QPalette pal = f.grid.palette();
  pal.setColor(QPalette::Window, QColor(0xF7, 0xF2, 0xE7));
  f.grid.setPalette(pal);
  f.grid.setDateRange(QDate(2020, 1, 1), QDate(2031, 12, 31));
  f.grid.setSelectedDate(QDate(2025, 3, 18));
  // A calendar's marker: a dot for appointments and a task count.
  f.grid.setMarkerProvider([](QDate d) { return d.day() % 4 == 0 ? QVariant(QPoint(d.day() % 3, d.day() % 5)) : QVariant(); });
  int markersDrawn = 0;
  f.grid.setCellPainter([&](QPainter& p, const kit::MonthGridCell& cell, const kit::MonthGridStyle& style) {
    // The default cell is drawn first, then the marker on top of it.
    MonthGrid::paintDefaultCell(p, cell, style);
    if (!cell.marker.isValid()) return;
    const QPoint counts = cell.marker.toPoint();
    if (counts.x() == 0 && counts.y() == 0) return;
    QFont small = *style.dayFont;
    small.setPixelSize(9);
    small.setWeight(QFont::DemiBold);
    const QString number = counts.y() > 0 ? QString::number(counts.y()) : QString();
    const int dot = counts.x() > 0 ? 5 : 0;
    // The 3 px gap appears only when both a dot and a number are drawn.
    const int gap = dot && !number.isEmpty() ? 3 : 0;
    const int textWidth = QFontMetrics(small).horizontalAdvance(number);
    // The dot, gap and number are centred as one group, starting half the group's width left of
    // the cell centre.
    int x = cell.rect.center().x() - (dot + gap + textWidth) / 2;
    // The 5 px dot spans from 6 to 2 px above this baseline, and the number box starts 11 px above
    // it.
    const int bottom = cell.rect.bottom() - 3;
    p.setRenderHint(QPainter::Antialiasing);
    if (dot) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x8B, 0x3A, 0x2E));
      p.drawEllipse(QRect(x, bottom - 6, 5, 5));
      x += dot + gap;
    }
    if (!number.isEmpty()) {
      p.setFont(small);
      p.setPen(QColor(0x6B, 0x61, 0x54));
      p.drawText(QRect(x, bottom - 11, textWidth + 1, 12), Qt::AlignCenter, number);
    }
    ++markersDrawn;
  });
  f.grid.show();
  widget_events::screenshot(&f.grid, QStringLiteral("month_grid_markers"));
  const QImage image = f.grid.grab().toImage();
  EXPECT_GT(markersDrawn, 0);
  // 8 March has appointments (8 % 3 = 2) and tasks (8 % 5 = 3): dot left of the count.
  const QRect r8 = f.grid.cellRect(QDate(2025, 3, 8));
  // The painter's marker font settings are repeated here to get the width of "3".
  const int textWidth8 = [&] {
    QFont small = f.grid.font();
    small.setPixelSize(9);
    small.setWeight(QFont::DemiBold);
    return QFontMetrics(small).horizontalAdvance(QStringLiteral("3"));
  }();
  // Two pixels into the group is inside the 5 px dot. The y value, 7 px above the cell bottom, is
  // the dot's middle row: the baseline is 3 px above the bottom and the dot spans from 9 to 5 px
  // above it.
  const int dotX = r8.center().x() - (5 + 3 + textWidth8) / 2 + 2;
  EXPECT_EQ(image.pixelColor(dotX, r8.bottom() - 3 - 4), QColor(0x8B, 0x3A, 0x2E));
  // 13 March has no marker at all: plain paper under the number.
  const QRect r12 = f.grid.cellRect(QDate(2025, 3, 13));
  // 13 is not divisible by 4, so there is no marker, and the spot where a dot would be stays
  // background.
  EXPECT_EQ(image.pixelColor(r12.center().x(), r12.bottom() - 3 - 4), QColor(0xF7, 0xF2, 0xE7));
}
