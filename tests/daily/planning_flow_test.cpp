// The morning planning flow driven offscreen through its real pages, over a
// real database file, with the daily page below it in the router.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>

#include "common/widgets/add_task_bar.h"
#include "common/widgets/priority_grouped_tasks.h"
#include "common/widgets/task_markers.h"
#include "features/daily/daily_page.h"
#include "common/providers/daily_providers.h"
#include "features/daily/planning_flow_page.h"
#include "features/daily/planning_master_list.h"
#include "features/daily/planning/done_step.h"
#include "features/daily/planning/master_step.h"
#include "features/daily/planning/prioritize_step.h"
#include "features/daily/planning/week_step.h"
#include "features/daily/planning/yesterday_step.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/month_grid.h"
#include "support/planner_fixture.h"
#include "support/wait.h"

using namespace planner_test;
using namespace planning_flow;

namespace {

// Yesterday relative to the fixture's fixed today; tasks dated here are the ones the first step
// lists as cards.
const QDate kYesterday = kToday.addDays(-1);
// Week key stored in a task's rockWeek; a task carrying it counts as a rock, so its ranking tile
// shows a RockSeal and the summary counts it.
const QString kWeek = QStringLiteral("2024-05-06");

// Builds fixture options with the router visible and a page factory that knows only two routes,
// returning nullptr for any other. The preferences go straight into the fixture, so a test can
// seed keys such as lastPlannedDate before any page reads them.
Options flowOptions(QVariantMap prefs = {}) {
  Options o;
  o.preferences = std::move(prefs);
  o.showRouter = true;
  // Each page is built over the Planner's shared context, so the flow and the daily page see the
  // same store and preferences.
  o.page = [](Planner& p, const QString& route, const kit::RouteParams&) -> QWidget* {
    if (route == QLatin1String("/planning")) return new PlanningFlowPage(*p.ctx);
    if (route == QLatin1String("/daily")) return new DailyPage(*p.ctx);
    return nullptr;
  };
  return o;
}

// Pushes the flow over whatever page the router already shows, so a later skip or finish has
// somewhere to return to. A failed settle is recorded but the page is still returned.
PlanningFlowPage* openFlow(Planner& p) {
  p.router->push(QStringLiteral("/planning"));
  // qobject_cast yields nullptr when the router shows some other page, which the callers catch
  // with ASSERT_NE.
  auto* flow = qobject_cast<PlanningFlowPage*>(p.router->currentPage());
  EXPECT_TRUE(testing_support::settle());
  return flow;
}

QPushButton* button(QWidget* root, const QString& name) { return child<QPushButton>(root, name); }

// A widget counts as shown only when it is visible relative to its window and that window is
// itself visible; a null widget is never shown. The second check keeps a widget in a hidden window
// from passing.
bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()) && w->window()->isVisible(); }
bool shown(QWidget* root, const QString& name) { return shown(child(root, name)); }

// Tries a plain QLabel, then an ElidedLabel. When neither exists, the returned text names the
// missing child, so a failed comparison prints which name was not found rather than an empty
// string.
QString text(QWidget* root, const QString& name) {
  if (auto* l = child<QLabel>(root, name)) return l->text();
  if (auto* e = child<kit::ElidedLabel>(root, name)) return e->text();
  return QStringLiteral("<missing %1>").arg(name);
}

// Whether a visible label under `root` reads exactly `want`.
bool showsText(QWidget* root, const QString& want) {
  // Searches every descendant label, not just direct children, and needs both an exact text match
  // and a visible label, so text on a hidden step does not count.
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (l->text() == want && shown(l)) return true;
  }
  return false;
}

// Presses a bottom-row button as a click would and waits until the press
// has settled and the page has stopped sliding.
void press(PlanningFlowPage* flow, const QString& name) {
  // The spy is made before the tap so that a nextSettled emitted during the tap itself is still
  // counted.
  QSignalSpy settled(flow, &PlanningFlowPage::nextSettled);
  // Kept only for the failure message below.
  const int before = flow->stepIndex();
  tap(button(flow, name));
  // Only the Next button is waited on through nextSettled, because its press may first have to
  // finish the step's writes; Back and other buttons are waited on only through the slide check
  // below.
  if (name == QLatin1String("planningNext")) {
    ASSERT_TRUE(waitUntil([&] { return settled.count() > 0; }));
  }
  // Every press waits for the slide to end, so the next check or press never lands mid-animation.
  ASSERT_TRUE(waitUntil([&] { return !flow->isChangingPage(); })) << "from step " << before;
}
void next(PlanningFlowPage* flow) { press(flow, QStringLiteral("planningNext")); }

// Moves forward one Next at a time and asserts that each press advances exactly one step. An index
// at or below the current step returns at once. An ASSERT failure here returns only from this
// helper, not from the calling test.
void goToStep(PlanningFlowPage* flow, int index) {
  while (flow->stepIndex() < index) {
    const int before = flow->stepIndex();
    next(flow);
    ASSERT_EQ(flow->stepIndex(), before + 1);
  }
}

