// The week's live queries: each reads the rows of its day or week, follows
// writes, and stops running once nothing watches it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include "data/app_database.h"
#include "common/providers/weekly_providers.h"
#include "kit/state/provider.h"
#include "support/wait.h"
#include "support/scratch.h"

namespace {

using testing_support::await;
using testing_support::waitUntil;

// The week of Monday 6 May 2024.
const QDate kMonday{2024, 5, 6};
// Dates on both sides of kMonday's week boundaries, used to seed rows and to ask the providers for
// a day or week.
const QDate kWednesday{2024, 5, 8};
const QDate kThursday{2024, 5, 9};
const QDate kSaturday{2024, 5, 11};
const QDate kSunday{2024, 5, 12};
const QDate kNextMonday{2024, 5, 13};
// The rock-week key of the kMonday week, given to rows that belong to it.
const QString kWeekKey = QStringLiteral("2024-05-06");

// dir is declared first, so it is built first and removed last, after the database file is closed.
// The container overrides databaseProvider, so every repository and provider it builds uses this
// scratch database.
struct Store {
  testing_support::ScratchDir dir{QStringLiteral("weekly")};
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
  std::unique_ptr<kit::ProviderContainer> container =
      std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{kit::overrideWithValue(databaseProvider, db)});

  ~Store() {
    // The container is released first, so no provider is still querying when the database closes.
    container.reset();
    await(db->close());
  }
  TaskRepo& tasks() { return container->read(taskRepoProvider); }
  AppointmentRepo& appointments() { return container->read(appointmentRepoProvider); }
  GoalRepo& goals() { return container->read(goalRepoProvider); }
  WeekRepo& weeks() { return container->read(weekRepoProvider); }

  // Adds a task through the repository and returns its id. rockWeek is left empty unless a week
  // key is given.
  qint64 task(const QString& title, std::optional<QDate> day, TaskPriority priority = TaskPriority::B,
              std::optional<QString> rockWeek = std::nullopt) {
    AddTaskOptions o;
    o.date = day;
    o.priority = priority;
    o.rockWeek = rockWeek;
    return await(tasks().addTask(title, o));
  }

  // A week with rows on both sides of every boundary the providers draw.
  void seedWeek() {
    task(QStringLiteral("上周日"), QDate(2024, 5, 5));
    task(QStringLiteral("周一任务"), kMonday);
    task(QStringLiteral("周三C"), kWednesday, TaskPriority::C);
    task(QStringLiteral("周三A"), kWednesday, TaskPriority::A);
    await(tasks().softDeleteTask(task(QStringLiteral("周三已删"), kWednesday)));
    task(QStringLiteral("本周石头"), kThursday, TaskPriority::B, kWeekKey);
    task(QStringLiteral("周日任务"), kSunday);
    task(QStringLiteral("下周一"), kNextMonday, TaskPriority::B, QStringLiteral("2024-05-13"));
    task(QStringLiteral("待办清单"), std::nullopt);
    await(appointments().addAppointment(kWednesday, 540, 600, QStringLiteral("晚些")));
    await(appointments().addAppointment(kWednesday, 480, 510, QStringLiteral("早些")));
    await(appointments().addAppointment(kThursday, 600, 660, QStringLiteral("周四会"), std::nullopt, kWeekKey));
    await(appointments().addAppointment(kNextMonday, 600, 660, QStringLiteral("下周会"), std::nullopt,
                                        QStringLiteral("2024-05-13")));
    // The second argument is the value's order: 家庭 has 1 and 健康 has 2, and the governing-values
    // case expects 家庭 first.
    const qint64 health = await(goals().addValue(QStringLiteral("健康"), 2, QString()));
    await(goals().addValue(QStringLiteral("家庭"), 1, QString()));
    await(goals().addGoal(QStringLiteral("跑步"), GoalType::Mid, health));
    const qint64 old = await(goals().addGoal(QStringLiteral("旧目标"), GoalType::Mid, health));
    // The archived goal must be left out of the active goals.
    await(goals().updateGoal(old, {.archived = true}));
    await(weeks().upsertPlan(QDate(2024, 5, 7), QStringLiteral("本周的计划")));
  }
};

