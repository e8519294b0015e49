// The month calendar driven offscreen through its widgets over a real
// database file: the grid's months and markers, the selected day's list and
// what its controls write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "calendar/calendar_planner.h"
#include "common/theme/theme.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/appointment_sheet.h"
#include "features/calendar/add_sheets.h"
#include "features/calendar/calendar_providers.h"
#include "features/calendar/month_markers.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/snack_bar_host.h"
#include "support/accessibility.h"
#include "support/wait.h"
#include "support/screenshot.h"

using namespace calendar_test;
using month_markers::DayCounts;

namespace {

// Finds the day title by its object name, so renaming that label in the page breaks every test
// that reads the title.
QString dayTitle(CalendarPage* page) { return page->findChild<QLabel*>(QStringLiteral("calendarDayTitle"))->text(); }

// A visible label of the open sheet (or of the bars over it) says `text`.
bool sheetShows(Planner& p, const QString& text) {
  // With no sheet open there is nothing to search, so the answer is false.
  if (!p.sheet()) return false;
  // Only visible labels whose whole text equals `text` count; a hidden label or a partial match
  // does not.
  for (QLabel* l : p.sheet()->findChildren<QLabel*>())
    if (l->isVisible() && l->text() == text) return true;
  return false;
}

// Pages the grid to the month holding `day` with its chevrons.
void pageTo(CalendarPage* page, QDate day) {
  // The grid's month is compared as the first of a month, so 2024-06-02 becomes 2024-06-01 and the
  // chevrons step one month at a time until the two are equal.
  const QDate target(day.year(), day.month(), 1);
  while (page->grid()->month() < target) page->grid()->showNextMonth();
  while (page->grid()->month() > target) page->grid()->showPreviousMonth();
}

}  // namespace

// The grid starts weeks on Monday, as 2021-02-01 filling exactly four rows shows. 2025-03-01 has 5
// leading cells plus 31 days, which is 36 cells and so 6 rows. 2025-06-01 has 6 leading cells plus
// 30 days, also 6 rows.
TEST(CalendarPage, EveryMonthKeysTheWindowOfItsGrid) {
  // 4, 5 and 6 rows; the tasks on the first and last cell on show are
  // counted, the days just outside are not.
  struct {
    QDate month;
    int rows;
  } cases[] = {
      {QDate(2021, 2, 1), 4},  // 28 days from a Monday
      {QDate(2025, 9, 1), 5},
      {QDate(2025, 3, 1), 6},  // Saturday start
      {QDate(2025, 6, 1), 6},  // Sunday start
      {QDate(2031, 12, 1), 5},
  };
  Planner p;
  CalendarPage* page = openPage<CalendarPage>(p);
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.month.toString(Qt::ISODate)));
    // Aims at the 13th of the month to show that paging lands on the month itself and shownMonth
    // reports its first day.
    pageTo(page, c.month.addDays(12));
    ASSERT_EQ(page->shownMonth(), c.month);
    EXPECT_EQ(page->grid()->rowCount(), c.rows);
    // The window always spans 42 days from the first drawn cell (daysTo is 41), whatever the row
    // count. A 4-row month therefore has 14 window days below its last drawn row.
    const auto window = calendar_providers::monthWindow(c.month);
    EXPECT_EQ(window.from, page->grid()->firstShownDate());
    EXPECT_EQ(window.from.daysTo(window.to), 41);
    // The last drawn cell is from + rows·7 − 1. For the 4-row February that is from + 27.
    const QDate lastShown = window.from.addDays(c.rows * 7 - 1);
    p.addTask(QStringLiteral("首格"), window.from);
    p.addTask(QStringLiteral("末格"), lastShown);
    // The outside tasks sit one day past the 42-day window, not past the drawn rows. Window days
    // below a short grid therefore still belong to it.
    p.addTask(QStringLiteral("窗外"), window.from.addDays(-1));
    p.addTask(QStringLiteral("窗外"), window.to.addDays(1));
    // Counts load asynchronously. The test waits on one in-grid task and then reads the other, so
    // it relies on one reload covering all four writes.
    ASSERT_TRUE(waitUntil([&] { return page->counts().value(lastShown).tasks == 1; }));
    EXPECT_EQ(page->counts().value(window.from).tasks, 1);
    // A day outside the window has no entry at all, rather than an entry with zero counts.
    EXPECT_FALSE(page->counts().contains(window.from.addDays(-1)));
    EXPECT_FALSE(page->counts().contains(window.to.addDays(1)));
  }
  // The range ends there: neither chevron pages past it.
  EXPECT_FALSE(page->grid()->canShowNextMonth());
  // Paging back to January 2020 reaches the first month of the range, just as the last case left
  // the grid on the final month, December 2031.
  pageTo(page, QDate(2020, 1, 1));
  EXPECT_FALSE(page->grid()->canShowPreviousMonth());
}