// These casts rely on the flow's fixed step order: 0 yesterday, 2 the undated list, 3 the ranking.
// Step 1 (week) and step 4 (done) are reached only by index.
StepYesterday* yesterdayStep(PlanningFlowPage* flow) { return static_cast<StepYesterday*>(flow->step(0)); }
StepMaster* masterStep(PlanningFlowPage* flow) { return static_cast<StepMaster*>(flow->step(2)); }
StepPrioritize* rankingStep(PlanningFlowPage* flow) { return static_cast<StepPrioritize*>(flow->step(3)); }

// Linear search over the cards currently shown. It returns nullptr once a card has been removed,
// which the tests use to wait for a card to leave.
YesterdayCard* cardFor(PlanningFlowPage* flow, qint64 id) {
  for (YesterdayCard* c : yesterdayStep(flow)->cards())
    if (c->task().id == id) return c;
  return nullptr;
}

// Finds a card's action by its visible label, as a user would. A null card gives a null button.
QPushButton* cardButton(YesterdayCard* card, const QString& label) {
  if (!card) return nullptr;
  for (QPushButton* b : card->findChildren<QPushButton*>())
    if (b->text() == label) return b;
  return nullptr;
}

// Waits until the row has a valid rectangle, meaning the model is filled and the row laid out. It
// then clicks the row's center in viewport coordinates as a user would, so each call toggles that
// row's tick.
void tick(PlanningFlowPage* flow, qint64 id) {
  MasterTaskList* list = masterStep(flow)->list();
  ASSERT_TRUE(waitUntil([&] { return list->rowRect(id).isValid(); })) << id;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(id).center());
}

// Polls until the ranking list has a row for the id. The assignment inside the lambda keeps the
// last result, so a timeout leaves tile null for the caller to check.
PrioritizeTile* tileFor(PlanningFlowPage* flow, qint64 id) {
  PrioritizeTile* tile = nullptr;
  waitUntil([&] { return (tile = static_cast<PrioritizeTile*>(rankingStep(flow)->list()->rowForTask(id))) != nullptr; });
  return tile;
}

// Records the order in which the store gives tasks a date.
void logDating(Planner& p) {
  // An INTEGER PRIMARY KEY takes the next rowid on each insert, so seq increases with every logged
  // write and records their order.
  p.sql(QStringLiteral("CREATE TABLE dated_log (seq INTEGER PRIMARY KEY, task_id INTEGER)"), QStringLiteral("dated_log"));
  // IS NOT also compares NULLs, so dating an undated task is logged while rewriting the same date
  // is not.
  p.sql(QStringLiteral("CREATE TRIGGER log_dating AFTER UPDATE OF date ON tasks WHEN NEW.date IS NOT OLD.date "
                       "BEGIN INSERT INTO dated_log (task_id) VALUES (NEW.id); END"),
        QStringLiteral("tasks"));
}
// Reads the log on the database's own connection, in write order; await blocks the test until the
// rows arrive.
QList<qint64> datingLog(Planner& p) {
  return await(p.db->run([](kit::SqlConnection& c) {
    QList<qint64> ids;
    for (const kit::SqlRow& r : c.select(QStringLiteral("SELECT task_id FROM dated_log ORDER BY seq")))
      ids << r.integer(QStringLiteral("task_id"));
    return ids;
  }));
}

}  // namespace

// Walks all four working steps with an empty store, checking each step's texts and buttons, then
// checks the done page and finally walks backwards in a second flow.
TEST(PlanningFlow, EachStepShowsItsTextsAndEmptyStateAndOnlyTheButtonsMoveOn) {
  Planner p(flowOptions());
  PlanningFlowPage* flow = openFlow(p);
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(text(flow, "pageTitle"), QStringLiteral("晨间计划"));
  EXPECT_EQ(child(flow, "backButton"), nullptr);  // no way back but the flow's own

  // One row per working step: its title, the text shown when it has nothing to list, and the Next
  // label. Only the last step's label differs.
  struct Case {
    const char* title;
    const char* emptyText;
    const char* nextLabel;
  } steps[] = {
      {"第 1 步 · 处置昨日", "昨日事，昨日毕", "下一步"},
      {"第 2 步 · 看本周", "本周还没写计划，可稍后到「本周」页补上", "下一步"},
      {"第 3 步 · 取待安排", "待安排任务是空的", "下一步"},
      {"第 4 步 · 排优先级", "今天还没有任务，在上面直接添加", "完成计划"},
  };
  // Each pass ends with one Next, so the loop index is also the expected step index.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(steps[i].title);
    ASSERT_EQ(flow->stepIndex(), i);
    EXPECT_EQ(text(flow, "planningStepTitle"), QString::fromUtf8(steps[i].title));
    // The counter reads i+1 over four; for example, i = 0 gives "1 / 4". The done page is not
    // counted.
    EXPECT_EQ(text(flow, "planningStepCount"), QStringLiteral("%1 / 4").arg(i + 1));
    // Waited for, because a step fills its list asynchronously and shows the empty text only after
    // that.
    EXPECT_TRUE(waitUntil([&] { return showsText(flow->step(i), QString::fromUtf8(steps[i].emptyText)); }));
    EXPECT_EQ(button(flow, "planningNext")->text(), QString::fromUtf8(steps[i].nextLabel));
    EXPECT_TRUE(button(flow, "planningNext")->isEnabled());
    // Back is hidden only on the first step.
    EXPECT_EQ(shown(flow, "planningBack"), i > 0);
    EXPECT_TRUE(shown(flow, "planningSkip"));
    // The bound includes the done page at index 4, so exactly one of the five pages is shown at a
    // time.
    for (int other = 0; other <= 4; ++other) EXPECT_EQ(shown(flow->step(other)), other == i) << other;

    // A sideways drag across the page is no way to change it.
    QWidget* strip = child(flow, "planningPages");
    const QPoint mid = strip->rect().center();
    // A 300-pixel drag from right to left through the middle, released off the start point, must
    // leave the step index unchanged.
    QTest::mousePress(strip, Qt::LeftButton, {}, mid + QPoint(150, 0));
    QTest::mouseMove(strip, mid);
    QTest::mouseMove(strip, mid - QPoint(150, 0));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, mid - QPoint(150, 0));
    EXPECT_EQ(flow->stepIndex(), i);
    next(flow);
  }
  // Four Nexts from step 0 end on the done page.
  ASSERT_EQ(flow->stepIndex(), 4);
  for (const char* gone : {"planningStepIndicator", "planningSkip", "planningBottomRow"})
    EXPECT_FALSE(shown(flow, gone)) << gone;
  EXPECT_TRUE(showsText(flow, QStringLiteral("今日计划完成")));
  // With no tasks every count is zero, which picks the last sentence of the summary table.
  EXPECT_EQ(text(flow, "planningSummary"), QStringLiteral("今天没有 A 级任务，轻装上阵"));

  // "上一步" goes back one step at a time from any working step.
  Planner q(flowOptions());
  PlanningFlowPage* again = openFlow(q);
  goToStep(again, 3);
  // Starts from step 3 and presses Back three times, expecting one step back per press.
  for (int i = 3; i > 0; --i) {
    press(again, QStringLiteral("planningBack"));
    EXPECT_EQ(again->stepIndex(), i - 1);
  }
  // On step 0 the Back button is hidden again.
  EXPECT_FALSE(shown(again, "planningBack"));
}

