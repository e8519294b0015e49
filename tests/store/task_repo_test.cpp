// TaskRepo: lists, forwarding, the edit-sheet save, status changes, search.
#include "data/repos/task_repo.h"
#include "kit/core/clock.h"
#include "store_fixture.h"

using namespace store_test;

namespace {

class TaskRepoTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    repo = std::make_unique<TaskRepo>(db);
  }
  // Awaits addTask and returns the new id. Fields left out of `options` take the repo's defaults;
  // the tests add tasks with no priority and expect them to rank between A and C, as B.
  qint64 add(const QString& title, AddTaskOptions options = {}) { return await(repo->addTask(title, options)); }
  // Awaits getTask, which fails for an unknown id and still returns soft-deleted rows, as the last
  // test shows.
  Task get(qint64 id) { return await(repo->getTask(id)); }
  // Keeps list order, so one comparison checks both membership and ranking.
  static QStringList titles(const QList<Task>& tasks) {
    QStringList out;
    for (const Task& t : tasks) out << t.title;
    return out;
  }

  std::unique_ptr<TaskRepo> repo;
  // `monday`, `wednesday` and `sunday` all fall in one week, with `sunday` its last day, so
  // `sunday.addDays(1)` starts the next week. `week` is that week's key, the string form of
  // `monday`.
  const QDate monday{2025, 3, 10};
  const QDate wednesday{2025, 3, 12};
  const QDate sunday{2025, 3, 16};
  const QString week{"2025-03-10"};
};

}  // namespace

// The daily list holds every status except soft-deleted rows. It ranks by priority, then by sort
// order within a priority, and emits again after each write.
TEST_F(TaskRepoTest, DailyListKeepsEveryStatusRanksAndReEmitsAfterWrites) {
  const qint64 c0 = add("C0", {.date = wednesday, .priority = TaskPriority::C});
  const qint64 a1 = add("A1", {.date = wednesday, .priority = TaskPriority::A, .sortOrder = 1});
  add("B0", {.date = wednesday});
  const qint64 a0 = add("A0", {.date = wednesday, .priority = TaskPriority::A});
  add("other day", {.date = sunday});
  const qint64 gone = add("deleted", {.date = wednesday});
  await(repo->softDeleteTask(gone));
  await(repo->cancelTask(c0));
  // The copy lands on `sunday`, so only the source, now Forwarded, stays in Wednesday's list.
  const qint64 copy = await(repo->forwardTask(a1, sunday));
  ASSERT_GT(copy, 0);
  // A future is finished on the worker before its notices are delivered
  // here; let them land so they cannot pose as the re-emission below.
  settle();

  // Follow subscribes to the watch; waitFor(n) blocks until the n-th emission arrives.
  Follow<QList<Task>> follow(repo->watchDailyTasks(wednesday));
  const QList<Task> first = follow.waitFor(1);
  // A0 (sort order 0) comes before A1 (1), then B0, then C0. The deleted row and the other day's
  // task are absent.
  EXPECT_EQ(titles(first), QStringList({"A0", "A1", "B0", "C0"}));
  EXPECT_EQ(first.at(1).status, TaskStatus::Forwarded);
  EXPECT_EQ(first.at(3).status, TaskStatus::Cancelled);

  // The completion is a write, so the watch emits a second time. A0 keeps its place at the top,
  // now Done.
  await(repo->completeTask(a0));
  const QList<Task> second = follow.waitFor(2);
  EXPECT_EQ(second.first().status, TaskStatus::Done);
  EXPECT_TRUE(second.first().completedAt.has_value());
  // The one-shot query and the latest watched emission must agree.
  EXPECT_EQ(await(repo->dailyTasks(wednesday)), second);
}