TEST(CalendarPage, MarkersFollowWritesMadeElsewhere) {
  Planner p;
  CalendarPage* page = openPage<CalendarPage>(p);
  // Four neighbouring days in May 2024: each one isolates one way a day can gain or lose its
  // marker.
  const QDate both(2024, 5, 14), cancelledOnly(2024, 5, 15), appointmentsOnly(2024, 5, 16), tasksOnly(2024, 5, 17);
  // Nothing has been written yet, so the map holds no entries, not even zeroed ones.
  EXPECT_TRUE(page->counts().isEmpty());

  // Written through the repositories, as another screen or a sync would.
  p.addTask(QStringLiteral("写周报"), both);
  await(p.tasks().cancelTask(p.addTask(QStringLiteral("取消的"), both)));
  // Times are minutes from midnight: 540 to 600 is 09:00–10:00.
  await(p.appointments().addAppointment(both, 540, 600, QStringLiteral("例会")));
  await(p.tasks().cancelTask(p.addTask(QStringLiteral("取消一"), cancelledOnly)));
  await(p.tasks().cancelTask(p.addTask(QStringLiteral("取消二"), cancelledOnly)));
  await(p.appointments().addAppointment(appointmentsOnly, 600, 660, QStringLiteral("牙医")));
  await(p.appointments().addAppointment(appointmentsOnly, 700, 760, QStringLiteral("午饭")));
  // A completed task still counts toward its day, unlike a cancelled one.
  const qint64 done = p.addTask(QStringLiteral("完成的"), tasksOnly);
  await(p.tasks().completeTask(done));
  // An undated task belongs to no day and so adds no entry.
  p.addTask(QStringLiteral("未定日期"), std::nullopt);

  ASSERT_TRUE(waitUntil([&] { return page->counts().value(tasksOnly).tasks == 1; }));
  // DayCounts lists appointments first, then tasks; the {2, 0} for two appointments below shows
  // this order. Here one appointment and the open task count, and the cancelled task is dropped.
  EXPECT_EQ(page->counts().value(both), (DayCounts{1, 1}));  // one open, one cancelled: 1
  // A day whose only tasks are cancelled gets no entry at all.
  EXPECT_FALSE(page->counts().contains(cancelledOnly));
  EXPECT_EQ(page->counts().value(appointmentsOnly), (DayCounts{2, 0}));
  EXPECT_EQ(page->counts().value(tasksOnly), (DayCounts{0, 1}));  // done still counts
  // Three entries: `both`, `appointmentsOnly` and `tasksOnly`. Neither the cancelled-only day nor
  // the undated task adds one.
  EXPECT_EQ(page->counts().size(), 3);
  EXPECT_EQ(page->grid()->dayDescription(both), QStringLiteral("1 个约会 · 1 项任务"));
  EXPECT_EQ(page->grid()->dayDescription(cancelledOnly), QString());
  // Today has no counts, so its description is only the word for today.
  EXPECT_EQ(page->grid()->dayDescription(kToday), QStringLiteral("今天"));

  // Drawn: the dot left of the count, 3 px above the cell's bottom; a cell
  // with appointments only has its dot in the middle; a plain cell is paper.
  const QImage image = page->grid()->grab().toImage();
  // Matches the exact colour only, so antialiased edge pixels of the dot never count.
  auto hasColour = [&](QRect area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
  };
  auto markerRow = [&](QDate day, int fromX, int toX) {
    const QRect cell = page->grid()->cellRect(day);
    // QRect takes x, y, width and height. The band covers the rows from 11 to 4 above the cell's
    // bottom; with (-8, -1) it spans 7 px ending just left of the cell's centre.
    return QRect(cell.center().x() + fromX, cell.bottom() - 3 - 8, toX - fromX, 8);
  };
  const QColor seal = theme::kSealRed;
  EXPECT_TRUE(hasColour(markerRow(both, -8, -1), seal));
  // The count sits right of centre and is not drawn in seal red, so that half has no red pixels.
  EXPECT_FALSE(hasColour(markerRow(both, 1, 8), seal));
  // With no count to sit beside, the dot is centred within ±2 px of the cell's middle.
  EXPECT_TRUE(hasColour(markerRow(appointmentsOnly, -2, 2), seal));
  EXPECT_FALSE(hasColour(markerRow(cancelledOnly, -8, 8), seal));
  // A tasks-only day draws a count but no dot, so no seal red appears at all.
  EXPECT_FALSE(hasColour(markerRow(tasksOnly, -8, 8), seal));

  // A delete elsewhere takes the marker away.
  const QList<Task> left = p.day(tasksOnly);
  await(p.tasks().softDeleteTask(left[0].id));
  // Once the soft delete drops the day's count to zero, the whole entry disappears rather than
  // staying at zero.
  ASSERT_TRUE(waitUntil([&] { return !page->counts().contains(tasksOnly); }));
}