TEST(PlanningFlow, StepsShowYesterdaysOpenTasksTheWeekPlanAsWrittenAndTheUndatedTasks) {
  Planner p(flowOptions());
  const qint64 open = p.addTask(QStringLiteral("写周报"), kYesterday, TaskPriority::A);
  const qint64 done = p.addTask(QStringLiteral("晨跑"), kYesterday);
  // Completed, so the first step must leave it out and show only two cards.
  await(p.tasks().completeTask(done));
  // Same day as the open A task but priority B, so it must come second.
  const qint64 second = p.addTask(QStringLiteral("回邮件"), kYesterday, TaskPriority::B, 1);
  // The plan is written straight to the week store, with a leading newline and trailing spaces
  // that the step must strip.
  await(p.container->read(weekRepoProvider).upsertPlan(QDate(2024, 5, 6), QStringLiteral("\n- **完成季度报告**\n- 每天运动  \n")));
  // A null date makes the task undated, so it belongs to the third step's list, not yesterday's.
  const qint64 m1 = p.addTask(QStringLiteral("整理照片"), std::nullopt);
  const qint64 m2 = p.addTask(QStringLiteral("学吉他"), std::nullopt);
  PlanningFlowPage* flow = openFlow(p);

  // Only the open ones, in the list's order: priority, then sort order.
  ASSERT_TRUE(waitUntil([&] { return yesterdayStep(flow)->cards().size() == 2; }));
  EXPECT_EQ(yesterdayStep(flow)->cards()[0]->task().id, open);
  EXPECT_EQ(yesterdayStep(flow)->cards()[1]->task().id, second);
  EXPECT_TRUE(showsText(flow, QStringLiteral("昨天还有没做完的事，逐条处置：")));
  EXPECT_FALSE(showsText(flow, QStringLiteral("昨日事，昨日毕")));
  QStringList labels;
  // Labels are read in child order, so this also fixes the order of the four actions.
  for (QPushButton* b : cardFor(flow, open)->findChildren<QPushButton*>()) labels << b->text();
  EXPECT_EQ(labels, (QStringList{"顺延到今天", "顺延到其他日期", "未完成", "取消"}));

  next(flow);
  // Trimmed, the Markdown marks kept.
  EXPECT_EQ(text(flow, "planningWeekPlan"), QStringLiteral("- **完成季度报告**\n- 每天运动"));
  EXPECT_TRUE(shown(flow, "planningWeekPlanBox"));
  EXPECT_FALSE(shown(flow, "planningWeekEmpty"));

  next(flow);
  // Undated tasks are listed here in the order they were added.
  ASSERT_TRUE(waitUntil([&] { return masterStep(flow)->listedIds() == (QList<qint64>{m1, m2}); }));
  EXPECT_FALSE(shown(flow, "planningMasterEmpty"));
  // Each row's accessible text is the task's title.
  EXPECT_EQ(masterStep(flow)->list()->taskModel()->index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("整理照片"));
}

