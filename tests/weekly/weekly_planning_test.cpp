// The weekly planning flow offscreen over a real database, walked through its
// buttons: the target week by weekday, the rocks merged from the store, the
// rules by which leaving the rocks step writes them, moving them with the
// target week, the plan saved into its own week, and presses that arrive
// while the last one's writes still run. The tests run in Berlin time, so
// the weeks with a daylight-saving change are real ones.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "support/screenshot.h"
#include "common/date_ext.h"
#include "common/widgets/ruled_paper_editor.h"
#include "features/weekly/planning/rocks_step.h"
#include "features/weekly/weekly_planning_page.h"
#include "common/widgets/guided_flow.h"
#include "features/weekly/planning/plan_step.h"
#include "kit/widgets/elided_label.h"
#include "support/planner_fixture.h"
#include "support/wait.h"

using namespace planner_test;
using big_rocks::RockDraft;

namespace {

// Builds the fake wall clock's time from a local date and hour, so the weekday and the week the
// flow picks follow local time. Because the tests run in Berlin time, the same hour maps to a
// different UTC offset on either side of a daylight-saving change.
qint64 at(QDate day, int hour = 10) { return QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch(); }
// The rock-week key of a Monday, written by the same helper the app uses. Tasks and drafts compare
// this text to tell which week a rock belongs to.
QString key(QDate monday) { return OrvantaDateExt::dayKey(monday); }

// Wednesday 8 May 2024: the flow plans the week of Monday 6 May.
const QDate kMonday{2024, 5, 6};
// Seven days after kMonday. It is the target week whenever the flow plans the next week.
const QDate kNextMonday{2024, 5, 13};

// Builds the flow on the planner's context and shows it. The raw pointer is handed back, and one
// plan test deletes it to see what leaving the flow saves.
WeeklyPlanningFlowPage* openFlow(Planner& p) {
  auto* page = new WeeklyPlanningFlowPage(*p.ctx);
  p.show(page);
  return page;
}

// Looks a button up by its object name, so the tests press the same widgets a user sees.
QPushButton* button(WeeklyPlanningFlowPage* page, const char* name) {
  return child<QPushButton>(page, QString::fromLatin1(name));
}

// Presses "下一步" (or "完成") and waits for its work to settle.
void next(WeeklyPlanningFlowPage* page) {
  // A press can start asynchronous writes, so the helper waits for busy to clear before the caller
  // reads the step. An ASSERT here returns from this helper, not from the calling test.
  tap(button(page, "weeklyPlanningNext"));
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
}

// The steps are numbered 0 review, 1 calendar, 2 rocks, 3 plan and 4 done.
void toStep(WeeklyPlanningFlowPage* page, int step) {
  while (page->step() < step) {
    const int before = page->step();
    next(page);
    // Each press must move exactly one step. If a save keeps the flow where it is, this ASSERT
    // leaves the loop instead of pressing forever.
    ASSERT_EQ(page->step(), before + 1);
  }
}

// blockKey is a value id, or big_rocks::kOtherRocks for rocks whose goal has no value. index is
// the draft's place in that block's list.
QLineEdit* rockField(WeeklyPlanningFlowPage* page, qint64 blockKey, int index) {
  QLineEdit* field = nullptr;
  const QString name = QStringLiteral("rockInput%1_%2").arg(blockKey).arg(index);
  // Drafts are drawn asynchronously, so the field is polled. Hidden matches are skipped, and the
  // last visible match wins because the loop overwrites field. If the wait runs out the result is
  // nullptr, which is why callers check with ASSERT_NE.
  waitUntil([&] {
    for (auto* f : page->findChildren<QLineEdit*>(name))
      if (f->isVisibleTo(page)) field = f;
    return field != nullptr;
  });
  return field;
}

// The day chips of the draft whose title field is `field`.
QList<QPushButton*> dayChips(QLineEdit* field) {
  // The chips are siblings of the title field under one parent, one per weekday in order: value(0)
  // is Monday and value(2) is Wednesday. An index with no chip gives nullptr through QList::value.
  return field->parentWidget()->findChildren<QPushButton*>(QStringLiteral("rockDayChip"));
}

// The repository's rocks for the week starting at monday, awaited on the test thread.
QList<Task> rocksOf(Planner& p, QDate monday) { return await(p.tasks().rocksForWeek(monday)); }

// Every task row, deleted ones included.
QList<Task> allTasks(Planner& p) {
  // Runs on the database's connection and reads the table directly, so soft-deleted rows are
  // counted too. A count here shows whether rows were created, rather than only whether they are
  // visible.
  return await(p.db->run([](kit::SqlConnection& c) {
    QList<Task> out;
    for (const kit::SqlRow& row : c.select(QStringLiteral("SELECT * FROM tasks ORDER BY id"), {}))
      out.append(Task::fromRow(row));
    return out;
  }));
}

}  // namespace

