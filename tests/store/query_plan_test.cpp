// Every statement the repositories run, captured as they run it on tables
// of 100,000 rows (mostly history: deleted, archived, done), goes through an
// index: a live query re-runs after every write, so one that reads a whole
// table costs what the history costs. Only the substring searches read
// their table through, as no index can serve "contains".
#include <functional>

#include "data/repos/appendix_repo.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/goal_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "data/repos/week_repo.h"
#include "query_plans.h"
#include "store_fixture.h"

using namespace store_test;

namespace {

// The number of rows seeded into each table. Most are deleted, archived or done, as the seeding
// below sets.
constexpr int kRows = 100000;

// Reads a live query's first answer and lets it go.
template <class T>
void first(const kit::Stream<T>& stream) {
  // Subscribes, waits for the first value, and unsubscribes when follow is destroyed on return.
  Follow<T> follow(stream);
  follow.waitFor(1);
}

class QueryPlanTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A recursive CTE yielding i = 1..kRows. Each script below prepends it to an INSERT … SELECT
    // over n.
    const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                             .arg(kRows);
    // One stored day per ten rows, counted from 2000-01-03. For example, i = 25 gives the start
    // day plus 2 × 86400 seconds, since i / 10 is integer division.
    const QString day = QStringLiteral("(%1 + (i / 10) * 86400)").arg(date_ext::toStoredSeconds(QDate(2000, 1, 3)));
    // All seeding runs inside one transaction on the connection.
    sql([&](kit::SqlConnection& outer) {
      outer.transaction([&](kit::SqlConnection& c) {
        // Only rows with i divisible by 100 are live (sync_deleted 0), so 1% of values remain.
        c.executeScript(rows + "INSERT INTO governing_values (uuid, updated_at, sync_deleted, name, rank) "
                               "SELECT 'v' || i, i, i % 100 <> 0, 'v' || i, i FROM n");
        // Odd rows are deleted and every third row is archived. value_id cycles through 1..1000,
        // so each value has many goals.
        c.executeScript(rows + "INSERT INTO goals (uuid, updated_at, sync_deleted, value_id, title, archived) "
                               "SELECT 'g' || i, i, i % 2, i % 1000 + 1, 'g' || i, i % 3 = 0 FROM n");
        // Every seventh task is deleted and every fifth has no date. A quarter are open and the
        // rest done. Every fiftieth carries a rock week.
        c.executeScript(rows + QStringLiteral(
                                   "INSERT INTO tasks (uuid, updated_at, sync_deleted, goal_id, date, priority, "
                                   "sort_order, status, title, rock_week) SELECT 't' || i, i, i % 7 = 0, i % 1000 + 1, "
                                   "CASE WHEN i % 5 = 0 THEN NULL ELSE %1 END, char(65 + i % 3), i, "
                                   "CASE WHEN i % 4 = 0 THEN 'open' ELSE 'done' END, 't' || i, "
                                   "CASE WHEN i % 50 = 0 THEN '2025-03-10' END FROM n")
                                   .arg(day));
        // Appointments share the ten-per-day spread. Start and end minute both cycle through a
        // day's 1440 minutes.
        c.executeScript(rows + QStringLiteral("INSERT INTO appointments (uuid, updated_at, sync_deleted, date, "
                                              "start_minute, end_minute, title, rock_week) SELECT 'a' || i, i, "
                                              "i % 7 = 0, %1, i % 1440, i % 1440, 'a' || i, "
                                              "CASE WHEN i % 50 = 0 THEN '2025-03-10' END FROM n")
                                   .arg(day));
        // One journal entry per day, starting one day after stored time zero.
        c.executeScript(rows + "INSERT INTO journal_entries (uuid, updated_at, date, content) "
                               "SELECT 'j' || i, i, i * 86400, 'entry ' || i FROM n");
        // Every third index entry is deleted. The month text is derived from i, so many months
        // exist.
        c.executeScript(rows + "INSERT INTO index_entries (uuid, updated_at, sync_deleted, month, date, summary, "
                               "journal_entry_id) SELECT 'i' || i, i, i % 3 = 0, printf('%04d-%02d', 2000 + i / 12 % 100, "
                               "i % 12 + 1), i * 86400, 's' || i, i FROM n");
        // One weekly item per week, starting 604800 seconds (one week) after stored time zero.
        c.executeScript(rows + "INSERT INTO weekly_items (uuid, updated_at, week_start, title) "
                               "SELECT 'w' || i, i, i * 604800, 'w' || i FROM n");
        c.executeScript(rows + "INSERT INTO weekly_notes (uuid, updated_at, week_start, summary) "
                               "SELECT 'n' || i, i, i * 604800, 'n' || i FROM n");
        // Half the appendix pages are deleted.
        c.executeScript(rows + "INSERT INTO appendix_pages (uuid, updated_at, sync_deleted, title, journal_date) "
                               "SELECT 'p' || i, i, i % 2, 'p' || i, i * 86400 FROM n");
      });
    }, 120000);
  }
};