TEST(PlanningFlow, YesterdayCardsForwardMarkCancelOrReturnToThePool) {
  Planner p(flowOptions());
  // Five of yesterday's tasks, one for each action tried below.
  const qint64 toToday = p.addTask(QStringLiteral("写周报"), kYesterday, TaskPriority::A, 0);
  const qint64 undone = p.addTask(QStringLiteral("跑步"), kYesterday, TaskPriority::B, 0);
  const qint64 cancelled = p.addTask(QStringLiteral("买花"), kYesterday, TaskPriority::B, 1);
  const qint64 otherDay = p.addTask(QStringLiteral("交电费"), kYesterday, TaskPriority::B, 2);
  const qint64 pooled = p.addTask(QStringLiteral("读书"), kYesterday, TaskPriority::C, 0);
  PlanningFlowPage* flow = openFlow(p);
  ASSERT_TRUE(waitUntil([&] { return yesterdayStep(flow)->cards().size() == 5; }));

  // Each case pairs a card action with the status text the store must then hold for that task.
  struct Case {
    qint64 id;
    const char* button;
    const char* status;
  } cases[] = {
      {toToday, "顺延到今天", "forwarded"},
      {undone, "未完成", "undone"},
      {cancelled, "取消", "cancelled"},
  };
  // Each action must both write the status and remove the card.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    tap(cardButton(cardFor(flow, c.id), QString::fromUtf8(c.button)));
    ASSERT_TRUE(waitUntil([&] { return p.task(c.id).status.text() == QLatin1String(c.status); }));
    EXPECT_TRUE(waitUntil([&] { return cardFor(flow, c.id) == nullptr; }));
  }
  // Only the forward lands on today; the undone and cancelled tasks stay on yesterday. Today holds
  // one task with the forwarded task's title and priority.
  const QList<Task> today = p.day(kToday);
  ASSERT_EQ(today.size(), 1);
  EXPECT_EQ(today[0].title, QStringLiteral("写周报"));
  EXPECT_EQ(today[0].priority, TaskPriority::A);

  // Another day: the picker opens on the day after today.
  tap(cardButton(cardFor(flow, otherDay), QStringLiteral("顺延到其他日期")));
  // The date picker opens as a sheet, found by the object name of its grid.
  auto* grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->month(), QDate(2024, 5, 1));
  // Resized to its size hint so cellRect returns real geometry before the click.
  grid->resize(grid->sizeHint());
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(QDate(2024, 5, 20)).center());
  ASSERT_TRUE(waitUntil([&] { return p.task(otherDay).status == TaskStatus::Forwarded; }));
  ASSERT_EQ(p.day(QDate(2024, 5, 20)).size(), 1);
  // A plain forward to a chosen day shows no bar text.
  EXPECT_TRUE(p.snackText().isEmpty());

  // The pool: back among the undated tasks, with a word.
  tap(cardButton(cardFor(flow, pooled), QStringLiteral("顺延到其他日期")));
  // The pool choice is its own widget in the same sheet.
  tap(p.waitForSheet(QStringLiteral("inkDatePickerPool")));
  // Returning to the pool clears the date but leaves the status open.
  ASSERT_TRUE(waitUntil([&] { return !p.task(pooled).date.has_value(); }));
  EXPECT_EQ(p.task(pooled).status, TaskStatus::Open);
  EXPECT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已放回待办"); }));
  // With all five cards handled, the step falls back to its empty state.
  EXPECT_TRUE(waitUntil([&] { return shown(flow, "planningYesterdayEmpty"); }));

  // A task forwarded to today shows in the ranking step.
  goToStep(flow, 3);
  // Uses the id of the task now dated today, not the forwarded original.
  EXPECT_NE(tileFor(flow, today[0].id), nullptr);
}

TEST(PlanningFlow, ThePoolTakesOnlyATaskStillOpenAndRefusedOrFailedWritesNeverEndTheProgram) {
  Planner p(flowOptions());
  const qint64 id = p.addTask(QStringLiteral("写周报"), kYesterday);
  PlanningFlowPage* flow = openFlow(p);
  ASSERT_TRUE(waitUntil([&] { return cardFor(flow, id) != nullptr; }));

  // Done elsewhere while the picker is open: the pool writes nothing and says why.
  tap(cardButton(cardFor(flow, id), QStringLiteral("顺延到其他日期")));
  QWidget* pool = p.waitForSheet(QStringLiteral("inkDatePickerPool"));
  // Completed through the store while the picker is still open; the store's change notice removes
  // the card.
  await(p.tasks().completeTask(id));
  ASSERT_TRUE(waitUntil([&] { return cardFor(flow, id) == nullptr; }));
  tap(pool);
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("只有待办状态的任务可以放回待办池"); }));
  // The refused pool leaves both the date and the status untouched.
  EXPECT_EQ(p.task(id).date, std::optional<QDate>(kYesterday));
  EXPECT_EQ(p.task(id).status, TaskStatus::Done);
  // Cleared so the next check sees only the new message.
  p.snackBars->clear();

  // Done behind the list's back (no change notice), so the card still
  // offers a forward: the store refuses it, nothing changes, and the bar
  // says why.
  await(p.tasks().reopenTask(id));
  ASSERT_TRUE(waitUntil([&] { return cardFor(flow, id) != nullptr; }));
  // Raw SQL bypasses the store's change notices, so the card still shows the task as open.
  await(p.db->run([id](kit::SqlConnection& c) {
    return c.execute(QStringLiteral("UPDATE tasks SET status = 'done' WHERE id = ?"), {id});
  }));
  // Counts every finished card action, written or refused; below it is expected to reach 1 and
  // then 2.
  QSignalSpy settled(yesterdayStep(flow), &StepYesterday::actionSettled);
  tap(cardButton(cardFor(flow, id), QStringLiteral("顺延到今天")));
  ASSERT_TRUE(waitUntil([&] { return settled.count() == 1; }));
  EXPECT_TRUE(p.day(kToday).isEmpty());
  EXPECT_EQ(p.task(id).status, TaskStatus::Done);
  EXPECT_EQ(p.snackText(), QStringLiteral("只有待办状态的任务可以顺延"));
  p.snackBars->clear();

  // A store that cannot write says why, and the card stays.
  await(p.tasks().reopenTask(id));
  // Installs triggers that make every insert and update on tasks fail with the fixture's default
  // message, the one checked for below.
  p.refuseWrites(QStringLiteral("tasks"));
  // Waited for, since the reopen's change notice arrives asynchronously.
  ASSERT_TRUE(waitUntil([&] { return cardFor(flow, id) != nullptr; }));
  tap(cardButton(cardFor(flow, id), QStringLiteral("未完成")));
  ASSERT_TRUE(waitUntil([&] { return settled.count() == 2; }));
  EXPECT_TRUE(p.snackText().startsWith(QStringLiteral("保存失败："))) << p.snackText().toStdString();
  EXPECT_TRUE(p.snackText().contains(QStringLiteral("磁盘已满")));
  // After a failed write the card stays for another try and the task stays open.
  EXPECT_NE(cardFor(flow, id), nullptr);
  EXPECT_EQ(p.task(id).status, TaskStatus::Open);
}