// The weekday decides the target week: a Friday plans its own week, while a Saturday or Sunday
// plans the one after. The reviewed week is always the one before the target.
TEST(WeeklyPlanningFlow, FridayPlansThisWeekAndTheWeekendPlansTheNext) {
  struct Case {
    QDate today;
    bool forNext;
    QDate target;
    const char* review;
    const char* planned;
  };
  const Case cases[] = {
      {{2024, 5, 10}, false, {2024, 5, 6}, "回顾上周", "看本周"},   // Friday
      {{2024, 5, 11}, true, {2024, 5, 13}, "回顾本周", "看下周"},   // Saturday
      {{2024, 5, 12}, true, {2024, 5, 13}, "回顾本周", "看下周"},   // Sunday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
    Planner p;
    // The clock is set before the page is built, so the page sees the case's weekday when it
    // chooses a week.
    p.clock->setWallMs(at(c.today));
    auto* page = openFlow(p);
    EXPECT_EQ(page->forNextWeek(), c.forNext);
    EXPECT_EQ(page->targetWeek(), c.target);
    EXPECT_EQ(page->prevWeek(), c.target.addDays(-7));
    const QStringList labels = page->indicator()->labels();
    // The indicator has four labels although the flow has five steps, because the done step hides
    // the indicator (see the done-step test).
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[0], QString::fromUtf8(c.review));
    EXPECT_EQ(labels[1], QString::fromUtf8(c.planned));
    EXPECT_EQ(button(page, "planNextWeek")->isChecked(), c.forNext);
    EXPECT_EQ(button(page, "planThisWeek")->isChecked(), !c.forNext);
    // A week without plan or review shows both placeholders.
    const QString w = c.forNext ? QStringLiteral("本周") : QStringLiteral("上周");
    EXPECT_EQ(child<kit::ElidedLabel>(page, QStringLiteral("reviewPlanPanelText"))->text(), w + QStringLiteral("没有写计划。"));
    EXPECT_EQ(child<kit::ElidedLabel>(page, QStringLiteral("reviewSummaryPanelText"))->text(), w + QStringLiteral("还没写复盘。"));
  }
}

// On a Sunday the flow starts on the next week. Switching back to this week must move the review
// to the week before it, which is the Monday seven days before kMonday.
TEST(WeeklyPlanningFlow, OnSundayPlanningThisWeekReviewsTheWeekBefore) {
  Planner p;
  p.clock->setWallMs(at({2024, 5, 12}));
  // The plan is stored with spaces on both sides; the panel is expected to show it trimmed.
  await(p.container->read(weekRepoProvider).upsertPlan({2024, 4, 29}, QStringLiteral("  跑完十公里  ")));
  auto* page = openFlow(p);
  tap(button(page, "planThisWeek"));
  // A switch reloads the flow asynchronously, so the test waits for busy to clear before reading
  // the target week.
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
  EXPECT_EQ(page->targetWeek(), QDate(2024, 5, 6));
  EXPECT_EQ(page->indicator()->labels()[0], QStringLiteral("回顾上周"));
  auto* heading = child<QLabel>(page->stepView(), QStringLiteral("weeklyPlanningHeading"));
  EXPECT_EQ(heading->text(), QStringLiteral("回顾上周（4月29日 – 5月5日）"));
  // The review panel loads the stored plan after the switch, so its text is polled rather than
  // read at once.
  EXPECT_TRUE(waitUntil([&] {
    return child<kit::ElidedLabel>(page, QStringLiteral("reviewPlanPanelText"))->text() == QStringLiteral("跑完十公里");
  }));
}

TEST(WeeklyPlanningFlow, TheDoneStepShowsOnlyCloseAndItsOneButton) {
  Planner p;
  auto* page = openFlow(p);
  // Step 4 is the done step, reached by pressing forward through every earlier step with nothing
  // entered.
  toStep(page, 4);
  for (const char* name : {"weeklyPlanningSwitcher", "weeklyPlanningIndicator", "weeklyPlanningBottomRow"})
    EXPECT_FALSE(child<QWidget>(page, QString::fromLatin1(name))->isVisibleTo(page)) << name;
  EXPECT_FALSE(button(page, "weeklyPlanningSkip")->isVisibleTo(page));
  EXPECT_TRUE(child<QToolButton>(page, QStringLiteral("weeklyPlanningClose"))->isVisibleTo(page));
  EXPECT_EQ(button(page, "weeklyPlanningFinish")->text(), QStringLiteral("开始这一周"));
}

// The calendar step draws one preview per day. Appointment minutes 9*60 = 540 and 10*60+30 = 630
// show as 09:00–10:30, and a cancelled task does not count as a planned task.
TEST(WeeklyPlanningFlow, CalendarStepShowsAppointmentsTaskCountsAndBlankDays) {
  Planner p;
  await(p.appointments().addAppointment(kMonday.addDays(1), 9 * 60, 10 * 60 + 30, QStringLiteral("牙医")));
  p.addTask(QStringLiteral("写周报"), kMonday.addDays(1));
  const qint64 cancelled = p.addTask(QStringLiteral("取消的"), kMonday.addDays(2));
  await(p.tasks().cancelTask(cancelled));
  auto* page = openFlow(p);
  toStep(page, 1);
  // Preview 0 is Monday, so days[1] is Tuesday and days[2] is Wednesday.
  QList<QWidget*> days = page->stepView()->findChildren<QWidget*>(QStringLiteral("dayPreview"));
  ASSERT_EQ(days.size(), 7);
  // Appointments arrive after the previews are drawn, so the test waits for the label before
  // reading the labels next to it.
  ASSERT_TRUE(waitUntil([&] { return child<QLabel>(days[1], QStringLiteral("dayPreviewAppointment")) != nullptr; }));
  EXPECT_EQ(child<QLabel>(days[0], QStringLiteral("dayPreviewTitle"))->text(), QStringLiteral("周一 5/6"));
  EXPECT_EQ(child<QLabel>(days[1], QStringLiteral("dayPreviewAppointment"))->text(), QStringLiteral("09:00–10:30  牙医"));
  auto* tasks = child<QLabel>(days[1], QStringLiteral("dayPreviewTasks"));
  EXPECT_TRUE(tasks->isVisibleTo(days[1]));
  EXPECT_EQ(tasks->text(), QStringLiteral("已排任务 1 件"));
  EXPECT_FALSE(child<QLabel>(days[1], QStringLiteral("dayPreviewEmpty"))->isVisibleTo(days[1]));
  // A day holding only a cancelled task is blank.
  EXPECT_TRUE(child<QLabel>(days[2], QStringLiteral("dayPreviewEmpty"))->isVisibleTo(days[2]));
  EXPECT_FALSE(child<QLabel>(days[2], QStringLiteral("dayPreviewTasks"))->isVisibleTo(days[2]));
}

