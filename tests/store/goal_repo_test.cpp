// GoalRepo: values, active goals, grouping, deletes that detach.
#include "data/repos/goal_repo.h"
#include "data/repos/task_repo.h"
#include "store_fixture.h"

using namespace store_test;

namespace {

// Adds a GoalRepo over the fixture's database, built again for each test.
class GoalRepoTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    goals = std::make_unique<GoalRepo>(db);
  }
  // Adds a value with an empty statement and returns its id.
  qint64 value(const QString& name, qint64 rank) { return await(goals->addValue(name, rank, "")); }
  qint64 goal(const QString& title, qint64 valueId) { return await(goals->addGoal(title, GoalType::Mid, valueId)); }
  // Renders groups as "value:title,title", with "-" for a group that has no value, for example
  // {"first:g2", "second:g1,g3", "-:stray"}.
  QStringList shape(const QList<GoalGroup>& groups) {
    QStringList out;
    for (const GoalGroup& g : groups) {
      QStringList titles;
      for (const Goal& goal : g.goals) titles << goal.title;
      out << (g.value ? g.value->name : QStringLiteral("-")) + ":" + titles.join(',');
    }
    return out;
  }
  std::unique_ptr<GoalRepo> goals;
};

}  // namespace

TEST_F(GoalRepoTest, GroupsActiveGoalsUnderLiveValuesInRankOrder) {
  EXPECT_TRUE(await(goals->groupedActiveGoals()).isEmpty());
  // Inserted out of rank order, so the grouping has to sort by rank rather than by insertion
  // order.
  const qint64 second = value("second", 2);
  const qint64 first = value("first", 1);
  const qint64 third = value("third", 3);
  const qint64 g1 = goal("g1", second);
  EXPECT_EQ(shape(await(goals->groupedActiveGoals())), QStringList({"second:g1"}));

  goal("g2", first);
  goal("g3", second);
  const qint64 archived = goal("archived", third);
  await(goals->updateGoal(archived, {.archived = true}));
  const qint64 deletedGoal = goal("deleted", third);
  await(goals->deleteGoal(deletedGoal));
  // A goal pointing at a value deleted elsewhere without detaching (sync can bring that).
  const qint64 dead = value("dead", 0);
  goal("stray", dead);
  exec("UPDATE governing_values SET sync_deleted = 1 WHERE id = ?", {dead});

  // The "third" group is absent because its only goals are archived or deleted. The stray goal,
  // whose value is deleted, goes into the value-less group, which comes last.
  EXPECT_EQ(shape(await(goals->groupedActiveGoals())), QStringList({"first:g2", "second:g1,g3", "-:stray"}));
  // The flat watched list holds the same four active goals, ungrouped.
  Follow<QList<Goal>> active(goals->watchActiveGoals());
  QStringList ids;
  for (const Goal& g : active.waitFor(1)) ids << g.title;
  EXPECT_EQ(ids, QStringList({"g1", "g2", "g3", "stray"}));
  Q_UNUSED(g1);
}

TEST_F(GoalRepoTest, DeletingAValueDetachesItsLiveGoalsWithOneStamp) {
  const qint64 v = value("v", 0);
  const qint64 live = goal("live", v);
  const qint64 gone = goal("gone", v);
  // This goal is marked deleted directly, bypassing the repo, so that deleteValue finds one
  // deleted goal and one live goal.
  exec("UPDATE goals SET sync_deleted = 1 WHERE id = ?", {gone});
  await(goals->deleteValue(v));

  const auto valueRow = select("SELECT * FROM governing_values WHERE id = ?", {v}).first();
  const Goal detached = Goal::fromRow(select("SELECT * FROM goals WHERE id = ?", {live}).first());
  const Goal kept = Goal::fromRow(select("SELECT * FROM goals WHERE id = ?", {gone}).first());
  EXPECT_EQ(valueRow.integer("sync_deleted"), 1);
  EXPECT_EQ(detached.valueId, std::nullopt);
  // The detached goal's updated_at equals the value's, so the delete and the detach share one
  // timestamp.
  EXPECT_EQ(detached.updatedAt, valueRow.integer("updated_at"));
  EXPECT_EQ(kept.valueId, v);  // deleted goals keep their link
  EXPECT_EQ(shape(await(goals->groupedActiveGoals())), QStringList({"-:live"}));
  // allValues leaves out deleted values.
  EXPECT_TRUE(await(goals->allValues()).isEmpty());
}