TEST(CalendarPage, ANeighbouringMonthsDayIsSelectedWithoutLeavingTheMonth) {
  Planner p;
  // May 2024 begins on a Wednesday and ends on a Friday. With Monday-first weeks, the May grid
  // therefore shows April 29 and 30 and June 1 and 2.
  const QDate trailing(2024, 6, 2), leading(2024, 4, 29);
  p.addTask(QStringLiteral("端午前采买"), trailing);
  CalendarPage* page = openPage<CalendarPage>(p);
  // The page opens on today, 2024-05-08, and titles it as month, day and weekday.
  EXPECT_EQ(page->selectedDay(), kToday);
  EXPECT_EQ(dayTitle(page), QStringLiteral("5月8日 · 周三"));

  // Tapping a trailing cell selects that day but leaves the grid on May.
  tapDay(page->grid(), trailing);
  EXPECT_EQ(page->selectedDay(), trailing);
  EXPECT_EQ(page->shownMonth(), QDate(2024, 5, 1));
  EXPECT_EQ(page->grid()->selectedDate(), trailing);
  EXPECT_EQ(dayTitle(page), QStringLiteral("6月2日 · 周日"));
  ASSERT_EQ(taskRows(page, 1).value(0)->titleText(), QStringLiteral("端午前采买"));

  // Paging keeps the selected day, also when it leaves the grid.
  page->grid()->showNextMonth();
  page->grid()->showNextMonth();
  EXPECT_EQ(page->shownMonth(), QDate(2024, 7, 1));
  EXPECT_EQ(page->selectedDay(), trailing);
  // Lets any pending reload finish, so the next check shows the list keeping the selected day, not
  // merely not yet changed.
  p.settle();
  EXPECT_EQ(taskRows(page, 1).value(0)->titleText(), QStringLiteral("端午前采买"));

  // Back to May, so that the April 29 cell is on screen to be tapped.
  page->grid()->showPreviousMonth();
  page->grid()->showPreviousMonth();
  tapDay(page->grid(), leading);
  EXPECT_EQ(page->selectedDay(), leading);
  EXPECT_EQ(page->shownMonth(), QDate(2024, 5, 1));
  // April 29 holds nothing, so the list switches to its blank-day state once it reloads.
  ASSERT_TRUE(waitUntil([&] { return page->dayList()->showsBlankDay(); }));

  // Assistive technology presses a day by its name; Enter on the grid taps
  // the day under the keyboard's cursor.
  QAccessibleInterface* cell = testing_support::findAccessible(page->grid(), QAccessible::Button, QStringLiteral("5月20日"));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(testing_support::canPress(cell));
  cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(page->selectedDay(), QDate(2024, 5, 20));
  EXPECT_TRUE(cell->state().selected);
  // Key events reach the grid only while it has focus. Its cursor is on May 20 after the press, so
  // Right moves to the 21st and Return taps it.
  page->grid()->setFocus();
  QTest::keyClick(page->grid(), Qt::Key_Right);
  QTest::keyClick(page->grid(), Qt::Key_Return);
  EXPECT_EQ(page->selectedDay(), QDate(2024, 5, 21));
}