// Stored rocks are merged into drafts per value block. Three tasks with the same title and goal on
// Monday, Wednesday and Sunday become one draft with days {0, 2, 6}, each day keeping its task id.
// A rock whose goal has no value goes to the other-rocks block.
TEST(WeeklyPlanningRocks, ARockStoredOnThreeDaysBecomesOneDraftAndOthersGoToTheirBlocks) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 run = p.addGoal(QStringLiteral("跑马拉松"), health);
  const qint64 loose = p.addLooseGoal(QStringLiteral("无主目标"));
  const QString week = key(kMonday);
  const qint64 mon = p.addTask(QStringLiteral("长跑"), kMonday, TaskPriority::B, 0, week, run);
  const qint64 wed = p.addTask(QStringLiteral("长跑"), kMonday.addDays(2), TaskPriority::B, 0, week, run);
  const qint64 sun = p.addTask(QStringLiteral("长跑"), kMonday.addDays(6), TaskPriority::B, 0, week, run);
  // The week's key on a day outside the week: no day, so no draft.
  p.addTask(QStringLiteral("走错周"), kNextMonday, TaskPriority::B, 0, week, run);
  const qint64 other = p.addTask(QStringLiteral("读书"), kMonday.addDays(1), TaskPriority::B, 0, week, loose);

  auto* page = openFlow(p);
  toStep(page, 2);
  const QList<RockDraft>& drafts = page->drafts().list(health);
  ASSERT_EQ(drafts.size(), 1);
  EXPECT_TRUE(drafts[0].existing);
  EXPECT_EQ(drafts[0].title, QStringLiteral("长跑"));
  EXPECT_EQ(drafts[0].goalId, run);
  EXPECT_EQ(drafts[0].days, (QList<int>{0, 2, 6}));
  EXPECT_EQ(drafts[0].taskIdByDay, (std::map<int, qint64>{{0, mon}, {2, wed}, {6, sun}}));
  const QList<RockDraft>& others = page->drafts().list(big_rocks::kOtherRocks);
  ASSERT_EQ(others.size(), 1);
  EXPECT_EQ(others[0].taskIdByDay, (std::map<int, qint64>{{1, other}}));

  // The step shows both, the other rocks without goal chips, and counts each rock once.
  QLineEdit* field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("长跑"));
  EXPECT_EQ(field->placeholderText(), QStringLiteral("清空即取消石头身份（任务保留）"));
  EXPECT_EQ(field->parentWidget()->findChildren<QPushButton*>(QStringLiteral("rockGoalChip")).size(), 1);
  QLineEdit* otherField = rockField(page, big_rocks::kOtherRocks, 0);
  ASSERT_NE(otherField, nullptr);
  EXPECT_TRUE(otherField->parentWidget()->findChildren<QPushButton*>(QStringLiteral("rockGoalChip")).isEmpty());
  auto* rocks = static_cast<big_rocks::StepRocks*>(page->stepView());
  // The count is 2 because each draft counts once, even though the two drafts stand for four
  // tasks.
  EXPECT_EQ(rocks->countText(), QStringLiteral("已定 2 块大石头（建议 3–5 块）"));

  // Going back and forward again merges nothing more.
  tap(button(page, "weeklyPlanningBack"));
  next(page);
  EXPECT_EQ(page->drafts().list(health).size(), 1);
}

// Here the drafts are driven without the page. rocksFor has already drawn the value with one blank
// draft, and mergeRows must put the stored rock in front of that blank rather than after it.
TEST(WeeklyPlanningRocks, AMergedRockGoesBeforeABlankDraftAtTheEndOfItsList) {
  Planner p;
  p.clock->setWallMs(at({2024, 5, 8}));
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 run = p.addGoal(QStringLiteral("跑马拉松"), health);
  big_rocks::RockDrafts drafts(*p.container);
  drafts.rocksFor(health);  // the step drew the value: one blank draft
  Task stored;
  // Any id works for this row, since mergeRows is given the row directly and nothing is read from
  // the database.
  stored.id = 7;
  stored.title = QStringLiteral("长跑");
  stored.goalId = run;
  stored.date = kMonday.addDays(3);
  Goal goal;
  goal.id = run;
  goal.valueId = health;
  // The goal list is what ties the task's goalId to the health value, which places the draft in
  // that block. The true return means a row was merged.
  EXPECT_TRUE(drafts.mergeRows(kMonday, {stored}, {goal}));
  ASSERT_EQ(drafts.list(health).size(), 2);
  EXPECT_EQ(drafts.list(health)[0].title, QStringLiteral("长跑"));
  EXPECT_TRUE(drafts.list(health)[1].isBlank());
}