// The range is inclusive at both ends and a reversed range is empty. The master list is undated
// tasks that are still open, so the completed undated task is left out.
TEST_F(TaskRepoTest, RangeMasterGoalAndRockLists) {
  add("wed", {.date = wednesday, .priority = TaskPriority::C});
  add("mon", {.date = monday});
  add("undated open");
  const qint64 undatedDone = add("undated done");
  await(repo->completeTask(undatedDone));

  Follow<QList<Task>> sameDay(repo->watchTasksBetween(wednesday, wednesday));
  EXPECT_EQ(titles(sameDay.waitFor(1)), QStringList({"wed"}));
  Follow<QList<Task>> span(repo->watchTasksBetween(monday, sunday));
  EXPECT_EQ(titles(span.waitFor(1)), QStringList({"mon", "wed"}));
  Follow<QList<Task>> backwards(repo->watchTasksBetween(sunday, monday));
  EXPECT_TRUE(backwards.waitFor(1).isEmpty());
  Follow<QList<Task>> master(repo->watchMasterTasks());
  EXPECT_EQ(titles(master.waitFor(1)), QStringList({"undated open"}));

  // The newest 20 of a goal, whatever their status or date.
  exec("INSERT INTO goals (uuid, updated_at, title) VALUES ('g', 1, 'goal')");
  // created_at rises with i, so g24 is the newest. The goal list keeps the newest 20, g24 down to
  // g5, and drops g0 to g4.
  for (int i = 0; i < 25; ++i) {
    const qint64 id = add(QStringLiteral("g%1").arg(i), {.goalId = 1});
    exec("UPDATE tasks SET created_at = ? WHERE id = ?", {1'700'000'000 + i, id});
  }
  Follow<QList<Task>> goal(repo->watchTasksForGoal(1));
  const QList<Task> forGoal = goal.waitFor(1);
  ASSERT_EQ(forGoal.size(), 20);
  EXPECT_EQ(forGoal.first().title, "g24");
  EXPECT_EQ(forGoal.last().title, "g5");

  // Rocks: any day of the week finds them; an undated rock sorts first.
  add("rock dated", {.date = wednesday, .rockWeek = week});
  add("rock undated", {.rockWeek = week});
  EXPECT_EQ(titles(await(repo->rocksForWeek(wednesday))), QStringList({"rock undated", "rock dated"}));
  EXPECT_EQ(await(repo->rocksForWeek(sunday)), await(repo->rocksForWeek(wednesday)));
  EXPECT_TRUE(await(repo->rocksForWeek(sunday.addDays(1))).isEmpty());
}

// The future completes with an error rather than a default Task. The error is a StateError
// carrying the not-found message.
TEST_F(TaskRepoTest, GetTaskOfAnUnknownIdFails) {
  auto missing = repo->getTask(404);
  ASSERT_TRUE(testing_support::waitFor(missing));
  auto result = kit::collect(missing);
  ASSERT_FALSE(result.ok());
  ASSERT_NE(result.error().as<kit::StateError>(), nullptr);
  EXPECT_EQ(result.error().message, QStringLiteral("记录不存在"));
}

// Each case adds its own source task, so the cases cannot see each other's rows. The source keeps
// its date and rock week. The copy is a new Open task with a new uuid and the same priority and
// sort order.
TEST_F(TaskRepoTest, ForwardingCopiesAnOpenTaskAndKeepsTheRockOnlyWithinItsWeek) {
  struct Case {
    const char* name;
    QDate from;
    QDate to;
    std::optional<QString> copyRock;
  };
  const std::vector<Case> cases = {
      {"same week keeps the rock", monday, sunday, week},
      {"another week drops it", wednesday, sunday.addDays(1), std::nullopt},
      {"its own day is allowed", wednesday, wednesday, week},
  };
  for (const Case& c : cases) {
    const qint64 source = add(c.name, {.date = c.from, .goalId = std::nullopt, .priority = TaskPriority::A, .rockWeek = week, .sortOrder = 7});
    const qint64 copyId = await(repo->forwardTask(source, c.to));
    const Task before = get(source), copy = get(copyId);
    EXPECT_EQ(before.status, TaskStatus::Forwarded) << c.name;
    EXPECT_EQ(before.forwardedToTaskId, copyId) << c.name;
    EXPECT_EQ(before.rockWeek, week) << c.name;
    EXPECT_EQ(before.date, c.from) << c.name;
    EXPECT_EQ(copy.date, c.to) << c.name;
    EXPECT_EQ(copy.status, TaskStatus::Open) << c.name;
    EXPECT_EQ(copy.rockWeek, c.copyRock) << c.name;
    EXPECT_EQ(copy.sortOrder, 7) << c.name;
    EXPECT_EQ(copy.priority, TaskPriority::A) << c.name;
    EXPECT_NE(copy.uuid, before.uuid) << c.name;
    EXPECT_FALSE(copy.completedAt.has_value()) << c.name;
  }
}

// A completed task cannot be forwarded. The failure must leave the row, the row count and the
// table-update notices untouched.
TEST_F(TaskRepoTest, ForwardingATaskThatIsNotOpenIsRefusedAndWritesNothing) {
  const qint64 done = add("done", {.date = wednesday});
  await(repo->completeTask(done));
  const Task before = get(done);
  const qint64 count = scalar("SELECT COUNT(*) FROM tasks");
  int notices = 0;
  // Every table-update notice raised while `listening` is held is counted, whichever tables it
  // names.
  auto listening = db->listenTableUpdates([&](const QSet<QString>&) { ++notices; });

  auto refused = repo->forwardTask(done, sunday);
  ASSERT_TRUE(testing_support::waitFor(refused));
  auto result = kit::collect(refused);
  ASSERT_FALSE(result.ok());
  ASSERT_NE(result.error().as<kit::StateError>(), nullptr);
  EXPECT_EQ(result.error().message, QStringLiteral("只有待办状态的任务可以顺延"));
  // Lets any notice already posted by the worker arrive, so a stray write would show in `notices`.
  settle();
  EXPECT_EQ(get(done), before);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), count);
  EXPECT_EQ(notices, 0);
}