// A today outside the 2020–2031 range moves only the grid, to the nearest month in range. The
// selection and the day list keep the real date.
TEST(CalendarPage, TodayOutsideTheRangeIsClampedForTheGridOnly) {
  struct {
    QDate today;
    QDate shownMonth;
  } cases[] = {
      {QDate(2033, 3, 1), QDate(2031, 12, 1)},
      {QDate(2019, 7, 9), QDate(2020, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.today.toString(Qt::ISODate)));
    // A fresh planner for each case, because the page reads today when it opens.
    Planner p;
    // The wall clock is set before the page opens, at 09:00 local time on the chosen day.
    p.clock->setWallMs(QDateTime(c.today, QTime(9, 0)).toMSecsSinceEpoch());
    p.addTask(QStringLiteral("远方的一天"), c.today);
    CalendarPage* page = openPage<CalendarPage>(p);
    EXPECT_EQ(page->shownMonth(), c.shownMonth);
    EXPECT_EQ(page->grid()->month(), c.shownMonth);
    EXPECT_EQ(page->selectedDay(), c.today);
    EXPECT_EQ(taskRows(page, 1).value(0)->titleText(), QStringLiteral("远方的一天"));
  }
}

TEST(CalendarPage, DayListShowsAndWritesWhatItsRowsSay) {
  Options inked;
  inked.inkTheme = true;  // the program's fonts, where a strike can sit too low
  Planner p(inked);
  const qint64 a = p.addTask(QStringLiteral("写周报"), kToday, TaskPriority::A);
  const qint64 b = p.addTask(QStringLiteral("取消的会"), kToday, TaskPriority::B, 0);
  const qint64 c = p.addTask(QStringLiteral("没做成"), kToday, TaskPriority::C);
  await(p.tasks().cancelTask(b));
  await(p.tasks().markUndone(c));
  // The appointments are added out of order. The rows come back sorted by start, so 09:00 is
  // listed before 14:00.
  await(p.appointments().addAppointment(kToday, 840, 900, QStringLiteral("牙医")));
  await(p.appointments().addAppointment(kToday, 540, 600, QStringLiteral("例会")));
  CalendarPage* page = openPage<CalendarPage>(p);

  QList<AppointmentRow*> appointments = appointmentRows(page, 2);
  ASSERT_EQ(appointments.size(), 2);
  EXPECT_EQ(appointments[0]->timeText(), QStringLiteral("09:00–10:00"));
  EXPECT_EQ(appointments[0]->titleText(), QStringLiteral("例会"));
  EXPECT_EQ(appointments[1]->timeText(), QStringLiteral("14:00–15:00"));
  QList<TaskRow*> tasks = taskRows(page, 3);
  ASSERT_EQ(tasks.size(), 3);
  // An open task is drawn in ink. A cancelled one is faded and struck through, and a not-done one
  // is faded but not struck.
  struct {
    QString title;
    QColor colour;
    bool struck;
  } expected[] = {
      {QStringLiteral("写周报"), theme::kInk, false},
      {QStringLiteral("取消的会"), theme::kFadedInk, true},
      {QStringLiteral("没做成"), theme::kFadedInk, false},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tasks[i]->titleText(), expected[i].title);
    EXPECT_EQ(tasks[i]->titleColor(), expected[i].colour);
    EXPECT_EQ(tasks[i]->titleStruck(), expected[i].struck);
  }
  // The strike is drawn across the whole text, through the middle of its
  // ink (not low, where it would read as an underline).
  struct Strike {
    bool across = false;
    double at = 0;  // 0 top of the ink, 1 its bottom
  };
  // Measures the strike on the rendered title. A strike is the longest unbroken horizontal run in
  // exactly the title colour, while glyph strokes give only short runs. It counts as "across" when
  // the run reaches 90% of the text's advance, e.g. 90 px for a 100 px title.
  auto strikeOf = [](TaskRow* row) {
    QWidget* title = row->findChild<QWidget*>(QStringLiteral("calendarTaskTitle"));
    const QImage image = title->grab().toImage();
    const int textWidth = QFontMetrics(title->font()).horizontalAdvance(row->titleText());
    // The top-right pixel is taken as paper, which assumes the text reaches neither that corner
    // nor that edge.
    const int paper = image.pixelColor(image.width() - 1, 0).lightness();
    int inkTop = -1, inkBottom = -1, longest = 0, longestAt = 0;
    for (int y = 0; y < image.height(); ++y) {
      int run = 0;
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // Any glyph pixel, antialiased edges too, bounds the ink.
        const bool ink = pixel.lightness() < paper - 60;
        if (ink && inkTop < 0) inkTop = y;
        if (ink) inkBottom = y;
        // Any pixel not exactly in the title colour ends the run, antialiased glyph edges
        // included.
        run = pixel == row->titleColor() ? run + 1 : 0;
        // A strict comparison keeps the first row that reaches the longest run.
        if (run > longest) longest = run, longestAt = y;
      }
    }
    Strike s;
    s.across = longest >= textWidth * 9 / 10;
    // The strike's row is scaled to the ink's height: with ink from row 2 to row 20 and the run on
    // row 11, the result is 0.5. With no ink, or ink on a single row, the result stays 0.
    s.at = inkBottom > inkTop ? double(longestAt - inkTop) / (inkBottom - inkTop) : 0;
    return s;
  };
  const Strike struck = strikeOf(tasks[1]);
  EXPECT_TRUE(struck.across);
  EXPECT_GT(struck.at, 0.4);
  EXPECT_LT(struck.at, 0.6);
  EXPECT_FALSE(strikeOf(tasks[2]).across);
  // A row reads as what it shows.
  QAccessibleInterface* body = QAccessible::queryAccessibleInterface(tasks[0]->body());
  // The row's accessible name is the priority letter, a space, then the title.
  EXPECT_EQ(body->text(QAccessible::Name), QStringLiteral("A 写周报"));
  // A tap on the letter or title opens the task in the edit sheet.
  tap(tasks[0]->body());
  ASSERT_NE(p.waitForSheet(QStringLiteral("taskEditSheet")), nullptr);
  // The sheet must be fully closed before the next step, so later sheet lookups do not find this
  // one.
  p.sheet()->dismiss();
  ASSERT_TRUE(p.waitSheetClosed());

  // Status from the menu; "重新待办" reopens.
  choose(tasks[0]->statusMark(), QStringLiteral("done"));
  ASSERT_TRUE(waitUntil([&] { return p.task(a).status == TaskStatus::Done; }));
  // The rows are fetched again because the list is rebuilt after each write. Row 1 is the
  // cancelled task, and "open" reopens it.
  choose(taskRows(page, 3)[1]->statusMark(), QStringLiteral("open"));
  ASSERT_TRUE(waitUntil([&] { return p.task(b).status == TaskStatus::Open; }));

  // An appointment goes at once: no question, no message.
  tap(appointments[0]->deleteButton());
  ASSERT_EQ(appointmentRows(page, 1).size(), 1);
  EXPECT_EQ(page->dayList()->appointmentRows()[0]->titleText(), QStringLiteral("牙医"));
  EXPECT_TRUE(p.snackText().isEmpty());

  // A task goes with an undo that stays until it is tapped.
  choose(taskRows(page, 3)[2]->statusMark(), QStringLiteral("delete"));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已删除"); }));
  EXPECT_EQ(p.snackAction(), QStringLiteral("撤销"));
  ASSERT_EQ(taskRows(page, 2).size(), 2);
  // A minute passes on the planner's clock, and the undo offer is still shown.
  p.clock->advance(60'000);
  EXPECT_EQ(p.snackText(), QStringLiteral("已删除"));
  p.snackBars->triggerAction();
  ASSERT_TRUE(waitUntil([&] { return p.task(c).syncDeleted == 0; }));
  EXPECT_EQ(taskRows(page, 3).size(), 3);

  // A write the store refuses says so once and changes nothing.
  p.refuseWrites(QStringLiteral("tasks"));
  choose(taskRows(page, 3)[0]->statusMark(), QStringLiteral("cancelled"));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("保存失败：数据库错误：磁盘已满"); }));
  // The task is still Done after the refused cancel.
  EXPECT_EQ(p.task(a).status, TaskStatus::Done);
}