// A draft starts on Monday. Adding Wednesday writes two tasks on the first pass. The second pass
// must update the Monday task in place, delete the Wednesday one, and create nothing new.
TEST(WeeklyPlanningRocks, ASecondPassUpdatesTheSameTasksAndARemovedDayIsDeleted) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 run = p.addGoal(QStringLiteral("跑马拉松"), health);
  auto* page = openFlow(p);
  toStep(page, 2);
  QLineEdit* field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("长跑十公里"));
  // Tapping the first goal chip links the draft to run; the second pass taps it again to unlink
  // it.
  tap(field->parentWidget()->findChildren<QPushButton*>(QStringLiteral("rockGoalChip")).value(0));
  tap(dayChips(field).value(2));  // Wednesday beside Monday
  next(page);
  ASSERT_EQ(page->step(), 3);
  QList<Task> rocks = rocksOf(p, kMonday);
  ASSERT_EQ(rocks.size(), 2);
  for (const Task& t : rocks) {
    EXPECT_EQ(t.title, QStringLiteral("长跑十公里"));
    EXPECT_EQ(t.priority, TaskPriority::B);
    EXPECT_EQ(t.goalId, run);
    // Each written task carries the target week's key, and that key is how rocksFor finds them.
    EXPECT_EQ(t.rockWeek, key(kMonday));
  }
  EXPECT_EQ(rocks[0].date, kMonday);
  EXPECT_EQ(rocks[1].date, kMonday.addDays(2));
  const qint64 monday = rocks[0].id, wednesday = rocks[1].id;

  // Back, Wednesday given up, the title changed, the goal unlinked: forward again.
  tap(button(page, "weeklyPlanningBack"));
  field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  // Wednesday is unchecked first, so Monday is already the only day when it is tapped.
  tap(dayChips(field).value(2));
  tap(dayChips(field).value(0));  // the only day left cannot be given up
  field->setText(QStringLiteral("长跑五公里"));
  tap(field->parentWidget()->findChildren<QPushButton*>(QStringLiteral("rockGoalChip")).value(0));
  next(page);
  rocks = rocksOf(p, kMonday);
  ASSERT_EQ(rocks.size(), 1);
  EXPECT_EQ(rocks[0].id, monday);
  EXPECT_EQ(rocks[0].title, QStringLiteral("长跑五公里"));
  EXPECT_EQ(rocks[0].goalId, std::nullopt);
  // The task removed from the rock is soft-deleted: its row stays with syncDeleted set, which
  // allTasks below still counts.
  EXPECT_NE(p.task(wednesday).syncDeleted, 0) << "the Wednesday task is deleted";
  EXPECT_EQ(allTasks(p).size(), 2) << "nothing new was created";
  // The soft-deleted Wednesday task no longer shows on its day.
  EXPECT_TRUE(p.day(kMonday.addDays(2)).isEmpty());
}

// The chips must behave as checkable toggles for assistive technology. The accessible toggle
// action has to change the checked state just as a tap does, and the rule that the last day cannot
// be unchecked has to hold for that action too.
TEST(WeeklyPlanningRocks, GoalAndDayChipsAreCheckedChoicesAScreenReaderToggles) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 run = p.addGoal(QStringLiteral("跑马拉松"), health);
  auto* page = openFlow(p);
  toStep(page, 2);
  QLineEdit* field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("长跑十公里"));
  QPushButton* goal = field->parentWidget()->findChildren<QPushButton*>(QStringLiteral("rockGoalChip")).value(0);
  ASSERT_NE(goal, nullptr);
  // The QAccessibleInterface Qt builds for the widget, which is what a screen reader reads and
  // drives.
  const auto heard = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
  const auto toggle = [&](QWidget* w) {
    heard(w)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  };
  EXPECT_TRUE(heard(goal)->state().checkable);
  EXPECT_FALSE(heard(goal)->state().checked);
  toggle(goal);
  EXPECT_TRUE(heard(goal)->state().checked);
  // The checked state is reported through the state flags, not by adding 已选 to the description.
  EXPECT_FALSE(heard(goal)->text(QAccessible::Description).contains(QStringLiteral("已选")));

  const QList<QPushButton*> days = dayChips(field);
  ASSERT_EQ(days.size(), 7);
  ASSERT_TRUE(heard(days[0])->state().checked) << "the rock starts on Monday";
  toggle(days[0]);  // the only day cannot be given up: it stays checked
  EXPECT_TRUE(heard(days[0])->state().checked);
  toggle(days[2]);
  EXPECT_TRUE(heard(days[2])->state().checked);

  // The goal and the Wednesday set through accessibility alone must reach the database like taps
  // do: two tasks, both linked to run.
  next(page);
  ASSERT_EQ(page->step(), 3);
  const QList<Task> rocks = rocksOf(p, kMonday);
  ASSERT_EQ(rocks.size(), 2);
  for (const Task& t : rocks) EXPECT_EQ(t.goalId, run);
  EXPECT_EQ(rocks[1].date, kMonday.addDays(2));
}

