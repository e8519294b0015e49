/*
 * Keeps governing values and goals. Plain reads and writes run on the database worker, and the
 * watches re-run their query when their table changes. New values take their rank from the caller,
 * or in appendValue and addValues from nextRank inside a transaction. Deleting a value or a goal
 * is a soft delete done in one transaction. It first sets to NULL the reference held by the live
 * goals or tasks that point at it, and both updates share one timestamp.
 */
#include "data/repos/goal_repo.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "data/repos/repo_support.h"

using repo_support::id;

namespace {

// These are the table names the watches listen on; a change to either table re-runs every watch
// keyed to it.
const QString kValues = QStringLiteral("governing_values");
const QString kGoals = QStringLiteral("goals");

QList<GoverningValue> values(kit::SqlConnection& c) {
  return repo_support::mapRows<GoverningValue>(
      c.select(QStringLiteral("SELECT * FROM governing_values WHERE sync_deleted = 0 ORDER BY rank ASC")));
}

// Active means neither archived nor soft-deleted; the list is in id order.
QList<Goal> active(kit::SqlConnection& c) {
  return repo_support::mapRows<Goal>(
      c.select(QStringLiteral("SELECT * FROM goals WHERE archived = 0 AND sync_deleted = 0 ORDER BY id ASC")));
}

// One more than the largest live rank, never below 0.
qint64 nextRank(kit::SqlConnection& c) {
  const auto top = c.selectSingle(QStringLiteral("SELECT MAX(rank) AS top FROM governing_values WHERE sync_deleted = 0"))
                       .optInteger(QStringLiteral("top"));
  // With live ranks 0, 1 and 4, MAX gives 4 and the answer is 5. With no live values, MAX is NULL,
  // optInteger is empty and the answer is 0. A top of -3 gives max(0, -2) = 0.
  return top ? std::max<qint64>(0, *top + 1) : 0;
}

qint64 insertValue(kit::SqlConnection& c, const QString& name, qint64 rank, const QString& statement) {
  // statement and rank are always present, so a value inserted here writes both columns.
  const auto companion =
      GoverningValuesCompanion::insert(name, kit::Value<QString>(statement), kit::Value<qint64>(rank));
  return c.insert(tables::governingValues(), companion.toColumns());
}

}  // namespace

