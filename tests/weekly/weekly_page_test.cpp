// The weekly page offscreen over a real database: the week header and its
// buttons, the note cards, and the day rows with their items and collapse
// state.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>
#include <QAbstractButton>
#include <QToolButton>

#include "common/widgets/tap_area.h"
#include "features/weekly/weekly_page.h"
#include "kit/widgets/elided_label.h"
#include "support/planner_fixture.h"
#include "support/screenshot.h"

using namespace planner_test;
using weekly_page_detail::DayOverviewRow;

namespace {

// Local wall-clock milliseconds at the given hour of the day, 10:00 by default, for the fake
// clock's setWallMs.
qint64 at(QDate day, int hour = 10) { return QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch(); }

WeeklyPage* openPage(Planner& p) {
  auto* page = new WeeklyPage(*p.ctx);
  p.show(page);
  return page;
}

// isVisibleTo(page) gives an answer that does not depend on whether the top-level window is
// actually exposed on screen.
bool backShown(WeeklyPage* page) {
  return child<QAbstractButton>(page, QStringLiteral("weeklyBackToThisWeek"))->isVisibleTo(page);
}

// A linear search over the shown rows; it returns nullptr when the day is outside the displayed
// week.
DayOverviewRow* rowOf(WeeklyPage* page, QDate day) {
  for (DayOverviewRow* row : page->dayRows())
    if (row->day() == day) return row;
  return nullptr;
}

// One visible item line as a user perceives it. titleColor is the text label's WindowText palette
// colour, and struck is its font's strike-out flag.
struct Line {
  QString glyph;
  QString text;
  QColor titleColor;
  bool struck = false;
  QString heard;  // the line's name and its glyph's, as assistive technology reads them
};

// Returns an empty name when Qt provides no accessible interface for the widget.
QString accessibleName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// Lines hidden within the row are skipped. A hidden glyph gives an empty glyph and adds nothing to
// heard. Otherwise heard joins the two names, for example "A · 写周报，已完成 | 状态：已完成".
QList<Line> linesOf(DayOverviewRow* row) {
  QList<Line> out;
  for (QWidget* w : row->findChildren<QWidget*>(QStringLiteral("weeklyItemLine"))) {
    if (!w->isVisibleTo(row)) continue;
    auto* glyph = child<QLabel>(w, QStringLiteral("weeklyItemGlyph"));
    auto* text = child<kit::ElidedLabel>(w, QStringLiteral("weeklyItemText"));
    const QString heard = accessibleName(w) + (glyph->isVisibleTo(w) ? QStringLiteral(" | ") + accessibleName(glyph) : QString());
    out.append({glyph->isVisibleTo(w) ? glyph->text() : QString(), text->text(),
                text->palette().color(QPalette::WindowText), text->font().strikeOut(), heard});
  }
  return out;
}

}  // namespace

// For each case a fresh Planner is created with the wall clock set to that day. The title pairs
// the Monday–Sunday range with the ISO week number, the back button stays hidden on the current
// week, and the seven rows run from Monday to weekStart + 6.
TEST(WeeklyPage, HeaderNamesTheIsoWeekAcrossYearEnds) {
  struct Case {
    QDate today;
    const char* title;
  };
  const Case cases[] = {
      {{2025, 12, 31}, "12月29日 – 1月4日 · 第1周"},    // its Thursday is 1 January 2026
      {{2027, 1, 3}, "12月28日 – 1月3日 · 第53周"},     // a Sunday: the week began the Monday before
      {{2024, 5, 8}, "5月6日 – 5月12日 · 第19周"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Planner p;
    p.clock->setWallMs(at(c.today));
    WeeklyPage* page = openPage(p);
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("weeklyWeekTitle"))->text(), QString::fromUtf8(c.title));
    EXPECT_FALSE(backShown(page));
    ASSERT_EQ(page->dayRows().size(), 7);
    EXPECT_EQ(page->dayRows().first()->day().dayOfWeek(), 1);
    EXPECT_EQ(page->dayRows().last()->day(), page->weekStart().addDays(6));
  }
}