TEST(CalendarPage, ForwardsToADayOrThePoolAndARefusalSaysWhy) {
  Planner p;
  const qint64 rent = p.addTask(QStringLiteral("交房租"), QDate(2024, 5, 31));
  const qint64 pooled = p.addTask(QStringLiteral("整理书架"), QDate(2024, 5, 31), TaskPriority::B, 1);
  const qint64 done = p.addTask(QStringLiteral("已完成"), QDate(2024, 5, 31), TaskPriority::B, 2);
  await(p.tasks().completeTask(done));
  CalendarPage* page = openPage<CalendarPage>(p);
  tapDay(page->grid(), QDate(2024, 5, 31));
  ASSERT_EQ(taskRows(page, 3).size(), 3);

  // A day: the picker starts on the next day's month, and nothing is said.
  choose(taskRows(page, 3)[0]->statusMark(), QStringLiteral("forwarded"));
  auto* grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->month(), QDate(2024, 6, 1));
  EXPECT_TRUE(sheetShows(p, QStringLiteral("顺延到哪天")));
  pickDay(p, QDate(2024, 6, 3));
  ASSERT_TRUE(waitUntil([&] { return p.task(rent).status == TaskStatus::Forwarded; }));
  // The forwarded task keeps its Forwarded status, and exactly one task appears on the chosen day.
  ASSERT_EQ(p.day(QDate(2024, 6, 3)).size(), 1);
  EXPECT_TRUE(p.snackText().isEmpty());
  // June 3 shows a marker even while May is on screen, because May's 42-day window runs from April
  // 29 to June 9.
  ASSERT_TRUE(waitUntil([&] { return page->counts().value(QDate(2024, 6, 3)).tasks == 1; }));

  // The pool: back to the undated list.
  choose(taskRows(page, 3)[1]->statusMark(), QStringLiteral("forwarded"));
  // Choosing the pool clears the task's date instead of moving it to a day.
  tap(p.waitForSheet(QStringLiteral("inkDatePickerPool")));
  ASSERT_TRUE(waitUntil([&] { return !p.task(pooled).date.has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已放回待办"); }));
  // Cleared so that the next wait can only match the message that comes next.
  p.snackBars->clear();

  // A done task: neither the pool nor a day writes anything; each says why.
  TaskRow* doneRow = nullptr;
  // Only two rows remain, since the pooled task left the day. The done row is found by its id, not
  // by its position.
  for (TaskRow* row : taskRows(page, 2))
    if (row->task().id == done) doneRow = row;
  ASSERT_NE(doneRow, nullptr);
  choose(doneRow->statusMark(), QStringLiteral("forwarded"));
  tap(p.waitForSheet(QStringLiteral("inkDatePickerPool")));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("只有待办状态的任务可以放回待办池"); }));
  p.snackBars->clear();
  choose(doneRow->statusMark(), QStringLiteral("forwarded"));
  pickDay(p, QDate(2024, 6, 10));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("只有待办状态的任务可以顺延"); }));
  // Neither refusal wrote anything: the date and the status are unchanged, and June 10 stays
  // empty.
  const Task after = p.task(done);
  EXPECT_EQ(after.date, std::optional<QDate>(QDate(2024, 5, 31)));
  EXPECT_EQ(after.status, TaskStatus::Done);
  EXPECT_TRUE(p.day(QDate(2024, 6, 10)).isEmpty());
}