GoalRepo::GoalRepo(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QFuture<QList<GoverningValue>> GoalRepo::allValues() {
  return db_->run([](kit::SqlConnection& c) { return values(c); });
}

kit::Stream<QList<GoverningValue>> GoalRepo::watchValues() {
  return db_->watch<QList<GoverningValue>>({kValues}, [](kit::SqlConnection& c) { return values(c); });
}

QFuture<QList<Goal>> GoalRepo::activeGoals() {
  return db_->run([](kit::SqlConnection& c) { return active(c); });
}

kit::Stream<QList<Goal>> GoalRepo::watchActiveGoals() {
  return db_->watch<QList<Goal>>({kGoals}, [](kit::SqlConnection& c) { return active(c); });
}

// There is no filter on archived or sync_deleted, so the watch keeps reporting a goal after it is
// archived or deleted. It emits empty only when no row has the id.
kit::Stream<std::optional<Goal>> GoalRepo::watchGoal(qint64 goalId) {
  return db_->watch<std::optional<Goal>>({kGoals}, [goalId](kit::SqlConnection& c) {
    return repo_support::mapOptional<Goal>(
        c.selectOptional(QStringLiteral("SELECT * FROM goals WHERE id = ?"), {id(goalId)}));
  });
}

QFuture<QList<GoalGroup>> GoalRepo::groupedActiveGoals() {
  // Two reads, as the picker shows whatever both say at that moment.
  return db_->run([](kit::SqlConnection& c) {
    // Groups follow value rank order and hold their goals in id order. A value with no active goal
    // gets no group. Goals with no value, or whose value is not live, go into one last group with
    // no value, added only when there are any. With values A (rank 0) and B (rank 1) and goals
    // 1→B, 2→none and 3→A, the result is A:[3], B:[1], none:[2].
    const QList<GoverningValue> live = values(c);
    const QList<Goal> goals = active(c);
    QSet<qint64> liveIds;
    for (const GoverningValue& v : live) liveIds.insert(v.id);
    QHash<qint64, QList<Goal>> byValue;
    QList<Goal> orphans;
    for (const Goal& goal : goals) {
      if (goal.valueId && liveIds.contains(*goal.valueId))
        byValue[*goal.valueId].append(goal);
      else
        orphans.append(goal);
    }
    QList<GoalGroup> groups;
    for (const GoverningValue& v : live)
      if (byValue.contains(v.id)) groups.append(GoalGroup{v, byValue.value(v.id)});
    if (!orphans.isEmpty()) groups.append(GoalGroup{std::nullopt, orphans});
    return groups;
  });
}

// The caller's rank is written as given, even if another live value already holds it.
QFuture<qint64> GoalRepo::addValue(const QString& name, qint64 rank, const QString& statement) {
  return db_->run([name, rank, statement](kit::SqlConnection& c) { return insertValue(c, name, rank, statement); });
}

QFuture<qint64> GoalRepo::appendValue(const QString& name, const QString& statement) {
  // The rank read and the insert hold the connection together.
  return db_->transaction(
      [name, statement](kit::SqlConnection& c) { return insertValue(c, name, nextRank(c), statement); });
}

QFuture<QList<qint64>> GoalRepo::addValues(const QList<NewValue>& values) {
  return db_->transaction([values](kit::SqlConnection& c) {
    QList<qint64> ids;
    // The batch takes consecutive ranks from the next free one, and the ids come back in input
    // order. An empty list inserts nothing and answers an empty list.
    qint64 rank = nextRank(c);
    for (const NewValue& v : values) ids << insertValue(c, v.name, rank++, v.statement);
    return ids;
  });
}

QFuture<int> GoalRepo::updateValue(qint64 valueId, const ValueUpdate& update) {
  GoverningValuesCompanion companion;
  if (update.name) companion.name = kit::Value<QString>(*update.name);
  if (update.statement) companion.statement = kit::Value<QString>(*update.statement);
  if (update.rank) companion.rank = kit::Value<qint64>(*update.rank);
  // updated_at is stamped even when the update sets no field, so an empty update still writes the
  // row.
  return db_->run([valueId, companion](kit::SqlConnection& c) mutable {
    companion.updatedAt = repo_support::stampNow();
    return c.update(tables::governingValues(), companion.toColumns(), QStringLiteral("id = ?"), {id(valueId)});
  });
}

QFuture<void> GoalRepo::deleteValue(qint64 valueId) {
  return db_->transaction([valueId](kit::SqlConnection& c) {
    const qint64 now = uuid::syncNowMs();
    GoalsCompanion detach;
    detach.valueId = kit::Value<qint64>::null();
    detach.updatedAt = kit::Value<qint64>(now);
    // Only live goals lose their value_id, and they get the same stamp as the deleted value. Goals
    // already deleted keep pointing at it.
    c.update(tables::goals(), detach.toColumns(), QStringLiteral("value_id = ? AND sync_deleted = 0"), {id(valueId)});
    GoverningValuesCompanion gone;
    gone.syncDeleted = kit::Value<qint64>(1);
    gone.updatedAt = kit::Value<qint64>(now);
    c.update(tables::governingValues(), gone.toColumns(), QStringLiteral("id = ?"), {id(valueId)});
  });
}

QFuture<qint64> GoalRepo::addGoal(const QString& title, GoalType type, qint64 valueId, std::optional<QDate> deadline) {
  const auto companion =
      GoalsCompanion::insert(title, kit::Value<qint64>(valueId), kit::Value<qint64>::null(), kit::Value<GoalType>(type),
                             kit::Value<QDate>::ofNullable(deadline));
  return db_->run([companion](kit::SqlConnection& c) { return c.insert(tables::goals(), companion.toColumns()); });
}

QFuture<int> GoalRepo::updateGoal(qint64 goalId, const GoalUpdate& update) {
  GoalsCompanion companion;
  // Only progress and archived can change here. Setting archived drops the goal from activeGoals
  // and from the grouped list.
  if (update.progress) companion.progress = kit::Value<qint64>(*update.progress);
  if (update.archived) companion.archived = kit::Value<bool>(*update.archived);
  return db_->run([goalId, companion](kit::SqlConnection& c) mutable {
    companion.updatedAt = repo_support::stampNow();
    return c.update(tables::goals(), companion.toColumns(), QStringLiteral("id = ?"), {id(goalId)});
  });
}

QFuture<void> GoalRepo::deleteGoal(qint64 goalId) {
  return db_->transaction([goalId](kit::SqlConnection& c) {
    const qint64 now = uuid::syncNowMs();
    TasksCompanion detach;
    detach.goalId = kit::Value<qint64>::null();
    detach.updatedAt = kit::Value<qint64>(now);
    // As in deleteValue, live tasks lose their goal_id first, stamped with the same now as the
    // goal's soft delete.
    c.update(tables::tasks(), detach.toColumns(), QStringLiteral("goal_id = ? AND sync_deleted = 0"), {id(goalId)});
    GoalsCompanion gone;
    gone.syncDeleted = kit::Value<qint64>(1);
    gone.updatedAt = kit::Value<qint64>(now);
    c.update(tables::goals(), gone.toColumns(), QStringLiteral("id = ?"), {id(goalId)});
  });
}

QFuture<int> GoalRepo::restoreGoal(qint64 goalId) {
  // Restoring clears the flag only; tasks detached by deleteGoal keep a NULL goal_id.
  return db_->run([goalId](kit::SqlConnection& c) {
    GoalsCompanion back;
    back.syncDeleted = kit::Value<qint64>(0);
    back.updatedAt = repo_support::stampNow();
    return c.update(tables::goals(), back.toColumns(), QStringLiteral("id = ?"), {id(goalId)});
  });
}
