// The sync paths against raw sqlite3 doing the same work in the same run,
// and the wall time of a first sync between two devices over loopback.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "services/sync/sync_codec.h"
#include "sync/sync_fixture.h"

namespace {

constexpr int kRows = 10'000;
constexpr int kPage = 500;

QList<SyncRecord> taskRecords(int count, const QString& prefix) {
  QList<SyncRecord> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    SyncRecord r;
    r.collection = QStringLiteral("tasks");
    r.uuid = prefix + QString::number(i);
    r.updatedAt = 1'700'000'000'000 + i;
    r.payload = Json{{"goalUuid", nullptr}, {"date", 1710000000000}, {"priority", "A"}, {"sortOrder", i},
                     {"status", "open"}, {"forwardedToTaskUuid", nullptr}, {"title", "任务 " + std::to_string(i)},
                     {"createdAt", 1700000000000}, {"completedAt", nullptr}, {"rockWeek", nullptr}};
    out.push_back(std::move(r));
  }
  return out;
}

// The same rows written by hand: prepared INSERTs, one transaction per page.
double rawInsertSeconds(const QString& path, int count) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db,
               "CREATE TABLE tasks (uuid TEXT NOT NULL, updated_at INTEGER NOT NULL, sync_deleted INTEGER NOT NULL DEFAULT 0,"
               " id INTEGER PRIMARY KEY AUTOINCREMENT, goal_id INTEGER, date INTEGER, priority TEXT NOT NULL, sort_order INTEGER NOT NULL,"
               " status TEXT NOT NULL, forwarded_to_task_id INTEGER, title TEXT NOT NULL, created_at INTEGER NOT NULL,"
               " completed_at INTEGER, rock_week TEXT);"
               "CREATE UNIQUE INDEX idx_tasks_uuid ON tasks (uuid);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, updated_at FROM tasks WHERE uuid = ?", -1, &find, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO tasks (uuid, updated_at, sync_deleted, goal_id, date, priority, sort_order, status,"
                     " forwarded_to_task_id, title, created_at, completed_at, rock_week) VALUES (?, ?, 0, NULL, ?, 'A', ?, 'open', NULL, ?, ?, NULL, NULL)",
                     -1, &insert, nullptr);
  QElapsedTimer timer;
  timer.start();
  for (int page = 0; page < count; page += kPage) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = page; i < std::min(count, page + kPage); ++i) {
      const std::string uuid = "raw" + std::to_string(i);
      const std::string title = "任务 " + std::to_string(i);
      sqlite3_bind_text(find, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(find);
      sqlite3_reset(find);
      sqlite3_bind_text(insert, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 2, 1'700'000'000'000 + i);
      sqlite3_bind_int64(insert, 3, 1710000000);
      sqlite3_bind_int64(insert, 4, i);
      sqlite3_bind_text(insert, 5, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 6, 1700000000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  sqlite3_finalize(find);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return seconds;
}

double rawSelectSeconds(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM tasks WHERE updated_at > ?", -1, &stmt, nullptr);
  sqlite3_bind_int64(stmt, 1, 0);
  QElapsedTimer timer;
  timer.start();
  qint64 sum = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) sum += sqlite3_column_bytes(stmt, c);
      else sum += sqlite3_column_int64(stmt, c);
    }
  }
  benchmark::DoNotOptimize(sum);
  const double seconds = timer.nsecsElapsed() / 1e9;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return seconds;
}

void BM_ApplyRemote10kInPagesOf500(benchmark::State& state) {
  const auto records = taskRecords(kRows, QStringLiteral("t"));
  double ours = 0, raw = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sync_test::Db db;
    SyncCodec codec(db.database());
    sync_test::await(db.database()->run([](kit::SqlConnection& c) { return c.userVersion(); }));  // open and create first
    QTemporaryDir rawDir;
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    for (int page = 0; page < kRows; page += kPage) sync_test::await(codec.applyRemote(records.mid(page, kPage)));
    ours += timer.nsecsElapsed() / 1e9;
    state.PauseTiming();
    raw += rawInsertSeconds(rawDir.filePath(QStringLiteral("raw.sqlite")), kRows);
    state.ResumeTiming();
  }
  state.counters["ratio_vs_sqlite"] = ours / raw;
  state.counters["sqlite_s"] = raw / state.iterations();
}

void BM_ChangesSince10k(benchmark::State& state) {
  sync_test::Db db;
  SyncCodec codec(db.database());
  const auto records = taskRecords(kRows, QStringLiteral("t"));
  for (int page = 0; page < kRows; page += kPage) sync_test::await(codec.applyRemote(records.mid(page, kPage)));
  QTemporaryDir rawDir;
  const QString rawPath = rawDir.filePath(QStringLiteral("raw.sqlite"));
  rawInsertSeconds(rawPath, kRows);
  double ours = 0, raw = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto out = sync_test::await(codec.changesSince(0));
    ours += timer.nsecsElapsed() / 1e9;
    benchmark::DoNotOptimize(out.size());
    state.PauseTiming();
    raw += rawSelectSeconds(rawPath);
    state.ResumeTiming();
  }
  state.counters["ratio_vs_sqlite"] = ours / raw;
  state.counters["sqlite_s"] = raw / state.iterations();
}

void BM_FirstSync10kBetweenDevices(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fake_service::FakeService fake;
    qputenv("TAVRIN_SERVICE_URL", fake.origin().toUtf8());
    fake.createAccount("bench@example.com", "secret1");
    QTemporaryDir dir;
    sync_test::Device a(dir.filePath(QStringLiteral("a.sqlite")));
    sync_test::Device b(dir.filePath(QStringLiteral("b.sqlite")));
    a.signIn(fake, "bench@example.com");
    b.signIn(fake, "bench@example.com");
    a.db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO tasks (uuid, updated_at, title, created_at) SELECT 't' || i, 1000 + i, '任务' || i, 1700000000 FROM n")
                    .arg(kRows));
    state.ResumeTiming();
    a.syncNow();
    b.syncNow();
    state.PauseTiming();
    if (b.db().count("tasks") != kRows) state.SkipWithError("the second device did not receive every row");
    state.ResumeTiming();
  }
  qunsetenv("TAVRIN_SERVICE_URL");
}

}  // namespace

BENCHMARK(BM_ApplyRemote10kInPagesOf500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ChangesSince10k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FirstSync10kBetweenDevices)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
