// The store against raw sqlite3 doing the same work in the same run.
//
//   add_tasks      10,000 TaskRepo::addTask in one transaction
//   reemit         a task update until the watching watchDailyTasks list has
//                  the new value on the UI thread, 100,000 tasks in the table;
//                  raw does the same update and the same query, through the
//                  same index of the same file, reading every column
//   journal_search JournalRepo::search over ten years of daily 1 KB entries
//
// Each of ours reports `ratio` = our time / raw time per iteration, measured
// side by side in the same iteration so machine noise hits both.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <optional>

#include "bench/support/raw_sqlite.h"
#include "common/date_ext.h"
#include "common/uuid.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"

namespace {

// Sleeps in the event loop (as the UI thread does) rather than spinning, so
// the worker is not competing with the waiting thread for a core.
template <class T>
T await(QFuture<T> f) {
  if (!f.isFinished()) {
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(f);
    if (!f.isFinished()) loop.exec();
  }
  if constexpr (!std::is_void_v<T>) return f.result();
}

// Runs the event loop until `done` holds, sleeping between events.
template <class F>
void spinUntil(F done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

using bench::check;
using bench::readColumns;

// A schema-identical file for the raw baseline (indexes included): ours
// creates it, raw opens it.
QString makeFile(QTemporaryDir& dir, const char* name) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  AppDatabase db(path);
  await(db.run([](kit::SqlConnection& c) { return c.userVersion(); }));
  return path;
}

sqlite3* openRaw(const QString& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), db);
  check(sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), db);
  return db;
}