TEST(WeeklyPage, WeekButtonsMoveByCalendarWeeksAndBackToThisWeekReturns) {
  Planner p;
  // On Sunday 30 March 2025 the week starts on the 24th. Next moves to the 31st (week 14), two
  // Prev taps reach the 17th, and Back returns to the 24th and hides itself again.
  p.clock->setWallMs(at({2025, 3, 30}));  // a Sunday, the day Berlin moves its clocks
  WeeklyPage* page = openPage(p);
  EXPECT_EQ(page->weekStart(), QDate(2025, 3, 24));
  tap(child(page, QStringLiteral("weeklyNextWeek")));
  EXPECT_EQ(page->weekStart(), QDate(2025, 3, 31));
  EXPECT_TRUE(backShown(page));
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("weeklyWeekTitle"))->text(), QStringLiteral("3月31日 – 4月6日 · 第14周"));
  tap(child(page, QStringLiteral("weeklyPrevWeek")));
  tap(child(page, QStringLiteral("weeklyPrevWeek")));
  EXPECT_EQ(page->weekStart(), QDate(2025, 3, 17));
  tap(child(page, QStringLiteral("weeklyBackToThisWeek")));
  EXPECT_EQ(page->weekStart(), QDate(2025, 3, 24));
  EXPECT_FALSE(backShown(page));

  tap(child(page, QStringLiteral("weeklyPlanning")));
  EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/weekly-planning"));
}

// The card strips Markdown to plain lines. "  # 三件事\n- **跑步**\n- [读书](…)" shows as "三件事\n跑步\n读书":
// heading marks, bullets, emphasis and the link target are dropped.
TEST(WeeklyPage, NoteCardsShowPlainTextOrTheirPlaceholderAndOpenTheirEditor) {
  Planner p;
  WeeklyPage* page = openPage(p);
  EXPECT_TRUE(page->planCard()->showsPlaceholder());
  EXPECT_EQ(page->planCard()->shownText(), QStringLiteral("写下这周要做的事…"));
  EXPECT_EQ(page->reviewCard()->shownText(), QStringLiteral("回顾这一周：做成了什么、有什么发现…"));

  await(p.container->read(weekRepoProvider).upsertPlan(kToday, QStringLiteral("  # 三件事\n- **跑步**\n- [读书](https://example.com)\n")));
  ASSERT_TRUE(waitUntil([&] { return !page->planCard()->showsPlaceholder(); }));
  EXPECT_EQ(page->planCard()->shownText(), QStringLiteral("三件事\n跑步\n读书"));
  EXPECT_TRUE(page->reviewCard()->showsPlaceholder()) << "a plan alone leaves the review empty";
  // Whitespace is no text.
  await(p.container->read(weekRepoProvider).upsertNote(kToday, QStringLiteral(" \n ")));
  EXPECT_TRUE(page->reviewCard()->showsPlaceholder());

  // Each card opens the editor for the week currently displayed, so after Next the plan card
  // routes to 2024-05-13.
  tap(page->reviewCard()->area());
  EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/week-note/2024-05-06/review"));
  p.router->pop();
  tap(child(page, QStringLiteral("weeklyNextWeek")));
  tap(page->planCard()->area());
  EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/week-note/2024-05-13/plan"));
}