TEST(PlanningFlow, TickedUndatedTasksMoveToTodayInTickOrderAndLeaveTheList) {
  Planner p(flowOptions());
  // Priority C with sort order 4, checked below to survive the dating unchanged.
  const qint64 first = p.addTask(QStringLiteral("整理照片"), std::nullopt, TaskPriority::C, 4);
  const qint64 untouched = p.addTask(QStringLiteral("学吉他"), std::nullopt);
  // Ticked first although listed last, so a write order that matched list order would fail the log
  // check.
  const qint64 last = p.addTask(QStringLiteral("修自行车"), std::nullopt, TaskPriority::A, 7);
  // The log is set up before the flow opens, so every dating write is recorded.
  logDating(p);
  PlanningFlowPage* flow = openFlow(p);
  goToStep(flow, 2);

  tick(flow, last);
  tick(flow, untouched);
  tick(flow, first);
  tick(flow, untouched);  // ticked and unticked again: not taken
  // The ticks are kept in tick order, and a task ticked twice is dropped.
  EXPECT_EQ(flow->selectedMasterTasks(), (QList<qint64>{last, first}));
  auto* model = masterStep(flow)->list()->taskModel();
  EXPECT_EQ(model->index(model->rowOf(last)).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(model->index(model->rowOf(untouched)).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(datingLog(p).isEmpty()) << "nothing is written before 下一步";

  next(flow);
  ASSERT_EQ(flow->stepIndex(), 3);
  // The writes happen on Next, in tick order.
  EXPECT_EQ(datingLog(p), (QList<qint64>{last, first}));
  for (const qint64 id : {first, last}) EXPECT_EQ(p.task(id).date, std::optional<QDate>(kToday));
  // Dating changes only the date; priority and sort order stay as they were.
  EXPECT_EQ(p.task(first).priority, TaskPriority::C);
  EXPECT_EQ(p.task(first).sortOrder, 4);
  EXPECT_EQ(p.task(last).sortOrder, 7);
  EXPECT_FALSE(p.task(untouched).date.has_value());
  EXPECT_NE(tileFor(flow, first), nullptr);

  // Back on the list: neither is there, and nothing is ticked.
  press(flow, QStringLiteral("planningBack"));
  // The list reloads without the two dated tasks.
  ASSERT_TRUE(waitUntil([&] { return masterStep(flow)->listedIds() == QList<qint64>{untouched}; }));
  EXPECT_TRUE(flow->selectedMasterTasks().isEmpty());
  // Both the flow's tick list and the view's own selection are empty.
  EXPECT_TRUE(masterStep(flow)->list()->selectionModel()->selectedIndexes().isEmpty());

  // Keyboard: Space and Enter tick the current row as a click does.
  MasterTaskList* list = masterStep(flow)->list();
  list->setFocus();
  // Home moves the current row to the first, the only one left.
  QTest::keyClick(list, Qt::Key_Home);  // moving ticks nothing
  EXPECT_TRUE(flow->selectedMasterTasks().isEmpty());
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(flow->selectedMasterTasks(), QList<qint64>{untouched});
  // Return toggles the same row back off.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(flow->selectedMasterTasks().isEmpty());
}

TEST(PlanningFlow, AFailedDatingKeepsTheStepAndTheTicksNotYetWritten) {
  Planner p(flowOptions());
  const qint64 id = p.addTask(QStringLiteral("整理照片"), std::nullopt);
  PlanningFlowPage* flow = openFlow(p);
  goToStep(flow, 2);
  tick(flow, id);
  // Writes are refused after the tick but before Next, so the dating write itself fails.
  p.refuseWrites(QStringLiteral("tasks"));
  next(flow);
  // The step stays where it was, keeping its ticks for another try.
  EXPECT_EQ(flow->stepIndex(), 2);
  EXPECT_EQ(flow->selectedMasterTasks(), QList<qint64>{id});
  EXPECT_TRUE(p.snackText().startsWith(QStringLiteral("保存失败："))) << p.snackText().toStdString();
  EXPECT_TRUE(p.snackText().contains(QStringLiteral("磁盘已满")));
  EXPECT_FALSE(p.task(id).date.has_value());
}

TEST(PlanningFlow, APressWhileTheStepsWritesRunOrThePageSlidesIsIgnored) {
  Planner p(flowOptions());
  const qint64 a = p.addTask(QStringLiteral("整理照片"), std::nullopt);
  const qint64 b = p.addTask(QStringLiteral("学吉他"), std::nullopt);
  logDating(p);
  PlanningFlowPage* flow = openFlow(p);

  // Step 0 writes nothing: a double tap moves one page, not two.
  QSignalSpy settled(flow, &PlanningFlowPage::nextSettled);
  // Three taps without waiting: only the first counts while the page slides, so the flow reaches
  // step 1, not step 2, and Back does nothing.
  tap(button(flow, "planningNext"));
  tap(button(flow, "planningNext"));
  tap(button(flow, "planningBack"));
  // The index changes at the tap, before the slide ends.
  EXPECT_EQ(flow->stepIndex(), 1);
  ASSERT_TRUE(waitUntil([&] { return !flow->isChangingPage(); }));
  next(flow);

  // Step 2: the second tap lands while the ticks are written.
  tick(flow, a);
  tick(flow, b);
  settled.clear();
  // On step 2 the first tap starts the dating writes, and the flow reports busy at once.
  tap(button(flow, "planningNext"));
  EXPECT_TRUE(flow->isBusy());
  tap(button(flow, "planningNext"));
  tap(button(flow, "planningBack"));
  tick(flow, a);  // no untick behind the writer's back
  // Exactly one settle for the three taps.
  ASSERT_TRUE(waitUntil([&] { return settled.count() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !flow->isChangingPage(); }));
  EXPECT_EQ(flow->stepIndex(), 3);
  // Each ticked task is dated once, in tick order; the late tick on a did not drop it.
  EXPECT_EQ(datingLog(p), (QList<qint64>{a, b}));

  // Step 3: "完成计划" twice reaches the summary once.
  settled.clear();
  // The second tap on the last step must not run the finish twice.
  tap(button(flow, "planningNext"));
  tap(button(flow, "planningNext"));
  ASSERT_TRUE(waitUntil([&] { return settled.count() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !flow->isChangingPage(); }));
  EXPECT_EQ(flow->stepIndex(), 4);
  // Finishing the ranking records today's key in lastPlannedDate.
  EXPECT_EQ(p.prefs->getString("lastPlannedDate"), std::optional<QString>("2024-05-08"));
}

TEST(PlanningFlow, FinishingTheRankingRecordsTodaySkippingWritesNothing) {
  // "跳过" from every working step leaves the invitation on the daily page.
  for (int at = 0; at < 4; ++at) {
    SCOPED_TRACE(at);
    // A recorded day before today makes the daily page show its planning invitation again.
    Planner p(flowOptions({{"lastPlannedDate", "2024-05-07"}, {"guideSeen", true}}));
    PlanningFlowPage* flow = openFlow(p);
    goToStep(flow, at);
    tap(button(flow, "planningSkip"));
    // Skip pops back to the daily page below the flow.
    EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/daily"));
    // The recorded day is left as seeded.
    EXPECT_EQ(p.prefs->getString("lastPlannedDate"), std::optional<QString>("2024-05-07"));
    EXPECT_TRUE(waitUntil([&] { return shown(p.router->currentPage(), "dailyPlanningBanner"); }));
  }

  // Reached directly (nothing below), "跳过" goes to the daily page.
  {
    // With /planning as the first location there is no daily page below, so skip has to put one in
    // its place.
    Options o = flowOptions();
    o.initialLocation = QStringLiteral("/planning");
    Planner p(o);
    auto* flow = qobject_cast<PlanningFlowPage*>(p.router->currentPage());
    ASSERT_NE(flow, nullptr);
    tap(button(flow, "planningSkip"));
    EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/daily"));
  }

  // With no recorded day the daily page shows its banner.
  Planner p(flowOptions({{"guideSeen", true}}));
  // Two rocks (B and C) and one plain A task are open; the done A rock must not be counted, giving
  // 2 rocks and 1 A task in the summary.
  p.addTask(QStringLiteral("石头一"), kToday, TaskPriority::B, 0, kWeek);
  p.addTask(QStringLiteral("石头二"), kToday, TaskPriority::C, 0, kWeek);
  p.addTask(QStringLiteral("急事"), kToday, TaskPriority::A, 0);
  const qint64 doneA = p.addTask(QStringLiteral("已做完"), kToday, TaskPriority::A, 1, kWeek);
  await(p.tasks().completeTask(doneA));
  // No initial location is set, so the daily page is the first page.
  auto* daily = qobject_cast<DailyPage*>(p.router->currentPage());
  ASSERT_NE(daily, nullptr);
  ASSERT_TRUE(waitUntil([&] { return shown(daily, "dailyPlanningBanner"); }));
  // The banner opens the flow on top of the daily page.
  tap(child(daily, "dailyPlanningBanner"));
  PlanningFlowPage* flow = qobject_cast<PlanningFlowPage*>(p.router->currentPage());
  ASSERT_NE(flow, nullptr);
  goToStep(flow, 3);
  EXPECT_FALSE(p.prefs->containsKey("lastPlannedDate")) << "nothing before 完成计划";
  next(flow);
  EXPECT_EQ(p.prefs->getString("lastPlannedDate"), std::optional<QString>("2024-05-08"));
  EXPECT_TRUE(waitUntil([&] {
    return text(flow, "planningSummary") == QStringLiteral("今天 2 块大石头、1 件 A 级任务——先搬石头，再处理急事");
  }));
  // The banner hides on the daily page below as soon as the day is recorded.
  EXPECT_FALSE(shown(daily, "dailyPlanningBanner"));
  tap(button(flow, "planningFinish"));
  EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/daily"));
  // Finishing pops the flow, leaving the daily page as the root with nothing above it.
  EXPECT_EQ(p.router->rootDepth(), 0);
}

TEST(PlanningFlow, ALetterChangesOnlyThePrioritySoTheTaskKeepsItsSortOrder) {
  Planner p(flowOptions());
  // A tasks with sort orders 0 and 2 around the B task's 1, so after the change it must land
  // between them.
  const qint64 a0 = p.addTask(QStringLiteral("甲"), kToday, TaskPriority::A, 0);
  const qint64 a2 = p.addTask(QStringLiteral("丙"), kToday, TaskPriority::A, 2);
  const qint64 b1 = p.addTask(QStringLiteral("乙"), kToday, TaskPriority::B, 1, kWeek, p.addGoal(QStringLiteral("健身")));
  const qint64 gone = p.addTask(QStringLiteral("不做了"), kToday, TaskPriority::C, 0);
  // Cancelled but still listed on the ranking step, drawn with its title struck.
  await(p.tasks().cancelTask(gone));
  PlanningFlowPage* flow = openFlow(p);
  goToStep(flow, 3);
  PrioritizeTile* tile = tileFor(flow, b1);
  ASSERT_NE(tile, nullptr);
  // The label is the letter plus the rank within that letter; b1 is the only B task, so it reads
  // B1.
  EXPECT_EQ(tile->rankLabel(), QStringLiteral("B1"));
  EXPECT_TRUE(tile->letter(TaskPriority::B)->isChecked());
  EXPECT_TRUE(shown(tile->findChild<RockSeal*>()));
  EXPECT_TRUE(shown(tile->findChild<GoalFlag*>()));
  // Without a rock week the seal exists but is hidden.
  EXPECT_FALSE(tileFor(flow, a0)->findChild<RockSeal*>()->isVisibleTo(tileFor(flow, a0)));
  EXPECT_TRUE(tileFor(flow, gone)->titleStruck());
  EXPECT_FALSE(tileFor(flow, a0)->titleStruck());
  // Struck is not heard: the row says the status after its name.
  auto heard = [](QWidget* row) { return QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name); };
  // The accessible name reads the rank label, the title, then the status word.
  EXPECT_EQ(heard(tileFor(flow, gone)), QStringLiteral("C1 不做了，已取消"));
  EXPECT_EQ(heard(tileFor(flow, a0)), QStringLiteral("A1 甲，待办"));

  // Counts priority writes, so a write that changes nothing can be told apart.
  QSignalSpy settled(rankingStep(flow), &StepPrioritize::prioritySettled);
  tap(tile->letter(TaskPriority::A));
  ASSERT_TRUE(waitUntil([&] { return settled.count() == 1; }));
  const Task moved = p.task(b1);
  EXPECT_EQ(moved.priority, TaskPriority::A);
  // Only the priority is written; the sort order stays 1.
  EXPECT_EQ(moved.sortOrder, 1);
  EXPECT_EQ(moved.rockWeek, std::optional<QString>(kWeek));
  // Between the A tasks, by its old sort order; the same row, moved.
  ASSERT_TRUE(waitUntil([&] { return tileFor(flow, b1)->rankLabel() == QStringLiteral("A2"); }));
  // The same tile widget is kept and moved, not rebuilt.
  EXPECT_EQ(tileFor(flow, b1), tile);
  EXPECT_TRUE(tile->letter(TaskPriority::A)->isChecked());
  EXPECT_FALSE(tile->letter(TaskPriority::B)->isChecked());
  EXPECT_EQ(tileFor(flow, a2)->rankLabel(), QStringLiteral("A3"));

  // The same letter writes nothing; the quick-add bar adds to today.
  tap(tile->letter(TaskPriority::A));
  // The settle lets any write finish before the count is checked again.
  p.settle();
  EXPECT_EQ(settled.count(), 1);
  AddTaskBar* bar = rankingStep(flow)->addTaskBar();
  // The quick-add bar dates new tasks today with priority B.
  EXPECT_EQ(bar->date(), kToday);
  EXPECT_EQ(bar->priority(), TaskPriority::B);
}

TEST(PlanningFlowSummary, TheFirstSentenceWhoseConditionHolds) {
  // Counts are given as rocks, A tasks and goal tasks, in that order.
  struct Case {
    SummaryCounts counts;
    const char* line;
  } cases[] = {
      {{2, 1, 0}, "今天 2 块大石头、1 件 A 级任务——先搬石头，再处理急事"},
      {{1, 0, 3}, "今天 1 块大石头，先把它们搬了"},
      {{0, 2, 3}, "今天 3 件事服务于你的目标，别让急事把它们挤掉"},
      {{0, 12, 0}, "今天有 12 件 A 级任务，先做最要紧的那件"},
      {{0, 0, 0}, "今天没有 A 级任务，轻装上阵"},
  };
  for (const Case& c : cases) EXPECT_EQ(summaryLine(c.counts), QString::fromUtf8(c.line)) << c.line;

  // Only open tasks count; a rock with a goal counts as a rock alone.
  auto make = [](TaskStatus s, TaskPriority p, bool rock, bool goal) {
    Task t;
    t.status = s;
    t.priority = p;
    if (rock) t.rockWeek = QStringLiteral("2024-05-06");
    if (goal) t.goalId = 1;
    return t;
  };
  QList<Task> tasks;
  // Four tasks with every mark set but not open; none of them may be counted.
  for (const TaskStatus s : {TaskStatus::Done, TaskStatus::Forwarded, TaskStatus::Cancelled, TaskStatus::Undone})
    tasks << make(s, TaskPriority::A, true, true);
  // The open A rock with a goal adds one rock and one A task but no goal task; the open B task
  // with a goal adds the one goal task; the plain open A task brings A tasks to 2.
  tasks << make(TaskStatus::Open, TaskPriority::A, true, true) << make(TaskStatus::Open, TaskPriority::B, false, true)
        << make(TaskStatus::Open, TaskPriority::A, false, false);
  const SummaryCounts counts = countOpenTasks(tasks);
  EXPECT_EQ(counts.rocks, 1);
  EXPECT_EQ(counts.aTasks, 2);
  EXPECT_EQ(counts.goalTasks, 1);
}

// Not a check: renders every step for a look beside its description.
TEST(Screenshots, MorningPlanningSteps) {
  // Applies the app's theme, so the images look as the app does.
  theme::applyInkTheme(*qApp);
  const QString folder = QStringLiteral(TAVRIN_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  Planner p(flowOptions({{"guideSeen", true}}));
  // A fixed window size keeps every image the same size.
  p.window->resize(720, 820);
  const qint64 goal = p.addGoal(QStringLiteral("跑完半程马拉松"), GoalType::Long);
  p.addTask(QStringLiteral("写完季度报告的数据分析部分"), kYesterday, TaskPriority::A, 0);
  p.addTask(QStringLiteral("给王老师回电话"), kYesterday, TaskPriority::B, 0);
  await(p.container->read(weekRepoProvider).upsertPlan(QDate(2024, 5, 6),
                                                          QStringLiteral("- 完成季度报告\n- 每天运动半小时\n- 周六带孩子去博物馆")));
  const qint64 photo = p.addTask(QStringLiteral("整理去年的旅行照片"), std::nullopt);
  p.addTask(QStringLiteral("学吉他：第一课"), std::nullopt);
  p.addTask(QStringLiteral("研究新的记账方法"), std::nullopt);
  p.addTask(QStringLiteral("长跑十公里"), kToday, TaskPriority::A, 0, kWeek, goal);
  p.addTask(QStringLiteral("准备周会材料"), kToday, TaskPriority::A, 1);
  p.addTask(QStringLiteral("买菜"), kToday, TaskPriority::B, 0);
  const qint64 cancelled = p.addTask(QStringLiteral("洗车"), kToday, TaskPriority::C, 0);
  await(p.tasks().cancelTask(cancelled));
  PlanningFlowPage* flow = openFlow(p);
  auto grab = [&](const QString& name) {
    EXPECT_TRUE(testing_support::settle());
    p.window->grab().save(folder + "/" + name + ".png");
  };
  // Waits without asserting; this run only records images.
  waitUntil([&] { return yesterdayStep(flow)->cards().size() == 2; });
  grab(QStringLiteral("step1_yesterday"));
  tap(cardButton(yesterdayStep(flow)->cards()[0], QStringLiteral("顺延到其他日期")));
  p.waitForSheet(QStringLiteral("inkDatePickerGrid"));
  grab(QStringLiteral("step1_forward_picker"));
  // The sheet is closed and waited out before moving on, so it is absent from the next image.
  p.sheet()->dismiss();
  p.waitSheetClosed();
  next(flow);
  grab(QStringLiteral("step2_week"));
  next(flow);
  // Ticked so that step 4 shows this task among today's.
  tick(flow, photo);
  grab(QStringLiteral("step3_master"));
  next(flow);
  waitUntil([&] { return tileFor(flow, photo) != nullptr; });
  grab(QStringLiteral("step4_prioritize"));
  next(flow);
  waitUntil([&] { return !text(flow, "planningSummary").isEmpty(); });
  grab(QStringLiteral("step5_done"));

  // A second planner with no data, for the empty first step.
  Planner empty(flowOptions({{"guideSeen", true}}));
  empty.window->resize(720, 820);
  PlanningFlowPage* bare = openFlow(empty);
  waitUntil([&] { return shown(bare, "planningYesterdayEmpty"); });
  EXPECT_TRUE(testing_support::settle());
  empty.window->grab().save(folder + "/step1_yesterday_empty.png");
}