TEST(CalendarPage, SheetsAddToTheSelectedDayAndKeepWhatWasTypedWhenRefused) {
  Planner p;
  CalendarPage* page = openPage<CalendarPage>(p);
  const QDate day(2024, 5, 20);
  tapDay(page->grid(), day);

  tap(page->findChild<QPushButton*>(QStringLiteral("calendarAddTask")));
  auto* field = p.waitForSheet<QLineEdit>(QStringLiteral("taskTitleInput"));
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(sheetShows(p, QStringLiteral("5月20日 · 添加任务")));
  // New tasks start at priority B.
  EXPECT_TRUE(child<QPushButton>(p.sheet(), "addTaskPriorityB")->isChecked());
  field->setText(QStringLiteral("   "));
  // A title of spaces alone submits nothing, and the sheet stays open.
  QTest::keyClick(field, Qt::Key_Return);  // spaces only: nothing
  p.settle();
  EXPECT_NE(p.sheet(), nullptr);
  tap(child<QPushButton>(p.sheet(), "addTaskPriorityA"));
  // Surrounding spaces are trimmed from what is stored.
  field->setText(QStringLiteral("  约牙医复诊 "));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(p.waitSheetClosed());
  const QList<Task> added = p.day(day);
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(added[0].title, QStringLiteral("约牙医复诊"));
  EXPECT_EQ(added[0].priority, TaskPriority::A);
  // The first task of an empty day gets sort order 0.
  EXPECT_EQ(added[0].sortOrder, 0);
  ASSERT_EQ(taskRows(page, 1).size(), 1);

  tap(page->findChild<QPushButton*>(QStringLiteral("calendarAddAppointment")));
  auto* title = p.waitForSheet<QLineEdit>(QStringLiteral("appointmentTitleInput"));
  ASSERT_NE(title, nullptr);
  // A new appointment starts at 09:00–10:00, which is stored as 540 and 600.
  EXPECT_EQ(child<QPushButton>(p.sheet(), "appointmentStart")->text(), QStringLiteral("开始 09:00"));
  EXPECT_EQ(child<QPushButton>(p.sheet(), "appointmentEnd")->text(), QStringLiteral("结束 10:00"));
  title->setText(QStringLiteral("和老王喝茶"));
  p.refuseWrites(QStringLiteral("appointments"));
  tap(child<QPushButton>(p.sheet(), "addAppointmentSave"));
  // Refused: the sheet stays with the text, and says why over itself.
  ASSERT_TRUE(waitUntil([&] { return sheetShows(p, QStringLiteral("保存失败：数据库错误：磁盘已满")); }));
  EXPECT_EQ(title->text(), QStringLiteral("和老王喝茶"));
  // Dropping the trigger that refuseWrites installed lifts the refusal, so the same open sheet can
  // save.
  p.sql(QStringLiteral("DROP TRIGGER refuse_appointments_INSERT"), QStringLiteral("appointments"));
  tap(child<QPushButton>(p.sheet(), "addAppointmentSave"));
  ASSERT_TRUE(p.waitSheetClosed());
  ASSERT_EQ(appointmentRows(page, 1).size(), 1);
  const Appointment stored = page->dayList()->appointmentRows()[0]->appointment();
  EXPECT_EQ(stored.date, day);
  EXPECT_EQ(stored.startMinute, 540);
  EXPECT_EQ(stored.endMinute, 600);
  EXPECT_EQ(stored.title, QStringLiteral("和老王喝茶"));
  // Nothing was typed into the note or picked as a goal, so both stay empty.
  EXPECT_TRUE(stored.note.isEmpty());
  EXPECT_FALSE(stored.goalId.has_value());
}