// The sort order changes only when the priority/date group changes. The new value is the highest
// live sort order in the target group plus one, or 0 when that group is empty.
TEST_F(TaskRepoTest, EditSheetSaveMovesToTheEndOfANewGroupOnly) {
  add("A0", {.date = wednesday, .priority = TaskPriority::A, .sortOrder = 0});
  add("A2", {.date = wednesday, .priority = TaskPriority::A, .sortOrder = 2});
  const qint64 deletedA = add("A9 deleted", {.date = wednesday, .priority = TaskPriority::A, .sortOrder = 9});
  await(repo->softDeleteTask(deletedA));
  const qint64 task = add("B", {.date = wednesday, .sortOrder = 5});

  // Title only, or the same priority and date: the sort order stays.
  await(repo->updateTaskDetails(task, "B renamed", TaskPriority::B));
  EXPECT_EQ(get(task).sortOrder, 5);
  await(repo->updateTaskDetails(task, "B renamed", TaskPriority::B, kit::present(wednesday)));
  EXPECT_EQ(get(task).sortOrder, 5);

  // B to A: after the live A tasks (0 and 2), the deleted one not counted.
  await(repo->updateTaskDetails(task, "now A", TaskPriority::A));
  // The live A tasks have 0 and 2, so the result is 2 + 1 = 3. The deleted A9 at 9 is ignored.
  EXPECT_EQ(get(task).sortOrder, 3);
  EXPECT_EQ(get(task).title, "now A");

  // To C where there is none: 0.
  await(repo->updateTaskDetails(task, "now C", TaskPriority::C));
  EXPECT_EQ(get(task).sortOrder, 0);
}