// Appointments come first, sorted by start time: 540 (09:00) comes before 840 (14:00) even though
// it was added second. Tasks follow in priority order A, B, C, while they were added as A, C, B.
TEST(WeeklyPage, DayRowsListAppointmentsThenTasksWithTheirStatusGlyphs) {
  Planner p;
  const QDate monday(2024, 5, 6);
  const QString week = QStringLiteral("2024-05-06");
  await(p.appointments().addAppointment(kToday, 840, 900, QStringLiteral("例会"), std::nullopt, week));
  await(p.appointments().addAppointment(kToday, 540, 600, QStringLiteral("晨读")));
  const qint64 done = p.addTask(QStringLiteral("写周报"), kToday, TaskPriority::A, 0, week, p.addGoal(QStringLiteral("升职")));
  const qint64 cancelled = p.addTask(QStringLiteral("看电影"), kToday, TaskPriority::C);
  p.addTask(QStringLiteral("买菜"), kToday, TaskPriority::B);
  await(p.tasks().completeTask(done));
  await(p.tasks().cancelTask(cancelled));
  const qint64 forwarded = p.addTask(QStringLiteral("打电话"), monday);
  await(p.tasks().forwardTask(forwarded, kToday.addDays(1)));
  const qint64 undone = p.addTask(QStringLiteral("健身"), monday, TaskPriority::C);
  await(p.tasks().markUndone(undone));

  WeeklyPage* page = openPage(p);
  DayOverviewRow* wednesday = rowOf(page, kToday);
  ASSERT_TRUE(waitUntil([&] { return linesOf(wednesday).size() == 5; }));
  const QList<Line> lines = linesOf(wednesday);
  EXPECT_EQ(lines[0].text, QStringLiteral("09:00–10:00  晨读"));
  EXPECT_EQ(lines[1].text, QStringLiteral("14:00–15:00  例会"));
  EXPECT_EQ(lines[0].glyph, QString());
  struct Want {
    const char* glyph;
    const char* text;
    QColor color;
    bool struck;
    const char* heard;
  };
  const Want tasks[] = {
      {"✓", "A · 写周报", theme::kFadedInk, false, "A · 写周报，已完成 | 状态：已完成"},
      {"○", "B · 买菜", theme::kInk, false, "B · 买菜，待办 | 状态：待办"},
      {"✗", "C · 看电影", theme::kFadedInk, true, "C · 看电影，已取消 | 状态：已取消"},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(tasks[i].text);
    EXPECT_EQ(lines[2 + i].glyph, QString::fromUtf8(tasks[i].glyph));
    EXPECT_EQ(lines[2 + i].text, QString::fromUtf8(tasks[i].text));
    EXPECT_EQ(lines[2 + i].titleColor, tasks[i].color);
    EXPECT_EQ(lines[2 + i].struck, tasks[i].struck);
    EXPECT_EQ(lines[2 + i].heard, QString::fromUtf8(tasks[i].heard));
  }
  // The goal and rock markers follow the rows that have them.
  QList<QWidget*> items = wednesday->findChildren<QWidget*>(QStringLiteral("weeklyItemLine"));
  EXPECT_TRUE(child(items[1], QStringLiteral("weeklyItemRock"))->isVisibleTo(items[1]));
  EXPECT_FALSE(child(items[1], QStringLiteral("weeklyItemGoal"))->isVisibleTo(items[1]));
  EXPECT_TRUE(child(items[2], QStringLiteral("weeklyItemGoal"))->isVisibleTo(items[2]));
  EXPECT_FALSE(child(items[3], QStringLiteral("weeklyItemRock"))->isVisibleTo(items[3]));

  // On Monday the forwarded task shows → in normal ink, and the task marked undone shows ○ in
  // faded ink.
  DayOverviewRow* mondayRow = rowOf(page, monday);
  ASSERT_TRUE(waitUntil([&] { return linesOf(mondayRow).size() == 2; }));
  EXPECT_EQ(linesOf(mondayRow)[0].glyph, QStringLiteral("→"));
  EXPECT_EQ(linesOf(mondayRow)[0].heard, QStringLiteral("B · 打电话，已顺延 | 状态：已顺延"));
  EXPECT_EQ(linesOf(mondayRow)[0].titleColor, theme::kInk);
  EXPECT_EQ(linesOf(mondayRow)[1].glyph, QStringLiteral("○"));
  EXPECT_EQ(linesOf(mondayRow)[1].titleColor, theme::kFadedInk);

  // Today's weekday is marked; an empty day says so in both states.
  EXPECT_EQ(child<QLabel>(wednesday, QStringLiteral("weeklyDayWeekday"))->palette().color(QPalette::WindowText), theme::kSealRed);
  EXPECT_EQ(child<QLabel>(mondayRow, QStringLiteral("weeklyDayWeekday"))->palette().color(QPalette::WindowText), theme::kInk);
  DayOverviewRow* sunday = rowOf(page, QDate(2024, 5, 12));
  EXPECT_TRUE(child(sunday, QStringLiteral("weeklyDayEmpty"))->isVisibleTo(sunday));
  // The count text is only filled while a row is collapsed, so both headers are tapped before
  // their counts are read.
  tap(sunday->header());
  tap(wednesday->header());
  EXPECT_EQ(sunday->countText(), QStringLiteral("无安排"));
  EXPECT_EQ(wednesday->countText(), QStringLiteral("5 项"));
  EXPECT_EQ(child<QLabel>(wednesday, QStringLiteral("weeklyDayCount"))->text(), QStringLiteral("5 项"));
}

