#pragma once
// Reads and writes of the tasks table for the screens.
//
// Days are QDate; week keys are the day key of the week's Monday. Every write
// stamps updated_at; writes address one row by id and do not skip deleted
// rows (an unknown id changes nothing, no error). Live queries re-emit after
// every committed write to tasks.
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "data/app_database.h"
#include "kit/core/stream.h"
#include "kit/sql/value.h"

struct AddTaskOptions {
  std::optional<QDate> date;  // absent: undated (master list)
  std::optional<qint64> goalId;
  TaskPriority priority = TaskPriority::B;
  std::optional<QString> rockWeek;  // week key
  qint64 sortOrder = 0;
};

// updateTask: the optionals are "not given = unchanged"; the Values tell
// "absent = unchanged" from "present NULL = cleared".
struct TaskUpdate {
  std::optional<QString> title;
  std::optional<TaskPriority> priority;
  std::optional<qint64> sortOrder;
  kit::Value<QDate> date;
  kit::Value<qint64> goalId;
  kit::Value<QString> rockWeek;
};

class TaskRepo {
 public:
  explicit TaskRepo(std::shared_ptr<AppDatabase> db);

  // Reads (all leave deleted rows out unless said otherwise).
  QFuture<QList<Task>> dailyTasks(QDate day);  // priority, then sort order
  kit::Stream<QList<Task>> watchDailyTasks(QDate day);
  kit::Stream<QList<Task>> watchTasksBetween(QDate first, QDate last);  // both ends included; date, priority, sort order
  kit::Stream<QList<Task>> watchMasterTasks();                          // undated open tasks, oldest first
  kit::Stream<QList<Task>> watchTasksForGoal(qint64 goalId);            // newest 20, any status
  QFuture<QList<Task>> rocksForWeek(QDate anyDayOfWeek);
  kit::Stream<QList<Task>> watchRocksForWeek(QDate anyDayOfWeek);
  QFuture<Task> getTask(qint64 id);  // deleted rows included; fails with "记录不存在"
  QFuture<QList<Task>> searchTasks(const QString& query);  // title contains, newest first

  // Writes.
  QFuture<qint64> addTask(const QString& title, const AddTaskOptions& options = {});
  // The quick add of a day: reads the day's tasks and adds this one after the
  // last of its priority (options.sortOrder is ignored), in one job, so a task
  // sent just before the page or the program goes is still written, and two
  // quick sends never share a place.
  QFuture<qint64> addTaskLastInGroup(const QString& title, QDate day, const AddTaskOptions& options = {});
  QFuture<int> updateTask(qint64 id, const TaskUpdate& update = {});
  // The save of the edit sheet: keeps rock week and sort order consistent
  // with a new day or priority, in one transaction.
  QFuture<void> updateTaskDetails(qint64 id, const QString& title, TaskPriority priority,
                                  kit::Value<QDate> date = {}, kit::Value<qint64> goalId = {},
                                  kit::Value<QString> rockWeek = {});
  // Copies an open task to `day` and marks it forwarded; refuses any other
  // status with "只有待办状态的任务可以顺延". Answers the copy's id.
  QFuture<qint64> forwardTask(qint64 id, QDate day);
  QFuture<int> returnToMaster(qint64 id);
  QFuture<int> softDeleteTask(qint64 id);
  QFuture<int> restoreTask(qint64 id);
  QFuture<int> completeTask(qint64 id);
  QFuture<int> cancelTask(qint64 id);
  QFuture<int> markUndone(qint64 id);
  QFuture<int> reopenTask(qint64 id);

 private:
  std::shared_ptr<AppDatabase> db_;
};

inline const auto taskRepoProvider = kit::provider<TaskRepo>([](kit::Ref& ref) {
  ref.watch(databaseProvider);
  return std::make_shared<TaskRepo>(ref.container().readShared(databaseProvider));
});