// What happens to a rock that is given up depends on where it came from. A rock that was stored
// before the flow opened keeps its tasks, which simply stop being rocks. A rock this flow wrote
// and then emptied is deleted.
TEST(WeeklyPlanningRocks, GivingUpAStoredRockKeepsItsTasksButAFlowRockIsDeleted) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const QString week = key(kMonday);
  const qint64 storedMon = p.addTask(QStringLiteral("早睡"), kMonday, TaskPriority::B, 0, week);
  const qint64 storedTue = p.addTask(QStringLiteral("早睡"), kMonday.addDays(1), TaskPriority::B, 0, week);
  const qint64 storedFri = p.addTask(QStringLiteral("冥想"), kMonday.addDays(4), TaskPriority::B, 0, week);
  auto* page = openFlow(p);
  toStep(page, 2);
  // A day of a stored rock given up: that task stays, only as a plain task.
  QLineEdit* early = rockField(page, big_rocks::kOtherRocks, 0);
  ASSERT_NE(early, nullptr);
  ASSERT_EQ(early->text(), QStringLiteral("早睡"));
  // Unchecks Tuesday, so storedTue alone leaves the rock.
  tap(dayChips(early).value(1));
  // A stored rock emptied: its task stays too.
  QLineEdit* meditate = rockField(page, big_rocks::kOtherRocks, 1);
  ASSERT_NE(meditate, nullptr);
  meditate->setText(QString());
  // A rock of this flow, saved and then emptied, is deleted.
  QLineEdit* mine = rockField(page, health, 0);
  ASSERT_NE(mine, nullptr);
  mine->setText(QStringLiteral("拉伸"));
  next(page);
  // The flow's rock goes on its default day, Monday. It is expected to be the last task listed for
  // that day because it was added after storedMon.
  const qint64 stretched = p.day(kMonday).last().id;
  tap(button(page, "weeklyPlanningBack"));
  mine = rockField(page, health, 0);
  ASSERT_NE(mine, nullptr);
  // A title of spaces only counts as emptied, just like the blank text given to meditate above.
  mine->setText(QStringLiteral("   "));
  next(page);

  EXPECT_EQ(p.task(storedMon).rockWeek, week);
  for (qint64 id : {storedTue, storedFri}) {
    const Task t = p.task(id);
    // Giving up clears rockWeek but leaves the task open and dated, so it remains an ordinary task
    // on its day.
    EXPECT_EQ(t.rockWeek, std::nullopt) << t.title.toStdString();
    EXPECT_EQ(t.status, TaskStatus::Open);
    EXPECT_TRUE(t.date.has_value());
  }
  // Only storedMon is still a rock of the week.
  EXPECT_EQ(rocksOf(p, kMonday).size(), 1);
  EXPECT_NE(p.task(stretched).syncDeleted, 0) << "the flow's own rock is deleted";
}

// Switching the target week moves the rocks this flow wrote by seven days and rekeys them, while
// rocks stored before the flow opened stay in their week. The other-rocks list of the old week is
// dropped, and the new week's stored rocks merge only once the rocks step is visited again.
TEST(WeeklyPlanningRocks, SwitchingTheWeekMovesOnlyTheFlowsOwnRocks) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 stored = p.addTask(QStringLiteral("游泳"), kMonday.addDays(3), TaskPriority::B, 0, key(kMonday));
  const qint64 nextWeeks = p.addTask(QStringLiteral("爬山"), kNextMonday.addDays(5), TaskPriority::B, 0, key(kNextMonday));
  auto* page = openFlow(p);
  toStep(page, 2);
  QLineEdit* field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("跑步"));
  // Adds Friday next to the default Monday, so two tasks are written.
  tap(dayChips(field).value(4));  // Monday and Friday
  next(page);
  QList<Task> mine;
  for (const Task& t : rocksOf(p, kMonday))
    if (t.title == QStringLiteral("跑步")) mine.append(t);
  ASSERT_EQ(mine.size(), 2);

  // On the plan step: switch, then back to the rocks.
  tap(button(page, "planNextWeek"));
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
  EXPECT_EQ(page->targetWeek(), kNextMonday);
  for (const Task& t : mine) {
    const Task moved = p.task(t.id);
    EXPECT_EQ(moved.rockWeek, key(kNextMonday));
    // Each moved rock keeps its weekday: its date moves by exactly seven days.
    EXPECT_EQ(moved.date, t.date->addDays(7));
  }
  const Task untouched = p.task(stored);
  EXPECT_EQ(untouched.rockWeek, key(kMonday));
  EXPECT_EQ(untouched.date, kMonday.addDays(3));
  EXPECT_TRUE(page->drafts().list(big_rocks::kOtherRocks).isEmpty()) << "the old week's merged rocks are gone";

  // The new week's rocks come in once step 1 is passed again; a switch on
  // the rocks step merges at once.
  tap(button(page, "weeklyPlanningBack"));
  ASSERT_EQ(page->step(), 2);
  EXPECT_TRUE(page->drafts().list(big_rocks::kOtherRocks).isEmpty());
  // On the rocks step a switch merges at once. This week's stored rock sits at offset 3 (Thursday)
  // and the next week's at offset 5 (Saturday).
  tap(button(page, "planThisWeek"));
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
  ASSERT_EQ(page->drafts().list(big_rocks::kOtherRocks).size(), 1);
  EXPECT_EQ(page->drafts().list(big_rocks::kOtherRocks)[0].taskIdByDay.at(3), stored);
  tap(button(page, "planNextWeek"));
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
  ASSERT_EQ(page->drafts().list(big_rocks::kOtherRocks).size(), 1);
  EXPECT_EQ(page->drafts().list(big_rocks::kOtherRocks)[0].taskIdByDay.at(5), nextWeeks);
}

// While the rocks are being written, further presses of forward, back or the week switch must do
// nothing. The page has to stay on the step it was moving to, with the target week unchanged.
TEST(WeeklyPlanningRocks, PressesWhileTheRocksAreWrittenAreIgnored) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  auto* page = openFlow(p);
  toStep(page, 2);
  QLineEdit* field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("跑步"));
  tap(dayChips(field).value(2));
  QPushButton* forward = button(page, "weeklyPlanningNext");
  tap(forward);
  // The tap itself sets busy before the writes finish, which is why the presses below reach a busy
  // page.
  ASSERT_TRUE(page->isBusy());
  tap(forward);
  tap(button(page, "weeklyPlanningBack"));
  tap(button(page, "planNextWeek"));
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
  EXPECT_EQ(page->step(), 3) << "one step forward, not two";
  EXPECT_FALSE(page->forNextWeek());
  // Monday plus Wednesday gives exactly two rows, so the rock was not written twice.
  EXPECT_EQ(allTasks(p).size(), 2) << "the rock was written once";
}