// A start picked at or after the end pushes the end to start + 60, capped at 1439 (23:59): 1410
// gives 1439. An end picked at or before the start becomes start + 30, with the same cap: 480
// gives 570, and under a 23:45 start it gives 1439. A pick that already keeps the order is taken
// as it is.
TEST(AddAppointmentSheet, TimePicksKeepTheEndAfterTheStart) {
  using appointment_form::MinuteSpan;
  struct {
    const char* what;
    MinuteSpan before;
    bool start;
    int picked;
    MinuteSpan after;
  } cases[] = {
      {"start before end", {540, 600}, true, 480, {480, 600}},
      {"start 23:30 past end 10:00", {540, 600}, true, 1410, {1410, 1439}},
      {"start at the end", {540, 600}, true, 600, {600, 660}},
      {"start 23:59", {540, 600}, true, 1439, {1439, 1439}},
      {"end after start", {540, 600}, false, 720, {540, 720}},
      {"end 08:00 before start 09:00", {540, 600}, false, 480, {540, 570}},
      {"end equal to start", {540, 600}, false, 540, {540, 570}},
      {"end before a start of 23:45", {1425, 1439}, false, 600, {1425, 1439}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MinuteSpan got = c.start ? appointment_form::afterStartPicked(c.before, c.picked)
                                   : appointment_form::afterEndPicked(c.before, c.picked);
    EXPECT_EQ(got.start, c.after.start);
    EXPECT_EQ(got.end, c.after.end);
  }
}

TEST(AddSheets, ARefusedWriteIsSaidWithoutCoveringAnyOfTheSheet) {
  struct Case {
    const char* name;
    bool master;  // the master list's sheet, else the calendar's task sheet
    const char* field;
    const char* save;
  };
  const Case cases[] = {
      {"a task for the day", false, "taskTitleInput", "addTaskSave"},
      {"an undated task", true, "masterTaskInput", "masterTaskAdd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.inkTheme = true;
    Planner p(options);
    // A long goal title with an emoji widens the goal choice, so the sheet's controls crowd the
    // narrow window.
    p.addGoal(QStringLiteral("每天早上六点起床跑步五公里并且记录心率和配速，坚持整整一个季度不间断🎉"));
    // A narrow window leaves the message bar little room to avoid the sheet's controls.
    p.window->resize(460, 700);
    if (c.master) {
      MasterListPage* page = openPage<MasterListPage>(p);
      tap(page->addButton());
    } else {
      CalendarPage* page = openPage<CalendarPage>(p);
      tapDay(page->grid(), QDate(2024, 5, 20));
      tap(page->findChild<QPushButton*>(QStringLiteral("calendarAddTask")));
    }
    auto* field = p.waitForSheet<QLineEdit>(QString::fromLatin1(c.field));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Buy 🥛 milk and a very long list of other things for the week"));
    p.refuseWrites(QStringLiteral("tasks"));
    tap(child<QPushButton>(p.sheet(), c.save));
    ASSERT_TRUE(waitUntil([&] { return sheetShows(p, QStringLiteral("保存失败：数据库错误：磁盘已满")); }));
    // Waits for any motion to settle, so the bar and the controls are measured where they come to
    // rest.
    ASSERT_TRUE(testing_support::settle());
    // The message bar belongs to the sheet's own host, so it is drawn over the sheet.
    auto* bars = p.sheet()->findChild<kit::SnackBarHost*>();
    ASSERT_NE(bars, nullptr);
    QWidget* bar = bars->currentBar();
    ASSERT_NE(bar, nullptr);
    // Both rectangles are mapped into window coordinates, so the bar and the controls can be
    // compared.
    const QRect barRect(bar->mapTo(p.window.get(), QPoint(0, 0)), bar->size());
    // No control of the sheet lies under the bar: the field, the A/B/C
    // choice, the goal choice and the button all stay in sight and usable.
    for (QWidget* w : p.sheet()->panel()->findChildren<QWidget*>()) {
      // Only visible widgets that take Tab focus count as controls; plain labels may lie under the
      // bar.
      if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) continue;
      const QRect rect(w->mapTo(p.window.get(), QPoint(0, 0)), w->size());
      EXPECT_FALSE(rect.intersects(barRect)) << w->objectName().toStdString();
    }
    EXPECT_TRUE(p.window->rect().contains(barRect));
    testing_support::saveScreenshot(p.window.get(), QStringLiteral(TAVRIN_SCREENSHOT_DIR),
                                    QString::fromLatin1(c.master ? "master_add_sheet_refused" : "add_task_sheet_refused"));
  }
}

TEST(MonthMarkers, TheCountStandsClearOfTheSelectedDaysCircle) {
  // The calendar's own cell: 46 px high, a 28 px circle.
  kit::MonthGridStyle style;
  // A 28 px circle in a 52×46 cell, matching the calendar's own cell.
  style.circleDiameter = 28;
  QFont font;
  font.setPixelSize(14);
  style.dayFont = font;
  struct Case {
    const char* name;
    DayCounts counts;
    int day;
  };
  const Case cases[] = {
      {"tasks only", {0, 3}, 31},
      {"an appointment and tasks", {2, 12}, 28},
      {"an appointment only", {1, 0}, 9},
  };
  auto draw = [&](QDate day, const QVariant& marker) {
    QImage image(52, 46, QImage::Format_RGB32);
    image.fill(QColor(0xF7, 0xF2, 0xE7));
    QPainter painter(&image);
    // The Selected state makes the cell draw the circle that the markers must keep clear of.
    const kit::MonthGridCell cell{image.rect(), day, kit::DayState::InMonth | kit::DayState::Selected, marker};
    month_markers::paintCell(painter, cell, style);
    return image;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QDate day(2024, 5, c.day);
    const QImage plain = draw(day, QVariant());
    const QImage marked = draw(day, QVariant::fromValue(c.counts));
    // The circle's lowest row, its soft edge included, from the cell drawn
    // without markers...
    int circleBottom = -1;
    for (int y = 0; y < plain.height(); ++y) {
      // Scans only the middle column, where the circle reaches lowest. Any non-paper pixel counts,
      // so the last such row includes the soft edge.
      if (QColor(plain.pixel(plain.width() / 2, y)) != QColor(0xF7, 0xF2, 0xE7)) circleBottom = y;
    }
    ASSERT_GT(circleBottom, 0);
    // ...and the first row the markers add.
    int markersTop = -1;
    // Stops at the first row where the marked image differs from the plain one.
    for (int y = 0; y < marked.height() && markersTop < 0; ++y) {
      for (int x = 0; x < marked.width(); ++x) {
        if (marked.pixel(x, y) != plain.pixel(x, y)) {
          markersTop = y;
          break;
        }
      }
    }
    ASSERT_GT(markersTop, 0) << "no markers drawn";
    // The rows strictly between the two must number at least two: a circle ending at row 30 allows
    // markers from row 33 on.
    EXPECT_GE(markersTop - circleBottom - 1, 2) << "circle ends at " << circleBottom << ", markers start at " << markersTop;
    // The markers must start at least 8 rows above the cell's bottom, at row 38 or earlier in a
    // 46-row cell.
    EXPECT_LE(markersTop, marked.height() - 3 - 5);
  }
}