// The same insert the store makes: every column addTask writes bound as a
// parameter (NULLs and the priority too), in the store's column order.
double rawAddTasks(sqlite3* db, int n, qint64 day) {
  QElapsedTimer t;
  t.start();
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "INSERT INTO tasks (uuid, updated_at, goal_id, date, priority, sort_order, title, rock_week) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db);
  for (int i = 0; i < n; ++i) {
    const QByteArray title = QStringLiteral("task %1").arg(i).toUtf8();
    const QByteArray id = uuid::generateUuidV4().toUtf8();
    sqlite3_bind_text(stmt, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, uuid::syncNowMs());
    sqlite3_bind_null(stmt, 3);
    sqlite3_bind_int64(stmt, 4, day);
    sqlite3_bind_text(stmt, 5, "B", 1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 6, i);
    sqlite3_bind_text(stmt, 7, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_null(stmt, 8);
    check(sqlite3_step(stmt), db);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return t.nsecsElapsed() / 1e9;
}

void BM_AddTask10k(benchmark::State& state) {
  QTemporaryDir dir;
  const QString oursPath = makeFile(dir, "ours.sqlite");
  const QString rawPath = makeFile(dir, "raw.sqlite");
  auto db = std::make_shared<AppDatabase>(oursPath);
  TaskRepo repo(db);
  sqlite3* raw = openRaw(rawPath);
  const QDate day(2025, 3, 12);
  double ours = 0, base = 0, issue = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // Jobs run in order on one connection, so the bracket holds all 10,000.
    db->run([](kit::SqlConnection& c) { c.execute("BEGIN IMMEDIATE"); });
    for (int i = 0; i < 10000; ++i) repo.addTask(QStringLiteral("task %1").arg(i), {.date = day, .sortOrder = i});
    issue += t.nsecsElapsed() / 1e9;
    await(db->run([](kit::SqlConnection& c) { c.execute("COMMIT"); }));
    const double o = t.nsecsElapsed() / 1e9;
    const double r = rawAddTasks(raw, 10000, date_ext::toStoredSeconds(day));
    ours += o;
    base += r;
    state.SetIterationTime(o);
  }
  sqlite3_close(raw);
  state.counters["raw_ms"] = base * 1000 / state.iterations();
  state.counters["issue_ms"] = issue * 1000 / state.iterations();  // UI-thread time spent issuing the calls
  state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_AddTask10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same inserts as one job: the SQL layer's own cost without a job per call.
void BM_DescriptorInsert10kOneJob(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = std::make_shared<AppDatabase>(makeFile(dir, "ours.sqlite"));
  sqlite3* raw = openRaw(makeFile(dir, "raw.sqlite"));
  const QDate day(2025, 3, 12);
  double ours = 0, base = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    await(db->transaction([day](kit::SqlConnection& c) {
      for (int i = 0; i < 10000; ++i)
        c.insert(tables::tasks(), TasksCompanion::insert(QStringLiteral("task %1").arg(i), kit::Value<qint64>::null(),
                                                         kit::present(day), kit::present(TaskPriority::B),
                                                         kit::present(qint64(i)), kit::Value<QString>::null())
                                      .toColumns());
    }));
    const double o = t.nsecsElapsed() / 1e9;
    const double r = rawAddTasks(raw, 10000, date_ext::toStoredSeconds(day));
    ours += o;
    base += r;
    state.SetIterationTime(o);
  }
  sqlite3_close(raw);
  state.counters["raw_ms"] = base * 1000 / state.iterations();
  state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_DescriptorInsert10kOneJob)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void fillTasks(const QString& path, int n) {
  sqlite3* db = openRaw(path);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO tasks (title, date, priority, sort_order, uuid, updated_at) VALUES (?, ?, ?, ?, ?, 1)",
                     -1, &stmt, nullptr);
  const QDate first(2000, 1, 1);
  for (int i = 0; i < n; ++i) {
    const QByteArray title = QStringLiteral("task %1").arg(i).toUtf8();
    const QByteArray id = uuid::generateUuidV4().toUtf8();
    sqlite3_bind_text(stmt, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, date_ext::toStoredSeconds(first.addDays(i / 10)));  // ten a day
    sqlite3_bind_text(stmt, 3, i % 3 == 0 ? "A" : i % 3 == 1 ? "B" : "C", 1, SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 4, i);
    sqlite3_bind_text(stmt, 5, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(stmt), db);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Raw: the same update, then the same daily query with every row read out,
// both statements prepared once as the store's connection keeps them.
struct RawReemit {
  sqlite3* db;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* query = nullptr;

  explicit RawReemit(sqlite3* connection) : db(connection) {
    check(sqlite3_prepare_v2(db, "UPDATE tasks SET title = ?, updated_at = ? WHERE id = ?", -1, &update, nullptr), db);
    check(sqlite3_prepare_v2(db,
                             "SELECT * FROM tasks WHERE date = ? AND sync_deleted = 0 ORDER BY priority ASC, "
                             "sort_order ASC",
                             -1, &query, nullptr),
          db);
  }
  ~RawReemit() {
    sqlite3_finalize(update);
    sqlite3_finalize(query);
  }

  double run(qint64 taskId, qint64 day, int k) {
    QElapsedTimer t;
    t.start();
    const QByteArray title = QStringLiteral("renamed %1").arg(k).toUtf8();
    sqlite3_bind_text(update, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, uuid::syncNowMs());
    sqlite3_bind_int64(update, 3, taskId);
    check(sqlite3_step(update), db);
    sqlite3_reset(update);
    sqlite3_bind_int64(query, 1, day);
    int rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      readColumns(query);
      ++rows;
    }
    sqlite3_reset(query);
    benchmark::DoNotOptimize(rows);
    return t.nsecsElapsed() / 1e9;
  }
};

void BM_ReemitWith100kTasks(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = makeFile(dir, "ours.sqlite");
  fillTasks(path, 100000);
  auto db = std::make_shared<AppDatabase>(path);
  TaskRepo repo(db);
  sqlite3* raw = openRaw(path);
  const QDate day = QDate(2000, 1, 1).addDays(5000);
  const qint64 taskId = 50001;  // one of that day's ten
  QList<Task> latest;
  int emissions = 0;
  auto subscription = repo.watchDailyTasks(day).listen([&](const QList<Task>& tasks) {
    latest = tasks;
    ++emissions;
  });
  spinUntil([&] { return emissions > 0; });
  double ours = 0, base = 0, worst = 0;
  int k = 0;
  std::optional<RawReemit> rawReemit(std::in_place, raw);
  for (auto _ : state) {
    const QString title = QStringLiteral("ours %1").arg(++k);
    const int before = emissions;
    QElapsedTimer t;
    t.start();
    repo.updateTask(taskId, {.title = title});
    auto hasIt = [&] {
      for (const Task& task : latest)
        if (task.id == taskId && task.title == title) return true;
      return false;
    };
    spinUntil([&] { return emissions > before && hasIt(); });
    const double o = t.nsecsElapsed() / 1e9;
    const double r = rawReemit->run(taskId, date_ext::toStoredSeconds(day), k);
    ours += o;
    base += r;
    worst = std::max(worst, o);
    state.SetIterationTime(o);
  }
  rawReemit.reset();
  sqlite3_close(raw);
  state.counters["raw_ms"] = base * 1000 / state.iterations();
  state.counters["worst_ms"] = worst * 1000;
  state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_ReemitWith100kTasks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Prepared once, as the store's connection keeps its statements.
double rawSearch(sqlite3* db, sqlite3_stmt* q, const QByteArray& pattern, int* found) {
  QElapsedTimer t;
  t.start();
  sqlite3_bind_text(q, 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
  int rows = 0;
  while (sqlite3_step(q) == SQLITE_ROW) {
    readColumns(q);
    ++rows;
  }
  check(sqlite3_reset(q), db);
  *found = rows;
  return t.nsecsElapsed() / 1e9;
}

void BM_JournalSearchTenYears(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = makeFile(dir, "ours.sqlite");
  {
    sqlite3* db = openRaw(path);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO journal_entries (date, content, uuid, updated_at) VALUES (?, ?, ?, 1)", -1,
                       &stmt, nullptr);
    const QDate first(2015, 1, 1);
    const QString filler = QString::fromUtf8("今天记下一些事情，计划与回顾。").repeated(24);  // ~1 KB of UTF-8
    for (int i = 0; i < 3653; ++i) {
      QString content = filler;
      if (i % 100 == 0) content += QStringLiteral(" 灯塔 ");  // a word found on 37 days
      const QByteArray text = content.toUtf8();
      const QByteArray id = uuid::generateUuidV4().toUtf8();
      sqlite3_bind_int64(stmt, 1, date_ext::toStoredSeconds(first.addDays(i)));
      sqlite3_bind_text(stmt, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
      check(sqlite3_step(stmt), db);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  auto db = std::make_shared<AppDatabase>(path);
  JournalRepo repo(db);
  sqlite3* raw = openRaw(path);
  const QByteArray pattern = QString::fromUtf8("%灯塔%").toUtf8();
  sqlite3_stmt* search = nullptr;
  check(sqlite3_prepare_v2(raw,
                           "SELECT * FROM journal_entries WHERE content LIKE ? ESCAPE '\\' AND sync_deleted = 0 "
                           "ORDER BY date DESC",
                           -1, &search, nullptr),
        raw);
  double ours = 0, base = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const QList<JournalEntry> found = await(repo.search(QString::fromUtf8("灯塔")));
    const double o = t.nsecsElapsed() / 1e9;
    int rawFound = 0;
    const double r = rawSearch(raw, search, pattern, &rawFound);
    if (found.size() != rawFound) state.SkipWithError("result counts differ");
    ours += o;
    base += r;
    state.SetIterationTime(o);
  }
  sqlite3_finalize(search);
  sqlite3_close(raw);
  state.counters["raw_ms"] = base * 1000 / state.iterations();
  state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_JournalSearchTenYears)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