// When writes are refused, the failed save keeps the flow on the rocks step. It shows the error in
// a snackbar and keeps the typed title. Once writes work again, the same press goes on and writes
// the rock once.
TEST(WeeklyPlanningRocks, AFailedSaveStaysOnTheStepAndASecondPassGoesOn) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  auto* page = openFlow(p);
  toStep(page, 2);
  QLineEdit* field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("跑步"));
  p.refuseWrites(QStringLiteral("tasks"));
  next(page);
  EXPECT_EQ(page->step(), 2);
  EXPECT_TRUE(p.snackText().startsWith(QStringLiteral("保存失败："))) << p.snackText().toStdString();
  // The snackbar joins a fixed prefix with the message of the database error raised by the
  // refusal.
  EXPECT_TRUE(p.snackText().endsWith(QStringLiteral("磁盘已满"))) << p.snackText().toStdString();
  EXPECT_EQ(rockField(page, health, 0)->text(), QStringLiteral("跑步"));
  // These are the two triggers the refusal placed on the table; once both are dropped, inserts and
  // updates succeed.
  p.sql(QStringLiteral("DROP TRIGGER refuse_tasks_INSERT"), QStringLiteral("tasks"));
  p.sql(QStringLiteral("DROP TRIGGER refuse_tasks_UPDATE"), QStringLiteral("tasks"));
  next(page);
  EXPECT_EQ(page->step(), 3);
  EXPECT_EQ(rocksOf(p, kMonday).size(), 1);
}

// Day offsets must be whole calendar days. From Monday midnight to Sunday midnight across the
// spring change there are 6*24-1 = 143 hours, and dividing by 24 would give 5 instead of 6.
TEST(WeeklyPlanningRocks, DayOffsetsAreCalendarDaysAcrossADaylightSavingChange) {
  // Berlin: summer time begins on Sunday 28 March 2027 and ends on Sunday 25 October 2026.
  for (const QDate monday : {QDate(2027, 3, 22), QDate(2026, 10, 19)}) {
    SCOPED_TRACE(monday.toString(Qt::ISODate).toStdString());
    Planner p;
    // A Wednesday, so by the weekday rule the flow plans the week starting at monday.
    p.clock->setWallMs(at(monday.addDays(2)));
    const qint64 health = p.addValue(QStringLiteral("健康"), 0);
    const qint64 sunday =
        p.addTask(QStringLiteral("长跑"), monday.addDays(6), TaskPriority::B, 0, key(monday));
    auto* page = openFlow(p);
    toStep(page, 2);
    ASSERT_EQ(page->drafts().list(big_rocks::kOtherRocks).size(), 1);
    // The stored Sunday rock must merge at offset 6 in both weeks.
    EXPECT_EQ(page->drafts().list(big_rocks::kOtherRocks)[0].days, QList<int>{6});
    QLineEdit* field = rockField(page, health, 0);
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("爬山"));
    // Sunday is added to the default Monday, so the written dates show whether offset 6 lands on
    // the calendar Sunday.
    tap(dayChips(field).value(6));
    next(page);
    QList<QDate> climbs;
    for (const Task& t : rocksOf(p, monday))
      if (t.title == QStringLiteral("爬山")) climbs.append(*t.date);
    EXPECT_EQ(climbs, (QList<QDate>{monday, monday.addDays(6)}));
    // The stored Sunday task is rewritten as part of its merged draft, but its date must not shift
    // by an hour's worth into another day.
    EXPECT_EQ(p.task(sunday).date, monday.addDays(6));
  }
}

// The warning appears once a sixth draft has a title. With five titled drafts it stays hidden.
TEST(WeeklyPlanningRocks, SixRocksWarnFiveDoNot) {
  Planner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  auto* page = openFlow(p);
  toStep(page, 2);
  auto* rocks = static_cast<big_rocks::StepRocks*>(page->stepView());
  for (int i = 0; i < 6; ++i) {
    QLineEdit* field = rockField(page, health, i);
    ASSERT_NE(field, nullptr) << i;
    field->setText(QStringLiteral("石头 %1").arg(i + 1));
    // The warning is checked as each title is typed: i + 1 drafts are titled at that moment.
    EXPECT_EQ(rocks->warningShown(), i + 1 > 5) << i;
    // Each press of the block's add button makes the field at the next index. After the sixth
    // title no more drafts are added.
    if (i < 5) tap(child<QPushButton>(page, QStringLiteral("addRock%1").arg(health)));
  }
  EXPECT_EQ(rocks->countText(), QStringLiteral("已定 6 块大石头（建议 3–5 块）"));
}

// With no values there are no blocks to draw, so the step shows a note instead. Leaving the step
// still works and writes no tasks.
TEST(WeeklyPlanningRocks, WithoutValuesTheStepSaysWhereToWriteThem) {
  Planner p;
  auto* page = openFlow(p);
  toStep(page, 2);
  EXPECT_TRUE(waitUntil([&] {
    auto* none = child<QLabel>(page->stepView(), QStringLiteral("rockNoValues"));
    return none && none->isVisibleTo(page);
  }));
  next(page);
  EXPECT_TRUE(allTasks(p).isEmpty());
}

