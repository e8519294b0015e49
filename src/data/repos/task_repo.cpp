/*
 * Implements the task repository. Reads map rows of the tasks table into Task values, and each
 * write runs as a job on the shared database and goes through updateById, which stamps updated_at.
 * Days are bound as stored integers, and a week is identified by the day key of its start, so a
 * rock belongs to the week in rock_week rather than to its date. The quick add, the edit save and
 * forwarding run in one transaction each, so their reads and writes see the same rows.
 */
#include "data/repos/task_repo.h"

#include "common/date_ext.h"
#include "data/repos/repo_support.h"
#include "data/stored_time.h"

using repo_support::id;

namespace {

// The table name handed to every watch, so each live query re-runs after writes to tasks.
const QString kTasks = QStringLiteral("tasks");

// Key stored in rock_week: the day key of the week start of the given day, so any day of one week
// gives the same key.
QString weekKeyOf(QDate day) { return OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(day)); }
QVariant dayArg(QDate day) { return QVariant::fromValue<qint64>(stored_time::ofDay(day)); }

// Shared by dailyTasks, watchDailyTasks and addTaskLastInGroup; the order by priority, then
// sort_order, is the order the quick add appends to.
QList<Task> daily(kit::SqlConnection& c, QDate day) {
  return repo_support::mapRows<Task>(
      c.select(QStringLiteral("SELECT * FROM tasks WHERE date = ? AND sync_deleted = 0 ORDER BY priority ASC, sort_order ASC"),
               {dayArg(day)}));
}

// Rocks are matched by rock_week, not by date, so a rock of the week is found whichever day it is
// dated.
QList<Task> rocks(kit::SqlConnection& c, QDate day) {
  return repo_support::mapRows<Task>(
      c.select(QStringLiteral("SELECT * FROM tasks WHERE rock_week = ? AND sync_deleted = 0 ORDER BY date ASC, id ASC"),
               {weekKeyOf(day)}));
}

// Has no sync_deleted filter, so deleted tasks are read too; getTask, updateTaskDetails and
// forwardTask read through it.
Task readTask(kit::SqlConnection& c, qint64 taskId) {
  return Task::fromRow(c.selectSingle(QStringLiteral("SELECT * FROM tasks WHERE id = ?"), {id(taskId)}));
}

// The companion is taken by value, so the stamp goes onto this copy. Only the id is matched, so
// deleted rows are changed as well.
int updateById(kit::SqlConnection& c, qint64 taskId, TasksCompanion companion) {
  companion.updatedAt = repo_support::stampNow();
  return c.update(tables::tasks(), companion.toColumns(), QStringLiteral("id = ?"), {id(taskId)});
}

}  // namespace