// One repository call, run only so that the statements it issues can be captured and explained.
struct Operation {
  const char* name;
  std::function<void()> run;
  bool searchesText = false;  // a "contains" search reads its table through
};

}  // namespace

TEST_F(QueryPlanTest, EveryRepositoryQueryUsesAnIndex) {
  TaskRepo tasks(db);
  GoalRepo goals(db);
  AppointmentRepo appointments(db);
  JournalRepo journal(db);
  WeekRepo weeks(db);
  AppendixRepo appendix(db);
  const QDate day(2001, 5, 9);
  const QString week = QStringLiteral("2025-03-10");
  // Every id lies within 1..kRows, so each call acts on a seeded row.
  const qint64 task = 4001, goal = 10, value = 100, appointment = 4001, entry = 10, indexEntry = 10, page = 10;

  const Operation operations[] = {
      {"dailyTasks", [&] { await(tasks.dailyTasks(day)); }},
      {"watchDailyTasks", [&] { first(tasks.watchDailyTasks(day)); }},
      {"watchTasksBetween", [&] { first(tasks.watchTasksBetween(day, day.addDays(6))); }},
      {"watchMasterTasks", [&] { first(tasks.watchMasterTasks()); }},
      {"watchTasksForGoal", [&] { first(tasks.watchTasksForGoal(goal)); }},
      {"rocksForWeek", [&] { await(tasks.rocksForWeek(day)); }},
      {"watchRocksForWeek", [&] { first(tasks.watchRocksForWeek(day)); }},
      {"getTask", [&] { await(tasks.getTask(task)); }},
      {"searchTasks", [&] { await(tasks.searchTasks(QStringLiteral("t1"))); }, true},
      {"addTask", [&] { await(tasks.addTask(QStringLiteral("new"), {.date = day})); }},
      {"updateTask",
       [&] {
         // Every optional field is set, so the update issues the widest set of columns it can
         // write.
         await(tasks.updateTask(task, {.title = QStringLiteral("x"), .priority = TaskPriority::A, .sortOrder = 1,
                                       .date = kit::present(day), .goalId = kit::present(goal),
                                       .rockWeek = kit::present(week)}));
       }},
      {"updateTaskDetails to a day",
       [&] { await(tasks.updateTaskDetails(task, QStringLiteral("x"), TaskPriority::C, kit::present(day))); }},
      {"updateTaskDetails to no day",
       [&] { await(tasks.updateTaskDetails(task, QStringLiteral("x"), TaskPriority::B, kit::Value<QDate>::null())); }},
      {"forwardTask",
       [&] {
         // Task 4001 was seeded as done (4001 % 4 ≠ 0), so it is reopened before being forwarded.
         await(tasks.reopenTask(task));
         await(tasks.forwardTask(task, day));
       }},
      {"returnToMaster", [&] { await(tasks.returnToMaster(task)); }},
      {"softDeleteTask", [&] { await(tasks.softDeleteTask(task)); }},
      {"restoreTask", [&] { await(tasks.restoreTask(task)); }},
      {"completeTask", [&] { await(tasks.completeTask(task)); }},
      {"cancelTask", [&] { await(tasks.cancelTask(task)); }},
      {"markUndone", [&] { await(tasks.markUndone(task)); }},
      {"reopenTask", [&] { await(tasks.reopenTask(task)); }},

      {"allValues", [&] { await(goals.allValues()); }},
      {"watchValues", [&] { first(goals.watchValues()); }},
      {"activeGoals", [&] { await(goals.activeGoals()); }},
      {"watchActiveGoals", [&] { first(goals.watchActiveGoals()); }},
      {"watchGoal", [&] { first(goals.watchGoal(goal)); }},
      {"groupedActiveGoals", [&] { await(goals.groupedActiveGoals()); }},
      {"addValue", [&] { await(goals.addValue(QStringLiteral("v"), 3, QString())); }},
      {"appendValue", [&] { await(goals.appendValue(QStringLiteral("v"), QString())); }},
      {"addValues", [&] { await(goals.addValues({{QStringLiteral("a"), {}}, {QStringLiteral("b"), {}}})); }},
      {"updateValue", [&] { await(goals.updateValue(value, {.name = QStringLiteral("x"), .rank = 2})); }},
      {"deleteValue", [&] { await(goals.deleteValue(value)); }},
      {"addGoal", [&] { await(goals.addGoal(QStringLiteral("g"), GoalType::Long, value, day)); }},
      {"updateGoal", [&] { await(goals.updateGoal(goal, {.progress = 50, .archived = false})); }},
      {"deleteGoal", [&] { await(goals.deleteGoal(goal)); }},
      {"restoreGoal", [&] { await(goals.restoreGoal(goal)); }},

      {"addAppointment", [&] { await(appointments.addAppointment(day, 60, 120, QStringLiteral("a"), goal, week)); }},
      {"updateAppointment",
       [&] {
         // Goal and week are both present, so the update also writes those columns.
         await(appointments.updateAppointment(appointment, 60, 90, QStringLiteral("a"), kit::present(goal),
                                              kit::present(week)));
       }},
      {"deleteAppointment", [&] { await(appointments.deleteAppointment(appointment)); }},
      {"watchAppointmentsForDate", [&] { first(appointments.watchAppointmentsForDate(day)); }},
      {"watchAppointmentsBetween", [&] { first(appointments.watchAppointmentsBetween(day, day.addDays(30))); }},
      {"appointments.watchRocksForWeek", [&] { first(appointments.watchRocksForWeek(day)); }},

      {"upsertEntry of a stored day", [&] { await(journal.upsertEntry(date_ext::fromStoredSeconds(86400 * 20), "x")); }},
      {"upsertEntry of a new day", [&] { await(journal.upsertEntry(QDate(2300, 1, 1), QStringLiteral("x"))); }},
      {"entryByDate", [&] { await(journal.entryByDate(day)); }},
      {"watchEntryByDate", [&] { first(journal.watchEntryByDate(day)); }},
      {"addToIndex", [&] { await(journal.addToIndex(entry, QStringLiteral("s"))); }},
      {"deleteIndexEntry", [&] { await(journal.deleteIndexEntry(indexEntry)); }},
      {"indexMonths", [&] { await(journal.indexMonths()); }},
      {"watchIndexForMonth", [&] { first(journal.watchIndexForMonth(QStringLiteral("2001-05"))); }},
      {"journal.search", [&] { await(journal.search(QStringLiteral("entry 1"))); }, true},

      {"upsertNote", [&] { await(weeks.upsertNote(day, QStringLiteral("r"))); }},
      {"upsertPlan", [&] { await(weeks.upsertPlan(QDate(2300, 1, 1), QStringLiteral("p"))); }},
      {"noteForWeek", [&] { await(weeks.noteForWeek(day)); }},
      {"watchNoteForWeek", [&] { first(weeks.watchNoteForWeek(day)); }},

      {"createPage", [&] { await(appendix.createPage(day, QStringLiteral("p"))); }},
      {"pageById", [&] { await(appendix.pageById(page)); }},
      {"pageByUuid", [&] { await(appendix.pageByUuid(QStringLiteral("p11"))); }},
      {"updateContent", [&] { await(appendix.updateContent(page, QStringLiteral("c"))); }},
      {"rename", [&] { await(appendix.rename(page, QStringLiteral("t"))); }},
      {"softDelete", [&] { await(appendix.softDelete(page)); }},
      {"restore", [&] { await(appendix.restore(page)); }},
      {"watchAllPages", [&] { first(appendix.watchAllPages()); }},
      {"appendix.search", [&] { await(appendix.search(QStringLiteral("p1"))); }, true},
  };

  // Installed after seeding, so the seeding scripts are never captured or explained.
  query_plans::Capture capture(db);
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    // Discards anything recorded before this operation.
    capture.take();
    op.run();
    const QStringList statements = capture.take();
    // An operation that ran no statement would otherwise pass without checking anything.
    EXPECT_FALSE(statements.isEmpty()) << "ran no statement";
    for (const QString& statement : statements) {
      const QStringList plan = query_plans::plan(*db, statement);
      QStringList scans = query_plans::fullScans(*db, plan);
      // Only statements containing LIKE are excused, so any other statement of a search operation
      // must still use an index.
      if (op.searchesText && statement.contains(QLatin1String(" LIKE "))) scans.clear();
      // On failure, the statement is printed with its whole plan.
      EXPECT_TRUE(scans.isEmpty()) << statement.toStdString() << "\n  " << plan.join("\n  ").toStdString();
    }
  }
}