// The plan is kept per week. Text typed before the autosave pause ends is saved into the week it
// was typed for, even when the week is switched right after. Destroying the page saves whatever
// came after the last autosave.
TEST(WeeklyPlanningPlan, TextTypedJustBeforeLeavingOrSwitchingIsStoredInItsOwnWeek) {
  Planner p;
  WeekRepo& weeks = p.container->read(weekRepoProvider);
  await(weeks.upsertPlan(kNextMonday, QStringLiteral("下周的计划")));
  auto* page = openFlow(p);
  toStep(page, 3);
  auto* plan = static_cast<weekly_planning::StepWritePlan*>(page->stepView());
  // The editor loads the stored plan asynchronously, and typing before it loads would mix with the
  // loaded text.
  ASSERT_TRUE(waitUntil([&] { return plan->isLoaded(); }));
  EXPECT_EQ(plan->editor()->hintText(), QStringLiteral("写下这周要做的事…"));
  plan->editor()->setFocus();
  QTest::keyClicks(plan->editor(), QStringLiteral("swim"));
  // Switched before the pause ends: the text goes into the week it was written for.
  tap(button(page, "planNextWeek"));
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
  ASSERT_TRUE(waitUntil([&] {
    auto note = await(weeks.noteForWeek(kMonday));
    return note && note->plan == QStringLiteral("swim");
  }));
  // The switch builds a new plan view, so the earlier pointer is not used again.
  plan = static_cast<weekly_planning::StepWritePlan*>(page->stepView());
  ASSERT_TRUE(waitUntil([&] { return plan->isLoaded(); }));
  EXPECT_EQ(plan->week(), kNextMonday);
  // The next week's stored plan is loaded into the new editor.
  EXPECT_EQ(plan->editor()->text(), QStringLiteral("下周的计划"));
  EXPECT_EQ(plan->editor()->hintText(), QStringLiteral("写下下周要做的事…"));

  // The pause saves and names the time; leaving saves what came after it.
  QTest::keyClicks(plan->editor(), QStringLiteral("A"));
  // Advancing the fake clock by the autosave pause is what triggers the timed save.
  p.clock->advance(weekly_planning::StepWritePlan::kAutosaveMs);
  ASSERT_TRUE(waitUntil([&] { return !plan->savedLabel().isEmpty(); }));
  EXPECT_EQ(plan->savedLabel(), QStringLiteral("已保存 10:00"));
  QTest::keyClicks(plan->editor(), QStringLiteral("B"));
  // Destroying the page must save the B typed after the autosave, since no pause passes
  // afterwards.
  delete page;
  ASSERT_TRUE(waitUntil([&] {
    auto note = await(weeks.noteForWeek(kNextMonday));
    return note && note->plan == QStringLiteral("AB下周的计划");
  }));
}

// A plan of spaces only must not create a note row for the week, neither from the autosave nor
// from leaving the step.
TEST(WeeklyPlanningPlan, SpacesInAnEmptyPlanAreNotSaved) {
  Planner p;
  auto* page = openFlow(p);
  toStep(page, 3);
  auto* plan = static_cast<weekly_planning::StepWritePlan*>(page->stepView());
  ASSERT_TRUE(waitUntil([&] { return plan->isLoaded(); }));
  QTest::keyClicks(plan->editor(), QStringLiteral("   "));
  p.clock->advance(weekly_planning::StepWritePlan::kAutosaveMs);
  next(page);
  // Waits until the pending saves have finished, so an absent row means nothing was written, not
  // that the write had not landed yet.
  EXPECT_TRUE(testing_support::settle());
  EXPECT_FALSE(await(p.container->read(weekRepoProvider).noteForWeek(kMonday)).has_value());
}