TEST_F(GoalRepoTest, DeletingAGoalDetachesItsTasksAndRestoreDoesNotReattach) {
  TaskRepo tasks(db);
  const qint64 g = goal("g", value("v", 0));
  const qint64 t = await(tasks.addTask("t", {.goalId = g}));
  Follow<std::optional<Goal>> watched(goals->watchGoal(g));
  ASSERT_TRUE(watched.waitFor(1).has_value());

  int taskNotices = 0;
  // Adding the bool counts one for each notice that names the tasks table.
  auto listening = db->listenTableUpdates([&](const QSet<QString>& names) { taskNotices += names.contains("tasks"); });
  await(goals->deleteGoal(g));
  // The second emission follows the delete.
  const auto afterDelete = watched.waitFor(2);
  ASSERT_TRUE(afterDelete.has_value());  // a deleted goal is still delivered
  EXPECT_EQ(afterDelete->syncDeleted, 1);
  EXPECT_EQ(await(tasks.getTask(t)).goalId, std::nullopt);
  // The task's updated_at equals the goal's, so the detach carries the goal's stamp.
  EXPECT_EQ(await(tasks.getTask(t)).updatedAt, afterDelete->updatedAt);
  // Settles first, so any late notices arrive before the count is checked; exactly one tasks
  // notice is expected for the whole delete.
  settle();
  EXPECT_EQ(taskNotices, 1);

  // Restore reports one row changed and clears the deleted mark, but the task keeps its cleared
  // goal link.
  EXPECT_EQ(await(goals->restoreGoal(g)), 1);
  EXPECT_EQ(watched.waitFor(3)->syncDeleted, 0);
  EXPECT_EQ(await(tasks.getTask(t)).goalId, std::nullopt);

  Follow<std::optional<Goal>> unknown(goals->watchGoal(404));
  // An unknown id is watched without error and emits an empty optional.
  EXPECT_FALSE(unknown.waitFor(1).has_value());
}

TEST_F(GoalRepoTest, AddAndUpdate) {
  const qint64 v = value("v", 0);
  const qint64 g = goal("g", v);
  Goal stored = Goal::fromRow(select("SELECT * FROM goals WHERE id = ?", {g}).first());
  EXPECT_EQ(stored.deadline, std::nullopt);
  EXPECT_EQ(stored.progress, 0);
  EXPECT_FALSE(stored.archived);
  EXPECT_EQ(stored.parentGoalId, std::nullopt);
  EXPECT_EQ(stored.type, GoalType::Mid);

  const qint64 withDeadline = await(goals->addGoal("long", GoalType::Long, v, QDate(2026, 1, 1)));
  EXPECT_EQ(Goal::fromRow(select("SELECT * FROM goals WHERE id = ?", {withDeadline}).first()).deadline, QDate(2026, 1, 1));

  // Timestamps are set back to 1, so an update called with no changes can be seen to bump
  // updated_at.
  exec("UPDATE goals SET updated_at = 1; UPDATE governing_values SET updated_at = 1");
  EXPECT_EQ(await(goals->updateGoal(g)), 1);
  EXPECT_EQ(await(goals->updateValue(v)), 1);
  EXPECT_GT(scalar("SELECT updated_at FROM goals WHERE id = ?", {g}), 1);
  EXPECT_GT(scalar("SELECT updated_at FROM governing_values WHERE id = ?", {v}), 1);

  await(goals->updateGoal(g, {.progress = 40}));
  await(goals->updateValue(v, {.name = "renamed", .rank = 5}));
  const auto values = await(goals->allValues());
  ASSERT_EQ(values.size(), 1);
  EXPECT_EQ(values.first().name, "renamed");
  EXPECT_EQ(values.first().rank, 5);
  EXPECT_EQ(scalar("SELECT progress FROM goals WHERE id = ?", {g}), 40);
}

TEST_F(GoalRepoTest, AppendedValuesGoLastEvenWhenAddedInQuickSuccession) {
  auto ranks = [&] {
    QStringList out;
    for (const GoverningValue& v : await(goals->allValues())) out << QStringLiteral("%1:%2").arg(v.name).arg(v.rank);
    return out;
  };
  // On an empty table the first appended value gets rank 0.
  EXPECT_EQ(await(goals->appendValue("first", "s")), 1);
  EXPECT_EQ(ranks(), QStringList({"first:0"}));
  value("gap", 5);
  const qint64 gone = value("deleted", 9);
  // The deleted value held rank 9, yet the next append gets 6, one above the live maximum of 5, so
  // deleted values do not count toward ranks.
  await(goals->deleteValue(gone));
  // Two adds issued before either answered: each reads the ranks in its own job.
  auto a = goals->appendValue("a", "");
  auto b = goals->appendValue("b", "");
  await(a);
  await(b);
  // The two appends in flight together still get distinct ranks, 6 and 7.
  EXPECT_EQ(ranks(), QStringList({"first:0", "gap:5", "a:6", "b:7"}));
  EXPECT_EQ(await(goals->allValues()).last().statement, "");

  // addValues keeps appending in order after the live maximum: x gets 8 and y gets 9.
  const QList<qint64> ids = await(goals->addValues({{"x", "sx"}, {"y", "sy"}}));
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(ranks().mid(4), QStringList({"x:8", "y:9"}));
}

TEST_F(GoalRepoTest, AddingSeveralValuesAddsAllOrNone) {
  // The store refuses the third of three.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON governing_values WHEN NEW.name = 'c' BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
  int notices = 0;
  auto listening = db->listenTableUpdates([&](const QSet<QString>&) { ++notices; });
  auto refused = goals->addValues({{"a", ""}, {"b", ""}, {"c", ""}});
  ASSERT_TRUE(testing_support::waitFor(refused));
  // collect turns the finished future into a result that carries either the value or the error.
  auto result = kit::collect(refused);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message.contains(QStringLiteral("磁盘已满"))) << result.error().message.toStdString();
  settle();
  // Neither rows nor table-update notices remain, so the three inserts ran as one transaction that
  // was rolled back whole.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM governing_values"), 0);
  EXPECT_EQ(notices, 0);
}