TaskRepo::TaskRepo(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QFuture<QList<Task>> TaskRepo::dailyTasks(QDate day) {
  return db_->run([day](kit::SqlConnection& c) { return daily(c, day); });
}

kit::Stream<QList<Task>> TaskRepo::watchDailyTasks(QDate day) {
  return db_->watch<QList<Task>>({kTasks}, [day](kit::SqlConnection& c) { return daily(c, day); });
}

kit::Stream<QList<Task>> TaskRepo::watchTasksBetween(QDate first, QDate last) {
  return db_->watch<QList<Task>>({kTasks}, [first, last](kit::SqlConnection& c) {
    return repo_support::mapRows<Task>(c.select(
        QStringLiteral("SELECT * FROM tasks WHERE date IS NOT NULL AND date BETWEEN ? AND ? AND sync_deleted = 0 "
                       "ORDER BY date ASC, priority ASC, sort_order ASC"),
        {dayArg(first), dayArg(last)}));
  });
}

kit::Stream<QList<Task>> TaskRepo::watchMasterTasks() {
  // The status is written into the statement, not bound, so the index that
  // holds only the undated open tasks serves it.
  static const QString sql =
      QStringLiteral("SELECT * FROM tasks WHERE date IS NULL AND status = '%1' AND sync_deleted = 0 ORDER BY created_at ASC")
          .arg(codes::text(TaskStatus::Open));
  return db_->watch<QList<Task>>({kTasks}, [](kit::SqlConnection& c) { return repo_support::mapRows<Task>(c.select(sql)); });
}

kit::Stream<QList<Task>> TaskRepo::watchTasksForGoal(qint64 goalId) {
  return db_->watch<QList<Task>>({kTasks}, [goalId](kit::SqlConnection& c) {
    return repo_support::mapRows<Task>(c.select(
        QStringLiteral("SELECT * FROM tasks WHERE goal_id = ? AND sync_deleted = 0 ORDER BY created_at DESC LIMIT 20"),
        {id(goalId)}));
  });
}

QFuture<QList<Task>> TaskRepo::rocksForWeek(QDate anyDayOfWeek) {
  return db_->run([anyDayOfWeek](kit::SqlConnection& c) { return rocks(c, anyDayOfWeek); });
}

kit::Stream<QList<Task>> TaskRepo::watchRocksForWeek(QDate anyDayOfWeek) {
  return db_->watch<QList<Task>>({kTasks}, [anyDayOfWeek](kit::SqlConnection& c) { return rocks(c, anyDayOfWeek); });
}

QFuture<Task> TaskRepo::getTask(qint64 taskId) {
  return db_->run([taskId](kit::SqlConnection& c) { return readTask(c, taskId); });
}

QFuture<QList<Task>> TaskRepo::searchTasks(const QString& query) {
  const QString trimmed = repo_support::trimSearch(query);
  if (trimmed.isEmpty()) return kit::readyFuture(QList<Task>());
  const QString pattern = repo_support::containsPattern(trimmed);
  return db_->run([pattern](kit::SqlConnection& c) {
    return repo_support::mapRows<Task>(c.select(
        QStringLiteral(
            "SELECT * FROM tasks WHERE title LIKE ? ESCAPE '\\' AND sync_deleted = 0 ORDER BY created_at DESC"),
        {pattern}));
  });
}

QFuture<qint64> TaskRepo::addTask(const QString& title, const AddTaskOptions& options) {
  TasksCompanion companion = TasksCompanion::insert(
      title, kit::Value<qint64>::ofNullable(options.goalId),
      kit::Value<QDate>::ofNullable(options.date), kit::Value<TaskPriority>(options.priority),
      kit::Value<qint64>(options.sortOrder), kit::Value<QString>::ofNullable(options.rockWeek));
  // The sort order comes straight from options here, unlike in addTaskLastInGroup.
  return db_->run([companion](kit::SqlConnection& c) { return c.insert(tables::tasks(), companion.toColumns()); });
}

QFuture<qint64> TaskRepo::addTaskLastInGroup(const QString& title, QDate day, const AddTaskOptions& options) {
  return db_->transaction([title, day, options](kit::SqlConnection& c) {
    // Starting at -1 gives sort order 0 to the first task of its priority. With sort orders 0, 1
    // and 3 in that priority, the new task gets 4; tasks of other priorities are ignored.
    qint64 last = -1;
    for (const Task& t : daily(c, day)) {
      if (t.priority == options.priority) last = std::max(last, t.sortOrder);
    }
    const TasksCompanion companion = TasksCompanion::insert(
        title, kit::Value<qint64>::ofNullable(options.goalId), kit::Value<QDate>(day), kit::Value<TaskPriority>(options.priority),
        kit::Value<qint64>(last + 1), kit::Value<QString>::ofNullable(options.rockWeek));
    return c.insert(tables::tasks(), companion.toColumns());
  });
}

QFuture<int> TaskRepo::updateTask(qint64 taskId, const TaskUpdate& update) {
  TasksCompanion companion;
  if (update.title) companion.title = kit::Value<QString>(*update.title);
  if (update.priority) companion.priority = kit::Value<TaskPriority>(*update.priority);
  if (update.sortOrder) companion.sortOrder = kit::Value<qint64>(*update.sortOrder);
  // The three Values are copied as given: an absent Value leaves its column alone and a present
  // NULL clears it, while the optionals above can only set a value.
  companion.date = update.date;
  companion.goalId = update.goalId;
  companion.rockWeek = update.rockWeek;
  return db_->run([taskId, companion](kit::SqlConnection& c) { return updateById(c, taskId, companion); });
}

QFuture<void> TaskRepo::updateTaskDetails(qint64 taskId, const QString& title, TaskPriority priority,
                                          kit::Value<QDate> date, kit::Value<qint64> goalId,
                                          kit::Value<QString> rockWeek) {
  return db_->transaction([=](kit::SqlConnection& c) {
    const Task current = readTask(c, taskId);
    // A date that is not given keeps the current one, so newDate is the day the task will have
    // after the save.
    const std::optional<QDate> newDate = date.present() ? date.get() : current.date;

    kit::Value<QString> rockToWrite = rockWeek;
    // When the caller leaves the rock week absent but gives a date for a task that is a rock, the
    // rock follows to the week of the new day, or is cleared when the task becomes undated. For
    // example, a rock moved to a day of the next week gets that week's key. A rock week the caller
    // gives, even NULL, is written as given.
    if (rockWeek.absentValue() && date.present() && current.rockWeek)
      rockToWrite = kit::Value<QString>::ofNullable(newDate ? std::optional<QString>(weekKeyOf(*newDate)) : std::nullopt);

    TasksCompanion companion;
    companion.title = kit::Value<QString>(title);
    companion.priority = kit::Value<TaskPriority>(priority);
    companion.goalId = goalId;
    // The date column is written only when a date was given; otherwise it is left alone.
    if (date.present()) companion.date = kit::Value<QDate>::ofNullable(newDate);
    companion.rockWeek = rockToWrite;

    // The sort order is recomputed only when the task moves to another group (a new priority or
    // day); a save that keeps both keeps the task's place.
    const bool changesGroup = priority != current.priority || (date.present() && newDate != current.date);
    if (changesGroup) {
      // Two statements are needed because "date = ?" never matches NULL, so an undated target
      // needs IS NULL. The task itself is excluded, so its old order does not count.
      const QString sql = newDate ? QStringLiteral(
                                        "SELECT MAX(sort_order) AS top FROM tasks WHERE sync_deleted = 0 AND id <> ? "
                                        "AND priority = ? AND date = ?")
                                  : QStringLiteral(
                                        "SELECT MAX(sort_order) AS top FROM tasks WHERE sync_deleted = 0 AND id <> ? "
                                        "AND priority = ? AND date IS NULL");
      QVariantList args{id(taskId), codes::text(priority)};
      if (newDate) args << dayArg(*newDate);
      const auto top = c.selectSingle(sql, args).optInteger(QStringLiteral("top"));
      // MAX over no rows gives NULL, so an empty group starts at 0; otherwise the task goes one
      // past the largest, e.g. 5 after orders 2 and 4.
      companion.sortOrder = kit::Value<qint64>(top ? *top + 1 : 0);
    }
    // The count of changed rows is dropped, since this method answers nothing.
    updateById(c, taskId, companion);
  });
}

QFuture<qint64> TaskRepo::forwardTask(qint64 taskId, QDate day) {
  return db_->transaction([taskId, day](kit::SqlConnection& c) {
    const Task source = readTask(c, taskId);
    // The check is made inside the transaction, so a task that is no longer open is refused and
    // nothing is written.
    if (source.status != TaskStatus::Open) throw kit::StateError(QStringLiteral("只有待办状态的任务可以顺延"));
    const QString targetWeek = weekKeyOf(day);
    // The copy stays a rock only when the target day falls in the source's rock week; forwarded
    // into any other week, it becomes a plain task.
    const std::optional<QString> rock =
        source.rockWeek && *source.rockWeek == targetWeek ? source.rockWeek : std::nullopt;
    // The copy is a new row dated day that keeps the source's title, goal, sort order and
    // priority, using the default priority when none is set.
    const TasksCompanion copy = TasksCompanion::insert(
        source.title, kit::Value<qint64>::ofNullable(source.goalId), kit::Value<QDate>(day),
        kit::Value<TaskPriority>(source.priority.orDefault()), kit::Value<qint64>(source.sortOrder),
        kit::Value<QString>::ofNullable(rock));
    // The insert comes first because the mark on the source needs the copy's id.
    const qint64 copyId = c.insert(tables::tasks(), copy.toColumns());
    TasksCompanion mark;
    mark.status = kit::Value<TaskStatus>(TaskStatus::Forwarded);
    mark.forwardedToTaskId = kit::Value<qint64>(copyId);
    updateById(c, taskId, mark);
    return copyId;
  });
}

QFuture<int> TaskRepo::returnToMaster(qint64 taskId) {
  // Clears both the date and the rock week, which moves the task to the undated list. Its status
  // is left as it is, so only an open task shows in watchMasterTasks.
  TasksCompanion companion;
  companion.date = kit::Value<QDate>::null();
  companion.rockWeek = kit::Value<QString>::null();
  return db_->run([taskId, companion](kit::SqlConnection& c) { return updateById(c, taskId, companion); });
}

// Soft delete; restoreTask below sets the flag back to 0.
QFuture<int> TaskRepo::softDeleteTask(qint64 taskId) {
  TasksCompanion companion;
  companion.syncDeleted = kit::Value<qint64>(1);
  return db_->run([taskId, companion](kit::SqlConnection& c) { return updateById(c, taskId, companion); });
}

QFuture<int> TaskRepo::restoreTask(qint64 taskId) {
  TasksCompanion companion;
  companion.syncDeleted = kit::Value<qint64>(0);
  return db_->run([taskId, companion](kit::SqlConnection& c) { return updateById(c, taskId, companion); });
}

QFuture<int> TaskRepo::completeTask(qint64 taskId) {
  return db_->run([taskId](kit::SqlConnection& c) {
    // Built inside the job, so completed_at is the time the job runs, not the time of the call.
    TasksCompanion companion;
    companion.status = kit::Value<TaskStatus>(TaskStatus::Done);
    companion.completedAt = kit::Value<QDateTime>(QDateTime::fromMSecsSinceEpoch(uuid::syncNowMs()));
    return updateById(c, taskId, companion);
  });
}

QFuture<int> TaskRepo::cancelTask(qint64 taskId) {
  TasksCompanion companion;
  companion.status = kit::Value<TaskStatus>(TaskStatus::Cancelled);
  // Only the status is set; completed_at and the forward link keep what they held.
  return db_->run([taskId, companion](kit::SqlConnection& c) { return updateById(c, taskId, companion); });
}

namespace {
// Clears the forward link and the completion time together with the new status, so an undone or
// reopened task no longer points at a copy or carries a completion time.
TasksCompanion statusClearingLinks(TaskStatus status) {
  TasksCompanion companion;
  companion.status = kit::Value<TaskStatus>(status);
  companion.forwardedToTaskId = kit::Value<qint64>::null();
  companion.completedAt = kit::Value<QDateTime>::null();
  return companion;
}
}  // namespace

QFuture<int> TaskRepo::markUndone(qint64 taskId) {
  const TasksCompanion companion = statusClearingLinks(TaskStatus::Undone);
  return db_->run([taskId, companion](kit::SqlConnection& c) { return updateById(c, taskId, companion); });
}

QFuture<int> TaskRepo::reopenTask(qint64 taskId) {
  const TasksCompanion companion = statusClearingLinks(TaskStatus::Open);
  return db_->run([taskId, companion](kit::SqlConnection& c) { return updateById(c, taskId, companion); });
}
