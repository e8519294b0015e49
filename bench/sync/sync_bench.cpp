// The sync paths against raw sqlite3 doing the same work in the same run, and
// a first sync between two devices through the fake service against a lean
// client making the same requests.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <cstring>
#include <unordered_map>

#include "bench_support.h"
#include "services/sync/sync_codec.h"
#include "services/sync/sync_engine.h"
#include "sync/sync_fixture.h"

namespace {

// Ten thousand rows in pages of 500 gives twenty pages, and so twenty transactions, on each side
// of a comparison.
constexpr int kRows = 10'000;
constexpr int kPage = 500;

// Builds `count` task records whose uuids are `prefix` plus the index and whose updatedAt rises by
// one from 1,700,000,000,000. For example, taskRecords(2, "t") gives "t0" and "t1", one
// millisecond apart, so sorting by updatedAt keeps index order. The payload keys are the ones
// rawChangesSince writes, and its dates are in milliseconds.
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

// Declared here so rawInsertSeconds can build its file with it; the definition follows
// kInsertTasks below.
void makeDatabase(const QString& path, bool withTasks);

// The same rows written by hand into a program file (the same schema, indexes
// and triggers): prepared INSERTs, one transaction per page.
double rawInsertSeconds(const QString& path, int count) {
  // The program creates the empty file, so the hand-written inserts meet the program's own tables,
  // indexes and triggers.
  makeDatabase(path, false);
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // sqlite3 leaves foreign-key enforcement off on each new connection, so it is turned on here
  // explicitly.
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* insert = nullptr;
  // Each row is looked up by uuid before its insert, and the result is never read; only the cost
  // of the look-up is paid.
  sqlite3_prepare_v2(db, "SELECT id, updated_at FROM tasks WHERE uuid = ?", -1, &find, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO tasks (uuid, updated_at, sync_deleted, goal_id, date, priority, sort_order, status,"
                     " forwarded_to_task_id, title, created_at, completed_at, rock_week) VALUES (?, ?, 0, NULL, ?, 'A', ?, 'open', NULL, ?, ?, NULL, NULL)",
                     -1, &insert, nullptr);
  QElapsedTimer timer;
  timer.start();
  // Each page of kPage rows gets its own BEGIN and COMMIT, so 10,000 rows make twenty commits, one
  // for each applyRemote call the program makes.
  for (int page = 0; page < count; page += kPage) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // std::min shortens the last page when `count` is not a multiple of kPage.
    for (int i = page; i < std::min(count, page + kPage); ++i) {
      const std::string uuid = "raw" + std::to_string(i);
      const std::string title = "任务 " + std::to_string(i);
      // SQLITE_TRANSIENT makes sqlite3 copy the text, because `uuid` and `title` go out of scope
      // at the end of each pass.
      sqlite3_bind_text(find, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(find);
      // The reset rewinds the statement so it can be stepped again. The next bind replaces the old
      // value.
      sqlite3_reset(find);
      sqlite3_bind_text(insert, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 2, 1'700'000'000'000 + i);
      // The date is stored in seconds: the payload's 1710000000000 ms divided by 1000.
      sqlite3_bind_int64(insert, 3, 1710000000);
      sqlite3_bind_int64(insert, 4, i);
      sqlite3_bind_text(insert, 5, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 6, 1700000000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  // The clock stops before finalize and close, so only the look-ups, inserts and commits are
  // counted.
  const double seconds = timer.nsecsElapsed() / 1e9;
  sqlite3_finalize(find);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return seconds;
}

// ---- raw sqlite3 and a lean client: the same work without the program's layers

class RawDb {
 public:
  // The file is opened read-write without SQLITE_OPEN_CREATE, so it must already exist. The busy
  // timeout waits up to five seconds on locks held by another connection.
  explicit RawDb(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }
  // Result codes are not checked here.
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
  ~Stmt() { sqlite3_finalize(stmt_); }
  sqlite3_stmt* get() const { return stmt_; }
  // Finds a result column by name, with a linear scan over the names; it returns -1 when there is
  // no such column. Names are known after prepare, so this works before the first step.
  int column(const char* name) const {
    for (int c = 0; c < sqlite3_column_count(stmt_); ++c)
      if (std::strcmp(sqlite3_column_name(stmt_, c), name) == 0) return c;
    return -1;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The text is read before its byte count, and the copy uses that length, so any embedded NULs
// survive. A NULL column becomes an empty string.
std::string textAt(sqlite3_stmt* s, int c) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
  return p ? std::string(p, sqlite3_column_bytes(s, c)) : std::string();
}

using UuidById = std::unordered_map<qint64, std::string>;

// Maps each row id of `table` to its uuid, so stored foreign-key ids can be written back as uuids.
UuidById uuidsOf(sqlite3* db, const char* table) {
  UuidById out;
  Stmt s(db, std::string("SELECT id, uuid FROM ") + table);
  while (sqlite3_step(s.get()) == SQLITE_ROW) out.emplace(sqlite3_column_int64(s.get(), 0), textAt(s.get(), 1));
  return out;
}

// The task rows changed since `since`, as the same records with the same
// ordered payloads; the other synced tables are read too (the benchmark
// keeps them empty, which the caller checks through `otherRows`).
QList<SyncRecord> rawChangesSince(sqlite3* db, qint64 since, int* otherRows) {
  // The id-to-uuid maps are built before any change query. The task payload looks up goals and
  // tasks.
  std::unordered_map<std::string, UuidById> uuids;
  for (const char* table : {"governing_values", "goals", "tasks", "journal_entries"}) uuids[table] = uuidsOf(db, table);
  QList<SyncRecord> out;
  *otherRows = 0;
  // Every synced table is queried with the same filter, so the baseline scans as much as the
  // program does. Rows outside tasks are only counted.
  for (const char* table : {"governing_values", "goals", "tasks", "appointments", "journal_entries", "index_entries",
                            "weekly_items", "weekly_notes", "appendix_pages"}) {
    Stmt s(db, std::string("SELECT * FROM ") + table + " WHERE updated_at > ?");
    sqlite3_bind_int64(s.get(), 1, since);
    if (std::strcmp(table, "tasks") != 0) {
      while (sqlite3_step(s.get()) == SQLITE_ROW) ++*otherRows;
      continue;
    }
    // Column positions are resolved once per table by name, so they follow the order of the
    // schema's SELECT *.
    const int uuid = s.column("uuid"), updatedAt = s.column("updated_at"), deleted = s.column("sync_deleted");
    const int goal = s.column("goal_id"), date = s.column("date"), priority = s.column("priority"),
              sortOrder = s.column("sort_order"), status = s.column("status"), forwarded = s.column("forwarded_to_task_id"),
              title = s.column("title"), createdAt = s.column("created_at"), completedAt = s.column("completed_at"),
              rockWeek = s.column("rock_week");
    // These helpers turn SQL NULL into JSON null. dateMs turns stored seconds into milliseconds,
    // so 1710000000 becomes 1710000000000.
    auto isNull = [&](int c) { return sqlite3_column_type(s.get(), c) == SQLITE_NULL; };
    auto text = [&](int c) { return isNull(c) ? Json(nullptr) : Json(textAt(s.get(), c)); };
    auto number = [&](int c) { return isNull(c) ? Json(nullptr) : Json(sqlite3_column_int64(s.get(), c)); };
    auto dateMs = [&](int c) { return isNull(c) ? Json(nullptr) : Json(sqlite3_column_int64(s.get(), c) * 1000); };
    // Turns a stored row id into the referenced row's uuid. It gives null when the column is NULL
    // or the id is not in that table's map.
    auto ref = [&](int c, const char* target) {
      if (isNull(c)) return Json(nullptr);
      const auto& map = uuids[target];
      auto it = map.find(sqlite3_column_int64(s.get(), c));
      return it == map.end() ? Json(nullptr) : Json(it->second);
    };
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
      SyncRecord r;
      r.collection = QString::fromLatin1(table);
      r.uuid = QString::fromStdString(textAt(s.get(), uuid));
      r.updatedAt = sqlite3_column_int64(s.get(), updatedAt);
      r.deleted = sqlite3_column_int64(s.get(), deleted) != 0;
      Json payload = Json::object();
      payload["goalUuid"] = ref(goal, "goals");
      payload["date"] = dateMs(date);
      payload["priority"] = text(priority);
      payload["sortOrder"] = number(sortOrder);
      payload["status"] = text(status);
      payload["forwardedToTaskUuid"] = ref(forwarded, "tasks");
      payload["title"] = text(title);
      payload["createdAt"] = dateMs(createdAt);
      payload["completedAt"] = dateMs(completedAt);
      payload["rockWeek"] = text(rockWeek);
      r.payload = std::move(payload);
      out.push_back(std::move(r));
    }
  }
  // Merges all tables into one timeline ordered by updatedAt. The sort is stable, so equal stamps
  // keep their table and row order.
  std::stable_sort(out.begin(), out.end(), [](const SyncRecord& a, const SyncRecord& b) { return a.updatedAt < b.updatedAt; });
  return out;
}

// One device's sync as a lean client makes it: the same requests in the same
// order with the same page sizes (calendar status, encryption status, pushes
// of 1000, pulls of 500), one read for the push, and per pulled record one
// look-up and, when it is new, one insert, a transaction per page.
class LeanClient {
 public:
  // Keep-alive lets the status reads, pushes and pulls reuse one connection.
  LeanClient(const fake_service::FakeService& fake, const QString& dbPath, std::string token)
      : http_("127.0.0.1", fake.port()), db_(dbPath), auth_{{"Authorization", "Bearer " + token}} {
    http_.set_keep_alive(true);
  }

  // Seconds spent waiting for answers: the service's share and the wire.
  double wireSeconds() const { return wireNs_ / 1e9; }

  // False when a request failed.
  bool syncNow() {
    // Both status reads come first, then the push, then the pull. The && operators stop at the
    // first failure.
    if (!get("/api/integrations/status") || !get("/api/sync/e2ee")) return false;
    return push() && pull();
  }

 private:
  // Only the request itself is timed. A transport failure or any status other than 200 gives
  // nullopt. The parse does not throw, and a body that is not JSON fails the is_object check in
  // pull.
  std::optional<Json> get(const std::string& path) {
    QElapsedTimer wire;
    wire.start();
    auto res = http_.Get(path.c_str(), auth_);
    wireNs_ += wire.nsecsElapsed();
    if (!res || res->status != 200) return std::nullopt;
    return Json::parse(res->body, nullptr, false);
  }

  bool push() {
    int otherRows = 0;
    // On a first sync pushedUpTo_ is 0, so every row is read at once.
    const QList<SyncRecord> records = rawChangesSince(db_.get(), pushedUpTo_, &otherRows);
    // Batches of SyncEngine::kPushBatch records each: with 1000, 10,000 records make ten POSTs.
    for (qsizetype first = 0; first < records.size(); first += SyncEngine::kPushBatch) {
      Json batch = Json::array();
      for (qsizetype i = first; i < std::min<qsizetype>(records.size(), first + SyncEngine::kPushBatch); ++i) {
        const SyncRecord& r = records[i];
        batch.push_back(Json{{"collection", r.collection.toStdString()},
                             {"uuid", r.uuid.toStdString()},
                             {"payload", r.payload},
                             {"updatedAt", r.updatedAt},
                             {"deleted", r.deleted}});
      }
      const std::string body = Json{{"records", std::move(batch)}}.dump();
      QElapsedTimer wire;
      wire.start();
      auto res = http_.Post("/api/sync/push", auth_, body, "application/json");
      wireNs_ += wire.nsecsElapsed();
      if (!res || res->status != 200) return false;
    }
    // The mark moves only after every batch has succeeded. An early return leaves it in place, so
    // a later push starts again from the old mark.
    for (const auto& r : records) pushedUpTo_ = std::max(pushedUpTo_, r.updatedAt);
    return true;
  }

  bool pull() {
    // Both statements are prepared once for the whole pull and reused for every record of every
    // page.
    Stmt find(db_.get(), "SELECT id, updated_at FROM tasks WHERE uuid = ?");
    Stmt insert(db_.get(),
                "INSERT INTO tasks (uuid, updated_at, sync_deleted, goal_id, date, priority, sort_order, status,"
                " forwarded_to_task_id, title, created_at, completed_at, rock_week) VALUES (?, ?, ?, NULL, ?, ?, ?, ?, NULL, ?, ?, ?, ?)");
    for (;;) {
      auto page = get("/api/sync/pull?since=" + std::to_string(pulledSeq_) + "&limit=500");
      if (!page || !page->is_object()) return false;
      // Each pulled page is applied in a single transaction.
      db_.exec("BEGIN");
      for (const Json& r : (*page)["records"]) {
        const std::string uuid = r["uuid"];
        const qint64 stamp = r["updatedAt"];
        sqlite3_bind_text(find.get(), 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        // A record is skipped when a row with its uuid already holds an equal or later updatedAt.
        const bool known = sqlite3_step(find.get()) == SQLITE_ROW && sqlite3_column_int64(find.get(), 1) >= stamp;
        sqlite3_reset(find.get());
        if (known) continue;
        const Json& p = r["payload"];
        auto bindText = [&](int i, const char* key) {
          const Json& v = p[key];
          if (v.is_string()) sqlite3_bind_text(insert.get(), i, v.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
          else sqlite3_bind_null(insert.get(), i);
        };
        auto bindSeconds = [&](int i, const char* key) {
          const Json& v = p[key];
          // Milliseconds become whole seconds, so 1710000000000 becomes 1710000000.
          if (v.is_number()) sqlite3_bind_int64(insert.get(), i, v.get<qint64>() / 1000);
          else sqlite3_bind_null(insert.get(), i);
        };
        sqlite3_bind_text(insert.get(), 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.get(), 2, stamp);
        // The deleted flag is 1 only when the JSON value is literally true.
        sqlite3_bind_int(insert.get(), 3, r["deleted"] == true ? 1 : 0);
        bindSeconds(4, "date");
        bindText(5, "priority");
        // sortOrder falls back to 0 when the payload holds no number.
        sqlite3_bind_int64(insert.get(), 6, p["sortOrder"].is_number() ? p["sortOrder"].get<qint64>() : 0);
        bindText(7, "status");
        bindText(8, "title");
        bindSeconds(9, "createdAt");
        bindSeconds(10, "completedAt");
        bindText(11, "rockWeek");
        sqlite3_step(insert.get());
        sqlite3_reset(insert.get());
      }
      db_.exec("COMMIT");
      const qint64 next = (*page)["nextSeq"];
      // This stops the loop when the service says there is more but its cursor has not moved past
      // pulledSeq_; otherwise the same page would be fetched without end.
      if (next <= pulledSeq_ && (*page)["hasMore"] == true) return false;
      pulledSeq_ = next;
      // Pulling ends on the first page whose hasMore is not true.
      if ((*page)["hasMore"] != true) return true;
    }
  }

  httplib::Client http_;
  RawDb db_;
  httplib::Headers auth_;
  qint64 pushedUpTo_ = 0;
  qint64 pulledSeq_ = 0;
  // This adds up the nanoseconds of every GET and POST across syncNow calls.
  qint64 wireNs_ = 0;
};

// The records are built once. Each iteration gets a fresh program database and a fresh raw file,
// and each side is timed with its own clock. The ratio divides the summed program time by the
// summed raw time.
void BM_ApplyRemote10kInPagesOf500(benchmark::State& state) {
  const auto records = taskRecords(kRows, QStringLiteral("t"));
  double ours = 0, raw = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sync_test::Db db;
    SyncCodec codec(db.database());
    // This forces the database to open and create its schema while timing is paused, so the first
    // page does not pay for it.
    sync_test::await(db.database()->run([](kit::SqlConnection& c) { return c.userVersion(); }));  // open and create first
    QTemporaryDir rawDir;
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    // Each page is awaited before the next one is sent, as twenty separate applyRemote calls.
    for (int page = 0; page < kRows; page += kPage) sync_test::await(codec.applyRemote(records.mid(page, kPage)));
    ours += timer.nsecsElapsed() / 1e9;
    state.PauseTiming();
    // The baseline runs while timing is paused, so the framework's time holds only the program's
    // applies.
    raw += rawInsertSeconds(rawDir.filePath(QStringLiteral("raw.sqlite")), kRows);
    state.ResumeTiming();
  }
  state.counters["ratio_vs_sqlite"] = ours / raw;
  state.counters["sqlite_s"] = raw / state.iterations();
}

// Ten thousand changed tasks turned into records, against raw sqlite3 reading
// the same file and building the same records with the same ordered payloads.
void BM_ChangesSince10k(benchmark::State& state) {
  // The setup runs once. The program fills the file, and a second raw connection reads that same
  // file.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("orvanta.sqlite"));
  auto db = std::make_shared<AppDatabase>(path);
  sync_test::DbAccess access(db);
  SyncCodec codec(db);
  const auto records = taskRecords(kRows, QStringLiteral("t"));
  for (int page = 0; page < kRows; page += kPage) sync_test::await(codec.applyRemote(records.mid(page, kPage)));
  RawDb raw(path);
  {
    int otherRows = 0;
    const auto ours = sync_test::await(codec.changesSince(0));
    const auto theirs = rawChangesSince(raw.get(), 0, &otherRows);
    // Before anything is measured, the two sides must produce equal record lists with no rows in
    // other tables and exactly kRows records; otherwise the benchmark is skipped.
    if (ours != theirs || otherRows != 0 || ours.size() != kRows) state.SkipWithError("the baseline builds other records");
  }
  double oursSeconds = 0, rawSeconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // Both sides are timed in every iteration, one after the other, on the same unchanged file.
    auto out = sync_test::await(codec.changesSince(0));
    oursSeconds += timer.nsecsElapsed() / 1e9;
    benchmark::DoNotOptimize(out.size());
    timer.restart();
    int otherRows = 0;
    auto baseline = rawChangesSince(raw.get(), 0, &otherRows);
    rawSeconds += timer.nsecsElapsed() / 1e9;
    benchmark::DoNotOptimize(baseline.size());
  }
  state.counters["ratio_vs_sqlite"] = oursSeconds / rawSeconds;
  state.counters["sqlite_ms"] = 1000 * rawSeconds / state.iterations();
  state.counters["ours_ms"] = 1000 * oursSeconds / state.iterations();
  // The program database is closed once the loop ends.
  testing_support::waitFor(db->close(), sync_test::kWaitMs);
}

// A recursive CTE counts from 1 to %1, which QString::arg fills with kRows. It inserts uuids 't1'
// to 't10000' with updated_at 1001 to 11000. Columns it does not list take whatever the schema
// gives them.
constexpr const char* kInsertTasks =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "INSERT INTO tasks (uuid, updated_at, title, created_at) SELECT 't' || i, 1000 + i, '任务' || i, 1700000000 FROM n";

// Creates a program database at `path` (schema, indexes, triggers), with the
// benchmark's tasks when `withTasks`.
void makeDatabase(const QString& path, bool withTasks) {
  auto db = std::make_shared<AppDatabase>(path);
  sync_test::DbAccess access(db);
  // With no tasks wanted, the database is still opened, which creates the schema.
  if (withTasks) access.exec(QString::fromLatin1(kInsertTasks).arg(kRows));
  else sync_test::await(db->run([](kit::SqlConnection& c) { return c.userVersion(); }));
  // Waiting for the close before returning ensures that the next connection to this file finds it
  // fully written.
  testing_support::waitFor(db->close(), sync_test::kWaitMs);
}

// A first sync of 10,000 tasks from one device to another through the fake
// service: device A pushes them and pulls them back, device B pulls them. The
// program's client against the lean one, each on a fresh service and fresh
// files, the same requests and pages on the wire.
void BM_FirstSync10kBetweenDevices(benchmark::State& state) {
  // All of the work runs in paused time and is measured by the benchmark's own clocks. Each block
  // gets its own fake service and temporary files, which are destroyed when the block ends.
  double oursSeconds = 0, leanSeconds = 0, wireSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      fake_service::FakeService fake;
      // TAVRIN_SERVICE_URL is set to this fake service's origin while the program's devices run;
      // it is unset after the loop.
      qputenv("TAVRIN_SERVICE_URL", fake.origin().toUtf8());
      fake.createAccount("bench@example.com", "secret1");
      QTemporaryDir dir;
      sync_test::Device a(dir.filePath(QStringLiteral("a.sqlite")));
      sync_test::Device b(dir.filePath(QStringLiteral("b.sqlite")));
      a.signIn(fake, "bench@example.com");
      b.signIn(fake, "bench@example.com");
      a.db().exec(QString::fromLatin1(kInsertTasks).arg(kRows));
      // Counting opens device B's file before the clock starts.
      b.db().count("tasks");  // open the file before the clock starts
      QElapsedTimer timer;
      timer.start();
      const bool synced = !a.syncNow() && !b.syncNow();
      oursSeconds += timer.nsecsElapsed() / 1e9;
      if (!synced || b.db().count("tasks") != kRows) state.SkipWithError("the program's second device did not receive every row");
    }
    {
      fake_service::FakeService fake;
      // The lean clients use the token from account creation directly and make no sign-in request.
      const std::string token = fake.createAccount("bench@example.com", "secret1");
      QTemporaryDir dir;
      const QString pathA = dir.filePath(QStringLiteral("a.sqlite")), pathB = dir.filePath(QStringLiteral("b.sqlite"));
      // Device A's file gets the 10,000 tasks from the same CTE the program's device receives; B's
      // file starts with the schema only.
      makeDatabase(pathA, true);
      makeDatabase(pathB, false);
      LeanClient a(fake, pathA, token);
      LeanClient b(fake, pathB, token);
      QElapsedTimer timer;
      timer.start();
      // A pushes its rows in ten batches and pulls them back, then B pulls them all.
      const bool synced = a.syncNow() && b.syncNow();
      leanSeconds += timer.nsecsElapsed() / 1e9;
      wireSeconds += a.wireSeconds() + b.wireSeconds();
      // A fresh connection counts B's rows after the sync.
      RawDb check(pathB);
      Stmt count(check.get(), "SELECT COUNT(*) FROM tasks");
      sqlite3_step(count.get());
      if (!synced || sqlite3_column_int64(count.get(), 0) != kRows) state.SkipWithError("the lean second device did not receive every row");
    }
    state.ResumeTiming();
  }
  qunsetenv("TAVRIN_SERVICE_URL");
  state.counters["ratio_vs_lean"] = oursSeconds / leanSeconds;
  state.counters["lean_ms"] = 1000 * leanSeconds / state.iterations();
  // Of the lean client's time, how much went on waiting for the service.
  state.counters["lean_wire_ms"] = 1000 * wireSeconds / state.iterations();
  state.counters["ours_ms"] = 1000 * oursSeconds / state.iterations();
}

}  // namespace

// Each benchmark runs a fixed number of iterations and reports wall-clock time, so work done off
// this thread and waits on the service are counted.
BENCHMARK(BM_ApplyRemote10kInPagesOf500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ChangesSince10k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FirstSync10kBetweenDevices)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Benchmarks run inside a QApplication, offscreen unless QT_QPA_PLATFORM names a platform.
int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
