#pragma once
// Governing values and goals, the two lower layers of the plan.
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "data/app_database.h"
#include "kit/core/stream.h"

// A governing value (none for goals without a live value) and its active
// goals in id order; never empty.
struct GoalGroup {
  std::optional<GoverningValue> value;
  QList<Goal> goals;
  bool operator==(const GoalGroup&) const = default;
};

// Each field: not given = unchanged.
struct ValueUpdate {
  std::optional<QString> name;
  std::optional<QString> statement;
  std::optional<qint64> rank;
};

// A value to add at the end of the list.
struct NewValue {
  QString name;
  QString statement;
};

struct GoalUpdate {
  std::optional<qint64> progress;
  std::optional<bool> archived;
};

class GoalRepo {
 public:
  explicit GoalRepo(std::shared_ptr<AppDatabase> db);

  QFuture<QList<GoverningValue>> allValues();  // live, by rank
  kit::Stream<QList<GoverningValue>> watchValues();
  QFuture<QList<Goal>> activeGoals();  // live and not archived, by id
  kit::Stream<QList<Goal>> watchActiveGoals();
  kit::Stream<std::optional<Goal>> watchGoal(qint64 id);  // deleted and archived included; nothing for an unknown id
  QFuture<QList<GoalGroup>> groupedActiveGoals();        // values by rank, then the goals without a live value

  QFuture<qint64> addValue(const QString& name, qint64 rank, const QString& statement);
  // Adds the value last in the list: one more than the largest live rank
  // (0 for the first), decided in the same job as the insert so two quick
  // adds never share a rank.
  QFuture<qint64> appendValue(const QString& name, const QString& statement);
  // Several values last in the list, in the given order, in one
  // transaction: all of them are added or none. Answers their ids.
  QFuture<QList<qint64>> addValues(const QList<NewValue>& values);
  QFuture<int> updateValue(qint64 id, const ValueUpdate& update = {});
  // Detaches the value's live goals and deletes it, with one stamp.
  QFuture<void> deleteValue(qint64 id);
  QFuture<qint64> addGoal(const QString& title, GoalType type, qint64 valueId,
                          std::optional<QDate> deadline = std::nullopt);
  QFuture<int> updateGoal(qint64 id, const GoalUpdate& update = {});
  // Detaches the goal's live tasks and deletes it, with one stamp.
  QFuture<void> deleteGoal(qint64 id);
  // Brings the goal back; its tasks stay detached.
  QFuture<int> restoreGoal(qint64 id);

 private:
  std::shared_ptr<AppDatabase> db_;
};

inline const auto goalRepoProvider = kit::provider<GoalRepo>([](kit::Ref& ref) {
  ref.watch(databaseProvider);
  return std::make_shared<GoalRepo>(ref.container().readShared(databaseProvider));
});