namespace {

// Saves a picture of the window into the directory given by TAVRIN_SCREENSHOT_DIR.
void savePicture(QWidget* w, const QString& name) {
  // Layout requests travel up one level per pass of the event loop: all of them first.
  EXPECT_TRUE(testing_support::settle());
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

}  // namespace

// Walks every step with data on each and saves a picture of it. The clock is on a Saturday, so the
// next week is planned and kMonday's plan and note fill the review. The next week's appointments,
// task and stored rocks fill the calendar and the rocks step.
TEST(WeeklyPlanningScreenshots, EveryStep) {
  Options options;
  options.inkTheme = true;
  Planner p(options);
  p.clock->setWallMs(at({2024, 5, 11}));  // a Saturday: the next week is planned
  WeekRepo& weeks = p.container->read(weekRepoProvider);
  await(weeks.upsertPlan(kMonday, QStringLiteral("完成季度报告初稿\n周三前约牙医\n每天早睡")));
  await(weeks.upsertNote(kMonday, QStringLiteral("报告进度比预期慢，周四被临时会议打断。")));
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 work = p.addValue(QStringLiteral("专业成长"), 1);
  const qint64 run = p.addGoal(QStringLiteral("跑完半程马拉松"), health);
  p.addGoal(QStringLiteral("体重降到 65 公斤"), health);
  p.addGoal(QStringLiteral("拿到架构师认证"), work);
  p.addTask(QStringLiteral("写周报"), kMonday.addDays(2), TaskPriority::A);
  const qint64 done = p.addTask(QStringLiteral("晨跑"), kMonday.addDays(1), TaskPriority::B, 0, key(kMonday), run);
  // A completed rock of the reviewed week; it must not stop the pictures that follow.
  await(p.tasks().completeTask(done));
  await(p.appointments().addAppointment(kNextMonday.addDays(1), 9 * 60, 10 * 60 + 30, QStringLiteral("牙医")));
  await(p.appointments().addAppointment(kNextMonday.addDays(3), 14 * 60, 15 * 60, QStringLiteral("项目评审")));
  p.addTask(QStringLiteral("准备评审材料"), kNextMonday.addDays(2));
  p.addTask(QStringLiteral("长跑"), kNextMonday.addDays(5), TaskPriority::B, 0, key(kNextMonday), run);
  p.addTask(QStringLiteral("长跑"), kNextMonday.addDays(6), TaskPriority::B, 0, key(kNextMonday), run);
  p.window->resize(560, 1000);
  auto* page = openFlow(p);

  // The review panel fills asynchronously; the picture waits for the stored plan's first line.
  ASSERT_TRUE(waitUntil([&] {
    return child<kit::ElidedLabel>(page, QStringLiteral("reviewPlanPanelText"))->text().startsWith(QStringLiteral("完成季度"));
  }));
  savePicture(p.window.get(), QStringLiteral("weekly_planning_0_review"));
  next(page);
  ASSERT_TRUE(waitUntil([&] {
    return child<QLabel>(page->stepView(), QStringLiteral("dayPreviewAppointment")) != nullptr;
  }));
  savePicture(p.window.get(), QStringLiteral("weekly_planning_1_calendar"));
  next(page);
  // The work value's block is drawn after health's, and its first draft is used for the rocks
  // pictures.
  QLineEdit* field = rockField(page, work, 0);
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("读完《系统设计》两章"));
  tap(field->parentWidget()->findChildren<QPushButton*>(QStringLiteral("rockGoalChip")).value(0));
  tap(dayChips(field).value(2));
  savePicture(p.window.get(), QStringLiteral("weekly_planning_2_rocks"));
  // The window is made taller so all six drafts fit in the warning picture, then restored for the
  // steps after it.
  p.window->resize(560, 1600);
  for (int i = 1; i < 6; ++i) {
    tap(child<QPushButton>(page, QStringLiteral("addRock%1").arg(work)));
    QLineEdit* more = rockField(page, work, i);
    ASSERT_NE(more, nullptr);
    more->setText(QStringLiteral("第 %1 件事").arg(i + 1));
  }
  savePicture(p.window.get(), QStringLiteral("weekly_planning_2_rocks_warning"));
  p.window->resize(560, 1000);
  next(page);
  auto* plan = static_cast<weekly_planning::StepWritePlan*>(page->stepView());
  ASSERT_TRUE(waitUntil([&] { return plan->isLoaded(); }));
  savePicture(p.window.get(), QStringLiteral("weekly_planning_3_plan_empty"));
  plan->editor()->setFocus();
  QTest::keyClicks(plan->editor(), QStringLiteral("Ship the review deck"));
  // The autosave pause passes, so the plan picture shows the saved-at label.
  p.clock->advance(weekly_planning::StepWritePlan::kAutosaveMs);
  ASSERT_TRUE(waitUntil([&] { return !plan->savedLabel().isEmpty(); }));
  savePicture(p.window.get(), QStringLiteral("weekly_planning_3_plan"));
  next(page);
  savePicture(p.window.get(), QStringLiteral("weekly_planning_4_done"));
}

// Goal chips with long titles must shorten to fit inside the draft row at each window width. A
// chip may show its whole title, or a prefix ending in an ellipsis, and must never run under the
// scroll bar. Its accessible name always gives the full title.
TEST(WeeklyPlanningRocks, LongGoalChipsElideInsideTheRowAtEveryWidth) {
  Options options;
  options.inkTheme = true;
  Planner p(options);
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const QString longGoal = QStringLiteral("每天早上六点起床跑步五公里并且记录心率和配速，坚持整整一个季度不间断🎉");
  const QString latinGoal = QStringLiteral("Run a full marathon before the end of the year, no excuses 👍🏽");
  p.addGoal(longGoal, health);
  p.addGoal(QStringLiteral("睡够"), health);
  p.addGoal(latinGoal, health);
  auto* page = openFlow(p);
  toStep(page, 2);
  QLineEdit* field = rockField(page, health, 0);
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("坚持跑步"));
  auto* scroll = page->stepView()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);

  for (const int width : {360, 560, 900}) {
    SCOPED_TRACE(width);
    p.window->resize(width, 900);
    ASSERT_TRUE(testing_support::settle());
    // The viewport width is the visible right edge; anything mapped beyond it is hidden under the
    // scroll bar or cut off.
    const int visibleRight = scroll->viewport()->width();
    // Nothing of the draft runs under the scroll bar: not the field's
    // underline, not a chip's right border.
    EXPECT_LE(field->mapTo(scroll->viewport(), QPoint(field->width(), 0)).x(), visibleRight);
    const auto chips = field->parentWidget()->findChildren<big_rocks::GoalChip*>(QStringLiteral("rockGoalChip"));
    ASSERT_EQ(chips.size(), 3);
    for (big_rocks::GoalChip* chip : chips) {
      SCOPED_TRACE(chip->text().toStdString());
      EXPECT_LE(chip->mapTo(scroll->viewport(), QPoint(chip->width(), 0)).x(), visibleRight);
      const QString shown = chip->shownText();
      // The drawn text must fit the chip's width in the chip's own font.
      EXPECT_LE(chip->fontMetrics().horizontalAdvance(shown), chip->width());
      // Either the whole title or a cut one ending in the ellipsis, never a
      // title clipped mid-character.
      if (shown != chip->text()) {
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // chopped(1) drops the ellipsis, and what remains must be a leading part of the title.
        EXPECT_TRUE(chip->text().startsWith(shown.chopped(1))) << shown.toStdString();
      }
      EXPECT_EQ(chip->accessibleName(), chip->text());
    }
    // A short title is never shortened.
    EXPECT_EQ(chips[1]->shownText(), QStringLiteral("睡够"));
    // At the two narrower widths the long title cannot fit, so it must be cut.
    if (width < 900) EXPECT_NE(chips[0]->shownText(), longGoal);
    savePicture(p.window.get(), QStringLiteral("weekly_planning_2_rocks_long_goals_%1").arg(width));
  }
}