QStringList titles(const QList<Task>& list) {
  QStringList out;
  for (const Task& t : list) out << t.title;
  return out;
}
QStringList titles(const QList<Appointment>& list) {
  QStringList out;
  for (const Appointment& a : list) out << a.title;
  return out;
}
QStringList titles(const QList<Goal>& list) {
  QStringList out;
  for (const Goal& g : list) out << g.title;
  return out;
}
QStringList titles(const QList<GoverningValue>& list) {
  QStringList out;
  for (const GoverningValue& v : list) out << v.name;
  return out;
}
// A note gives its plan text as a one-item list, and no note gives an empty list, so every
// provider's result compares as a QStringList.
QStringList titles(const std::optional<WeeklyNote>& note) { return note ? QStringList{note->plan} : QStringList{}; }

// The provider's first value as titles; then its one watcher goes, and so
// must the provider.
template <class N>
QStringList firstValueThenRelease(kit::ProviderContainer& c, const kit::ProviderRef<N>& provider) {
  // Each failure returns a marker text instead of a value, so the EXPECT_EQ message shows which
  // stage failed.
  std::optional<QStringList> seen;
  {
    // The block ends the watch and its owner together. The provider then has no watchers left and
    // must leave the container.
    QObject owner;
    kit::Watch watch = c.watch(provider, &owner, [&](const auto& value) {
      if (value.hasValue()) seen = titles(value.value());
    });
    if (!waitUntil([&] { return seen.has_value(); })) return {QStringLiteral("<no value>")};
  }
  if (!waitUntil([&] { return !c.exists(provider); })) return {QStringLiteral("<still live>")};
  return *seen;
}

// Each case reads one provider for a day or week of the seeded rows and checks which titles fall
// inside. Each case also checks that its provider goes away once its watcher is gone, before the
// next case runs.
TEST(WeeklyProviders, EachReadsItsDayOrWeekAndGoesWithItsLastWatcher) {
  Store store;
  store.seedWeek();
  kit::ProviderContainer& c = *store.container;
  struct Case {
    const char* name;
    std::function<QStringList()> read;
    QStringList want;
  };
  using namespace weekly_providers;
  // The expected lists show the rules. The Wednesday tasks go A before C and leave out the deleted
  // task. The Tuesday plan is found for the Sunday but not for the next Monday. The week's tasks
  // exclude the previous Sunday, the next Monday and the undated task. Only keyed rows count as
  // rocks.
  const Case cases[] = {
      {"dayTasks of Wednesday", [&] { return firstValueThenRelease(c, dayTasksProvider(kWednesday)); },
       {"周三A", "周三C"}},
      {"dayAppointments of Wednesday", [&] { return firstValueThenRelease(c, dayAppointmentsProvider(kWednesday)); },
       {"早些", "晚些"}},
      {"weeklyNote of a Sunday", [&] { return firstValueThenRelease(c, weeklyNoteProvider(kSunday)); }, {"本周的计划"}},
      {"weeklyNote of the next Monday", [&] { return firstValueThenRelease(c, weeklyNoteProvider(kNextMonday)); }, {}},
      {"activeGoals", [&] { return firstValueThenRelease(c, activeGoalsProvider); }, {"跑步"}},
      {"governingValues", [&] { return firstValueThenRelease(c, governingValuesProvider); }, {"家庭", "健康"}},
      {"masterTasks", [&] { return firstValueThenRelease(c, masterTasksProvider); }, {"待办清单"}},
      {"weekRocks of Wednesday", [&] { return firstValueThenRelease(c, weekRocksProvider(kWednesday)); }, {"本周石头"}},
      {"weekRockAppointments of Saturday", [&] { return firstValueThenRelease(c, weekRockAppointmentsProvider(kSaturday)); },
       {"周四会"}},
      {"weekTasks of Wednesday", [&] { return firstValueThenRelease(c, weekTasksProvider(kWednesday)); },
       {"周一任务", "周三A", "周三C", "本周石头", "周日任务"}},
      {"weekTasks of Sunday", [&] { return firstValueThenRelease(c, weekTasksProvider(kSunday)); },
       {"周一任务", "周三A", "周三C", "本周石头", "周日任务"}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.read(), k.want) << k.name;
  }
}