// When the rock week is not given, it is recomputed from the saved date. An explicit rock week
// overrides that.
TEST_F(TaskRepoTest, EditSheetSaveLetsTheRockWeekFollowANewDate) {
  add("undated C", {.priority = TaskPriority::C, .sortOrder = 4});
  const qint64 rock = add("rock", {.date = wednesday, .priority = TaskPriority::C, .rockWeek = week});

  // Date cleared, rock week not given: the rock week goes with the date.
  await(repo->updateTaskDetails(rock, "rock", TaskPriority::C, kit::Value<QDate>::null()));
  Task t = get(rock);
  EXPECT_EQ(t.date, std::nullopt);
  EXPECT_EQ(t.rockWeek, std::nullopt);
  // Clearing the date moves the task to the undated C group, whose only member has 4, so the task
  // gets 5.
  EXPECT_EQ(t.sortOrder, 5);

  // A rock given explicitly wins; goal absent stays, present NULL clears.
  exec("INSERT INTO goals (uuid, updated_at, title) VALUES ('g', 1, 'goal')");
  await(repo->updateTask(rock, {.goalId = kit::present(qint64(1))}));
  // The date moves into the next week, but the rock week is given explicitly as the earlier week's
  // key, and that value is kept. The empty `{}` leaves the goal absent, so goal 1 stays.
  await(repo->updateTaskDetails(rock, "rock", TaskPriority::C, kit::present(sunday.addDays(1)), {},
                                kit::present(QStringLiteral("2025-03-10"))));
  t = get(rock);
  EXPECT_EQ(t.date, sunday.addDays(1));
  EXPECT_EQ(t.rockWeek, "2025-03-10");
  EXPECT_EQ(t.goalId, 1);

  // Rock week absent, date moved: the week key follows the new date.
  await(repo->updateTaskDetails(rock, "rock", TaskPriority::C, kit::present(wednesday), kit::Value<qint64>::null()));
  t = get(rock);
  EXPECT_EQ(t.rockWeek, week);
  EXPECT_EQ(t.goalId, std::nullopt);
}

// The fake clock fixes wall time in milliseconds. updatedAt stores that value, while completedAt
// stores whole seconds: 1'800'000'005'000 ms becomes 1'800'000'005 s.
TEST_F(TaskRepoTest, StatusChangesAndStamps) {
  kit::ScopedFakeClock clock(1'800'000'000'000);
  const qint64 id = add("t", {.date = wednesday, .rockWeek = week});
  EXPECT_EQ(get(id).updatedAt, 1'800'000'000'000);

  clock->setWallMs(1'800'000'005'000);
  EXPECT_EQ(await(repo->updateTask(id)), 1);  // nothing named: still stamped, so sync sends it again
  EXPECT_EQ(get(id).updatedAt, 1'800'000'005'000);
  // The return value is the count of rows touched, so an unknown id gives 0.
  EXPECT_EQ(await(repo->updateTask(999)), 0);

  await(repo->completeTask(id));
  EXPECT_EQ(get(id).completedAt, QDateTime::fromSecsSinceEpoch(1'800'000'005));
  await(repo->markUndone(id));
  EXPECT_EQ(get(id).status, TaskStatus::Undone);
  EXPECT_EQ(get(id).completedAt, std::nullopt);

  // Reopening after Undone makes the task open again, so it can be forwarded. The second reopen
  // clears forwardedToTaskId but leaves the copy in place.
  await(repo->reopenTask(id));
  const qint64 copy = await(repo->forwardTask(id, sunday));
  await(repo->reopenTask(id));
  EXPECT_EQ(get(id).status, TaskStatus::Open);
  EXPECT_EQ(get(id).forwardedToTaskId, std::nullopt);
  EXPECT_EQ(get(copy).status, TaskStatus::Open);  // the copy remains

  // Returning to master clears both the date and the rock week.
  await(repo->returnToMaster(id));
  const Task returned = get(id);
  EXPECT_EQ(returned.date, std::nullopt);
  EXPECT_EQ(returned.rockWeek, std::nullopt);
  EXPECT_EQ(returned.status, TaskStatus::Open);

  await(repo->softDeleteTask(id));
  EXPECT_EQ(get(id).syncDeleted, 1);  // getTask sees deleted rows
  await(repo->restoreTask(id));
  EXPECT_EQ(get(id).syncDeleted, 0);
}