// After data changes, the same row object is kept with its collapsed state, and its count updates
// to "2 项". Going to another week and back rebuilds the rows expanded, and two taps restore the
// expanded state.
TEST(WeeklyPage, CollapseSurvivesReEmissionsAndAnotherWeekStartsExpanded) {
  Planner p;
  WeeklyPage* page = openPage(p);
  DayOverviewRow* wednesday = rowOf(page, kToday);
  EXPECT_FALSE(wednesday->isCollapsed());
  EXPECT_EQ(wednesday->countText(), QString());
  QTest::keyClick(wednesday->header(), Qt::Key_Space);  // the keyboard taps as a click does
  EXPECT_TRUE(wednesday->isCollapsed());
  EXPECT_EQ(wednesday->countText(), QStringLiteral("无安排"));

  p.addTask(QStringLiteral("晨跑"), kToday);
  await(p.appointments().addAppointment(kToday, 540, 600, QStringLiteral("例会")));
  ASSERT_TRUE(waitUntil([&] { return wednesday->countText() == QStringLiteral("2 项"); }));
  EXPECT_EQ(rowOf(page, kToday), wednesday) << "the row itself stays";
  EXPECT_TRUE(wednesday->isCollapsed());
  // The items' parent container is hidden while collapsed, even after the new items arrive.
  ASSERT_TRUE(waitUntil([&] { return !wednesday->findChild<QWidget*>(QStringLiteral("weeklyDayItems"))->parentWidget()->isVisible(); }));

  tap(child(page, QStringLiteral("weeklyNextWeek")));
  tap(child(page, QStringLiteral("weeklyPrevWeek")));
  for (DayOverviewRow* row : page->dayRows()) EXPECT_FALSE(row->isCollapsed()) << row->day().toString().toStdString();
  tap(rowOf(page, kToday)->header());
  tap(rowOf(page, kToday)->header());
  EXPECT_FALSE(rowOf(page, kToday)->isCollapsed());
}

// Every item carries both a goal and a week, so every line shows both markers. The checks run at
// widths 460 and 900, where the long title must be elided at the narrow width.
TEST(WeeklyPage, MarkersFollowTheTextAndALongTitleIsCutBeforeThem) {
  Options options;
  options.inkTheme = true;
  Planner p(options);
  const QString week = QStringLiteral("2024-05-06");
  const qint64 goal = p.addGoal(QStringLiteral("身体健康"));
  const QString longTitle =
      QStringLiteral("整理书架上的旧杂志，挑出想留下的几本，其余的送到社区回收点，再把书桌也收拾干净 🎉");
  p.addTask(QStringLiteral("buy milk"), kToday, TaskPriority::A, 0, week, goal);
  p.addTask(longTitle, kToday, TaskPriority::B, 0, week, goal);
  await(p.appointments().addAppointment(kToday, 540, 600, QStringLiteral("晨读 👍🏽"), goal, week));
  WeeklyPage* page = openPage(p);
  DayOverviewRow* today = rowOf(page, kToday);
  ASSERT_TRUE(waitUntil([&] { return linesOf(today).size() == 3; }));

  for (const int width : {460, 900}) {
    SCOPED_TRACE(width);
    p.window->resize(width, 900);
    ASSERT_TRUE(testing_support::settle());
    for (QWidget* line : today->findChildren<QWidget*>(QStringLiteral("weeklyItemLine"))) {
      if (!line->isVisibleTo(today)) continue;
      auto* text = child<kit::ElidedLabel>(line, QStringLiteral("weeklyItemText"));
      QWidget* rock = child(line, QStringLiteral("weeklyItemRock"));
      QWidget* flag = child(line, QStringLiteral("weeklyItemGoal"));
      SCOPED_TRACE(text->text().toStdString());
      ASSERT_TRUE(rock->isVisibleTo(line));
      ASSERT_TRUE(flag->isVisibleTo(line));
      // The seal comes straight after the text, the flag after the seal.
      EXPECT_LE(rock->x() - text->geometry().right(), 8);
      EXPECT_GT(flag->x(), rock->geometry().right());
      EXPECT_LE(flag->geometry().right(), line->width());
      if (width == 460 && text->text().endsWith(longTitle)) {
        EXPECT_TRUE(text->isElided());
      }
      // A text that is not elided is sized to its own advance, with at most 2 px to spare, so the
      // markers sit right beside it.
      if (!text->isElided()) {
        // All of it shown, and no wider: the markers sit beside it rather
        // than at the far end of the line.
        const int advance = QFontMetrics(text->font()).horizontalAdvance(text->text());
        EXPECT_GE(text->width(), advance);
        EXPECT_LE(text->width(), advance + 2);
      }
    }
    testing_support::saveScreenshot(p.window.get(), QStringLiteral(TAVRIN_SCREENSHOT_DIR),
                                    QStringLiteral("weekly_page_markers_%1").arg(width));
  }
}