// Statements the connection starts that read one day's tasks.
std::atomic<int> dayTaskReads{0};

// Counts statements whose SQL begins with the day-task query. 34 is the length of that prefix, so
// variants with further clauses are counted too.
int countDayTaskReads(unsigned type, void*, void* statement, void*) {
  if (type != SQLITE_TRACE_STMT) return 0;
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql && std::strncmp(sql, "SELECT * FROM tasks WHERE date = ?", 34) == 0) ++dayTaskReads;
  return 0;
}

// Two watchers of one day's tasks share one query: a write causes one read, not two. The query
// keeps following writes while one watcher remains, and stops completely once the last one goes.
TEST(WeeklyProviders, ReEmitAfterAWriteAndStopQueryingWhenTheLastWatcherGoes) {
  Store store;
  kit::ProviderContainer& c = *store.container;
  const qint64 first = store.task(QStringLiteral("第一件"), kWednesday);
  // sqlite3_trace_v2 is installed inside a job of the database, so it is set on the connection's
  // own thread.
  await(store.db->run([](kit::SqlConnection& conn) { sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_STMT, countDayTaskReads, nullptr); }));
  // Every job before this one has run, so every re-run it caused has too.
  const auto readsSoFar = [&] {
    // Awaiting an empty job waits for every job queued before it, including the re-reads that
    // earlier writes caused.
    await(store.db->run([](kit::SqlConnection&) {}));
    return dayTaskReads.load();
  };

  const auto provider = weekly_providers::dayTasksProvider(kWednesday);
  QStringList a, b;
  auto owner = std::make_unique<QObject>();
  kit::Watch watchA = c.watch(provider, owner.get(), [&](const auto& v) { if (v.hasValue()) a = titles(v.value()); });
  kit::Watch watchB = c.watch(provider, owner.get(), [&](const auto& v) { if (v.hasValue()) b = titles(v.value()); });
  ASSERT_TRUE(waitUntil([&] { return a == QStringList{"第一件"} && b == a; }));

  const int watched = readsSoFar();
  store.task(QStringLiteral("第二件"), kWednesday);
  ASSERT_TRUE(waitUntil([&] { return a.size() == 2 && b.size() == 2; })) << a.join(',').toStdString();
  // Exactly one extra read is counted for the new task, although two watchers receive it.
  EXPECT_EQ(readsSoFar(), watched + 1) << "two watchers share one live query";

  // One watcher left: the query still follows writes.
  watchA.reset();
  await(store.tasks().updateTask(first, {.title = QStringLiteral("改过的")}));
  ASSERT_TRUE(waitUntil([&] { return b.contains(QStringLiteral("改过的")); }));
  EXPECT_TRUE(c.exists(provider));

  // The last one goes: no more reads of the day, whatever is written.
  watchB.reset();
  // The provider has left the container; after this, writes to the day must cause no reads at all.
  ASSERT_TRUE(waitUntil([&] { return !c.exists(provider); }));
  const int before = readsSoFar();
  store.task(QStringLiteral("第三件"), kWednesday);
  await(store.tasks().updateTask(first, {.title = QStringLiteral("又改了")}));
  EXPECT_EQ(readsSoFar(), before);

  // The trace is removed before the Store closes the database, so no callback runs during later
  // work on the connection.
  await(store.db->run([](kit::SqlConnection& conn) { sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr); }));
}

}  // namespace
