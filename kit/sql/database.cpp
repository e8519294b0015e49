/*
 * Runs SQLite on a single worker thread. SqlConnection wraps the handle: it keeps a cache of
 * prepared statements, binds and reads typed values, nests transactions through savepoints, and
 * keeps a list of table notices for each transaction level. SqlCore owns that connection, the job
 * queue the worker drains, and the listeners on the UI side. A finished job's notices are queued
 * for the UI thread before its done or failed callback is called. Live queries run their query
 * again on the worker whenever a notice names one of their tables, and notices that arrive during
 * a run are folded into a single rerun.
 */
#include "kit/sql/database.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "kit/sql/error_text.h"

namespace kit {

namespace {

// SQLite keeps one process-wide temporary directory; set it once, before the
// first connection, to the platform's (sandboxed systems have no /tmp of
// their own).
void setTempDirectoryOnce() {
  // call_once makes the process-wide pointer be set only once, even when several databases open at
  // the same moment. An empty temp path leaves SQLite's own default. The copy is made with
  // sqlite3_mprintf because SQLite expects this global to hold memory from its own allocator.
  static std::once_flag once;
  std::call_once(once, [] {
    const QByteArray dir = QDir::tempPath().toUtf8();
    if (dir.isEmpty()) return;
    sqlite3_temp_directory = sqlite3_mprintf("%s", dir.constData());
  });
}

// With a handle, the text is SQLite's message for that handle's last error; without one, it is the
// generic text for rc.
QString describe(sqlite3* db, int rc) {
  const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return QString::fromUtf8(text ? text : sqlite3_errstr(rc));
}

// The user's words for a failure; empty when it has none.
QString wordsFor(sqlite3* db, int rc) { return sqliteErrorText(rc, db ? sqlite3_system_errno(db) : 0); }

// The words, or the store's own English behind a lead.
QString failureText(sqlite3* db, int rc, const QString& storeText) {
  // wordsFor supplies wording for the user when sqliteErrorText has some for this code and the
  // system errno; otherwise SQLite's own text is put behind a fixed lead.
  const QString words = wordsFor(db, rc);
  return words.isEmpty() ? QStringLiteral("数据库错误：%1").arg(storeText) : words;
}

}  // namespace

// ---- SqlConnection --------------------------------------------------------

SqlConnection::~SqlConnection() { closeHandle(); }

// Every cached statement is finalized before the handle is closed. depth_ and notices_ go back to
// a single empty base level, so a reopened connection starts outside any transaction with nothing
// pending.
void SqlConnection::closeHandle() {
  for (sqlite3_stmt* stmt : std::as_const(cache_)) sqlite3_finalize(stmt);
  cache_.clear();
  finalizeInserts();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  depth_ = 0;
  notices_.assign(1, {});
}

// The extended code is read from the handle when there is one. fail always throws, so a caller
// goes past a fail() call only on success.
void SqlConnection::fail(int rc, const QString& sql) {
  const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
  const QString message = failureText(db_, code, describe(db_, rc));
  Q_UNUSED(sql);
  throw SqlError(message, code);
}

// The cache is keyed by the exact SQL text. A hit is reset and has its bindings cleared, so values
// from the previous use do not carry over. When 256 statements are cached, the whole cache is
// finalized and starts empty.
sqlite3_stmt* SqlConnection::prepare(const QString& sql) {
  if (!db_) throw SqlError(QStringLiteral("数据库未打开"));
  auto it = cache_.constFind(sql);
  if (it != cache_.constEnd()) {
    sqlite3_reset(*it);
    sqlite3_clear_bindings(*it);
    return *it;
  }
  if (cache_.size() >= 256) {
    for (sqlite3_stmt* stmt : std::as_const(cache_)) sqlite3_finalize(stmt);
    cache_.clear();
  }
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  // Only the first statement of sql is compiled, and tail is not used; multi-statement text goes
  // through executeScript.
  int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) fail(rc, sql);
  // SQLite gives a null statement for text that holds no statement, such as an empty string or
  // only a comment.
  if (!stmt) throw SqlError(QStringLiteral("数据库错误：空语句"));
  cache_.insert(sql, stmt);
  return stmt;
}

// The argument count must equal the statement's parameter count exactly; a mismatch throws before
// anything is bound.
void SqlConnection::bind(sqlite3_stmt* stmt, const QVariantList& args) {
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (expected != args.size())
    throw SqlError(QStringLiteral("数据库错误：语句需要 %1 个参数，收到 %2 个").arg(expected).arg(args.size()));
  for (int i = 0; i < args.size(); ++i) bindOne(stmt, i + 1, args.at(i));
}

// A null or invalid QVariant binds NULL. The integer types and Bool bind as int64 (true becomes
// 1). Float and Double bind as double, and QByteArray binds as a blob. Any other type goes through
// toString as UTF-8 text; a QDate, for example, binds as "2024-05-06". SQLITE_TRANSIENT makes
// SQLite copy the bytes, because the local QByteArray dies at the end of its case.
void SqlConnection::bindOne(sqlite3_stmt* stmt, int slot, const QVariant& v) {
  int rc = SQLITE_OK;
  if (v.isNull() || !v.isValid()) {
    rc = sqlite3_bind_null(stmt, slot);
  } else {
    switch (v.metaType().id()) {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Long:
      case QMetaType::ULong:
      case QMetaType::Short:
      case QMetaType::UShort:
        rc = sqlite3_bind_int64(stmt, slot, v.toLongLong());
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        rc = sqlite3_bind_double(stmt, slot, v.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        rc = sqlite3_bind_blob64(stmt, slot, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        const QByteArray text = v.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt, slot, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
      }
    }
  }
  if (rc != SQLITE_OK) fail(rc);
}

// The column index is built on the first row and shared by every SqlRow of the result, so a query
// with no rows never builds one. INTEGER columns read as qint64, REAL as double, TEXT as QString,
// BLOB as QByteArray, and NULL as an invalid QVariant. On a step error the statement is reset
// before fail throws, so the cached statement stays usable.
QList<SqlRow> SqlConnection::select(const QString& sql, const QVariantList& args) {
  sqlite3_stmt* stmt = prepare(sql);
  bind(stmt, args);
  QList<SqlRow> rows;
  std::shared_ptr<SqlRow::Index> index;
  const int columns = sqlite3_column_count(stmt);
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      sqlite3_reset(stmt);
      fail(rc, sql);
    }
    if (!index) {
      index = std::make_shared<SqlRow::Index>();
      index->reserve(columns);
      for (int c = 0; c < columns; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        if (!index->contains(name)) index->insert(name, c);  // the first of duplicate names wins
      }
    }
    QVector<QVariant> values(columns);
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          values[c] = QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, c));
          break;
        case SQLITE_FLOAT:
          values[c] = sqlite3_column_double(stmt, c);
          break;
        case SQLITE_TEXT:
          values[c] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                        sqlite3_column_bytes(stmt, c));
          break;
        case SQLITE_BLOB:
          values[c] = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c));
          break;
        default:
          values[c] = QVariant();
      }
    }
    rows.append(SqlRow(index, std::move(values)));
  }
  sqlite3_reset(stmt);
  return rows;
}

std::optional<SqlRow> SqlConnection::selectOptional(const QString& sql, const QVariantList& args) {
  QList<SqlRow> rows = select(sql, args);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// When there is no row, StateError is thrown instead of SqlError; rows after the first are
// ignored.
SqlRow SqlConnection::selectSingle(const QString& sql, const QVariantList& args) {
  auto row = selectOptional(sql, args);
  if (!row) throw StateError(QStringLiteral("记录不存在"));
  return *row;
}

// Any rows the statement yields are stepped through and discarded. Each table in announces is
// recorded with kind at the current transaction level, and this happens only after the statement
// has succeeded.
int SqlConnection::execute(const QString& sql, const QVariantList& args, const QStringList& announces,
                           UpdateKind kind) {
  sqlite3_stmt* stmt = prepare(sql);
  bind(stmt, args);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    sqlite3_reset(stmt);
    fail(rc, sql);
  }
  sqlite3_reset(stmt);
  const int changed = sqlite3_changes(db_);
  for (const QString& table : announces) announce(table, kind);
  return changed;
}

// Runs several statements in one call, without the statement cache and without binding. SQLite's
// error string is freed once it has been copied into the message.
void SqlConnection::executeScript(const QString& sql) {
  if (!db_) throw SqlError(QStringLiteral("数据库未打开"));
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(db_);
    const QString message = failureText(db_, code, QString::fromUtf8(error ? error : sqlite3_errstr(rc)));
    sqlite3_free(error);
    throw SqlError(message, code);
  }
}

// Duplicates are checked only within the current level; commit merges levels without checking, and
// moveNoticesInto removes the repeats.
void SqlConnection::announce(const QString& table, UpdateKind kind) {
  // A transaction of many rows announces its table once, not once per row.
  QList<TableUpdate>& level = notices_.back();
  for (const TableUpdate& n : std::as_const(level))
    if (n.kind == kind && n.table == table) return;
  level.append(TableUpdate{table, kind});
}

// The first pass places each given value in its column's slot and checks for an unknown column, a
// null in a non-nullable column, and a missing required column. Only when one of these is found
// does validateIntegrity run to build the error.
qint64 SqlConnection::insert(const TableDescriptor& table, const ColumnValues& given) {
  if (!db_) throw SqlError(QStringLiteral("数据库未打开"));
  const std::vector<Column>& columns = table.columns();
  const auto& byName = table.columnsByName();

  // Values in column order, each column looked up once; the integrity check
  // builds its message only when this pass finds a fault.
  std::vector<const ColumnValue*> slotted(columns.size(), nullptr);
  bool expressions = false;
  bool sound = true;
  for (const ColumnValue& v : given) {
    const Column* column = byName.value(v.column, nullptr);
    if (!column) {
      sound = false;
      break;
    }
    if (!v.expression && v.value.isNull() && !column->nullable) sound = false;
    // The slot index is the column's position in columns(). A column given twice keeps its later
    // value.
    slotted[size_t(column - columns.data())] = &v;
    expressions = expressions || v.expression.has_value();
  }
  if (sound) {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].required && !slotted[i]) sound = false;
  }
  if (!sound) table.validateIntegrity(given, true);  // throws with the offending members

  // The client defaults fill what the write left out.
  std::vector<ColumnValue> defaults;
  // The reserve keeps defaults from reallocating, so the pointers stored into slotted below stay
  // valid.
  defaults.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    if (!slotted[i] && columns[i].clientDefault) defaults.push_back(ColumnValue{columns[i].sqlName, columns[i].clientDefault()});
  size_t d = 0;
  for (size_t i = 0; i < columns.size(); ++i)
    if (!slotted[i] && columns[i].clientDefault) slotted[i] = &defaults[d++];

  // Each filled column sets one bit; for example, columns 0 and 2 filled give mask 5. That mask
  // together with the table name selects the cached statement.
  quint64 mask = 0;
  for (size_t i = 0; i < columns.size() && i < 64; ++i)
    if (slotted[i]) mask |= quint64(1) << i;

  // A burst of inserts into one table writes the same set of columns each
  // time: its statement is kept prepared under the table and that set, so
  // neither the text nor its lookup is rebuilt per row.
  const bool cacheable = !expressions && columns.size() <= 64;
  // Inserts that use expressions, or tables with more than 64 columns, are not cached here: their
  // text goes through prepare's general cache instead.
  sqlite3_stmt* stmt = nullptr;
  if (cacheable) {
    auto it = inserts_.constFind(qMakePair(table.sqlName(), mask));
    if (it != inserts_.constEnd()) stmt = *it;
  }
  if (!stmt) {
    QStringList names;
    QStringList placeholders;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (!slotted[i]) continue;
      names << columns[i].sqlName;
      placeholders << (slotted[i]->expression ? slotted[i]->expression->sql : QStringLiteral("?"));
    }
    // With no column filled at all, DEFAULT VALUES lets every column take its schema default.
    const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.sqlName())
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(table.sqlName(), names.join(QStringLiteral(", ")),
                                                   placeholders.join(QStringLiteral(", ")));
    // Cached insert statements are prepared directly rather than through prepare(). At 256 entries
    // they are all finalized before the new one is added, and the new one is not touched because
    // it is not in the map yet.
    if (cacheable) {
      const QByteArray utf8 = sql.toUtf8();
      const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
      if (rc != SQLITE_OK) fail(rc, sql);
      if (inserts_.size() >= 256) finalizeInserts();
      inserts_.insert(qMakePair(table.sqlName(), mask), stmt);
    } else {
      stmt = prepare(sql);
    }
  }

  // Only plain values are bound, in column order, which matches the order of the "?" placeholders;
  // expressions are already written into the SQL text.
  int slot = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!slotted[i] || slotted[i]->expression) continue;
    bindOne(stmt, ++slot, slotted[i]->value);
  }
  if (slot != sqlite3_bind_parameter_count(stmt))
    throw SqlError(QStringLiteral("数据库错误：语句需要 %1 个参数，收到 %2 个").arg(sqlite3_bind_parameter_count(stmt)).arg(slot));
  // The statement is reset right after its single step. SQLITE_ROW also counts as success, as with
  // a statement that returns rows.
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc);
  announce(table.sqlName(), UpdateKind::Insert);
  return lastInsertRowId();
}

void SqlConnection::finalizeInserts() {
  for (sqlite3_stmt* stmt : std::as_const(inserts_)) sqlite3_finalize(stmt);
  inserts_.clear();
}

// An empty value list returns 0 without running any SQL, after validation. The SET arguments come
// first and whereArgs after them, matching the order of placeholders in the text. Column names and
// the where clause are pasted into the SQL text. The update is announced only when at least one
// row changed.
int SqlConnection::update(const TableDescriptor& table, const ColumnValues& values, const QString& where,
                          const QVariantList& whereArgs) {
  table.validateIntegrity(values, false);
  if (values.isEmpty()) return 0;
  QStringList sets;
  QVariantList args;
  for (const ColumnValue& v : values) {
    if (v.expression) {
      sets << QStringLiteral("%1 = %2").arg(v.column, v.expression->sql);
    } else {
      sets << QStringLiteral("%1 = ?").arg(v.column);
      args << v.value;
    }
  }
  args << whereArgs;
  QString sql = QStringLiteral("UPDATE %1 SET %2").arg(table.sqlName(), sets.join(QStringLiteral(", ")));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  const int changed = execute(sql, args);
  if (changed > 0) announce(table.sqlName(), UpdateKind::Update);
  return changed;
}

qint64 SqlConnection::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int SqlConnection::userVersion() {
  return int(selectSingle(QStringLiteral("PRAGMA user_version")).at(0).toLongLong());
}

// The outermost level uses BEGIN IMMEDIATE, which takes the write lock at once, and deeper levels
// use savepoints named by depth: depth 0 begins with BEGIN, depth 1 opens s1, depth 2 opens s2.
// depth_ and the notice level change only after the statement succeeds.
void SqlConnection::begin() {
  if (depth_ == 0) {
    execute(QStringLiteral("BEGIN IMMEDIATE"));
  } else {
    execute(QStringLiteral("SAVEPOINT s%1").arg(depth_));
  }
  ++depth_;
  notices_.emplace_back();
}

// commit at depth 2 releases s1, and at depth 1 it commits. On success this level's notices join
// the level below; if the statement throws, depth_ stays unchanged and a later rollback unwinds
// it.
void SqlConnection::commit() {
  if (depth_ == 1) {
    execute(QStringLiteral("COMMIT"));
  } else {
    execute(QStringLiteral("RELEASE SAVEPOINT s%1").arg(depth_ - 1));
  }
  --depth_;
  QList<TableUpdate> done = std::move(notices_.back());
  notices_.pop_back();
  notices_.back().append(done);
}

// The bookkeeping is unwound before any SQL runs, so it stays consistent even without a handle.
// Errors from the rollback statements are not checked.
void SqlConnection::rollback() {
  if (depth_ == 0) return;
  --depth_;
  notices_.pop_back();  // what a rolled-back transaction announced never happened
  if (!db_) return;
  if (depth_ == 0) {
    // A failed COMMIT may already have ended the transaction.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    // Rolling back to a savepoint leaves it open, so it is released as well, and the next begin at
    // this depth can use the same name again.
    const QByteArray name = QStringLiteral("s%1").arg(depth_).toUtf8();
    sqlite3_exec(db_, ("ROLLBACK TO SAVEPOINT " + name).constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db_, ("RELEASE SAVEPOINT " + name).constData(), nullptr, nullptr, nullptr);
  }
}

void SqlConnection::abandonTransactions() {
  while (depth_ > 0) rollback();
}

// Only the base level is taken, meaning notices of work outside any transaction or already
// committed to the outermost level.
QList<TableUpdate> SqlConnection::takeNotices() {
  QList<TableUpdate> out = std::move(notices_.front());
  notices_.front().clear();
  return out;
}

void SqlConnection::moveNoticesInto(QList<TableUpdate>& into) {
  // The held list keeps its capacity, so a burst of one-row jobs does not
  // allocate a notice list per job; a notice already waiting is not repeated.
  QList<TableUpdate>& held = notices_.front();
  for (const TableUpdate& n : std::as_const(held))
    if (!into.contains(n)) into.append(n);
  held.clear();
}

// ---- SqlCore: the worker and the UI-side dispatch --------------------------

struct SqlCore : std::enable_shared_from_this<SqlCore> {
  // body runs on the worker; flush then calls either done or failed, depending on whether body
  // threw.
  struct Job {
    std::function<void(SqlConnection&)> body;
    std::function<void()> done;
    std::function<void(std::exception_ptr)> failed;
  };

  SqlDatabase::Options options;
  SqlConnection connection;
  QObject* ui = nullptr;  // lives on the creating (UI) thread; posted deliveries die with it

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  // Counts the jobs in queue so the worker can check it without the lock: incremented when a job
  // is pushed, decremented when one is taken.
  std::atomic<int> queued{0};
  // Worker only: finished jobs not yet handed back.
  QList<TableUpdate> pendingNotices;
  std::vector<std::function<void()>> pendingSettles;
  bool stopping = false;
  bool closed = false;  // touched by the worker only
  std::thread worker;

  // UI thread only.
  struct Listener {
    std::function<void(const QList<TableUpdate>&)> fn;
  };
  // Listeners are kept by id, behind shared_ptr, so dispatch can keep one alive while calling it.
  std::map<quint64, std::shared_ptr<Listener>> listeners;
  quint64 nextListener = 1;
  // Pairs of (parent, child) table names; widen adds a Delete notice for the child when the parent
  // is deleted from.
  QList<QPair<QString, QString>> cascades;

  explicit SqlCore(SqlDatabase::Options o) : options(std::move(o)), ui(new QObject) {}

  void start() {
    worker = std::thread([this] { loop(); });
  }

  // The worker keeps taking queued jobs until the queue is empty, so stop waits for every job
  // already queued. The handle is closed only after the join, and deleting ui drops any posted
  // delivery that has not run yet.
  void stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    connection.closeHandle();
    delete ui;
    ui = nullptr;
  }

  // A job that arrives after stop has begun fails at once, on the caller's thread, with an error
  // saying the database is closed.
  void enqueue(Job job) {
    {
      std::lock_guard lock(mutex);
      if (!stopping) {
        queue.push_back(std::move(job));
        queued.fetch_add(1, std::memory_order_release);
        wake.notify_one();
        return;
      }
    }
    job.failed(std::make_exception_ptr(SqlError(QStringLiteral("数据库已关闭"))));
  }

  // The handle is opened lazily by the first job. options.path is evaluated on the worker. NOMUTEX
  // is used because only the worker touches the handle, and the busy timeout is 5000 ms. After
  // onOpen, any transaction it left open is rolled back and its notices are dropped. If onOpen
  // throws, the handle is closed, so the next job tries to open again.
  void ensureOpen() {
    if (closed) throw SqlError(QStringLiteral("数据库已关闭"));
    if (connection.db_) return;
    setTempDirectoryOnce();
    const QString path = options.path ? options.path() : QString();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const QString words = wordsFor(db, rc);
      const QString reason = words.isEmpty() ? describe(db, rc) : words;
      sqlite3_close_v2(db);
      throw SqlError(QStringLiteral("无法打开数据库文件 %1：%2").arg(path, reason), rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    connection.db_ = db;
    try {
      if (options.onOpen) options.onOpen(connection);
      connection.abandonTransactions();
      connection.takeNotices();  // schema work announces nothing
    } catch (...) {
      connection.closeHandle();
      throw;
    }
  }

  void loop() {
    for (;;) {
      Job job;
      // A caller issuing statements one after another (a burst of writes, a
      // screen loading several lists) usually has the next one ready within
      // microseconds; waiting that long beats a sleep and a wake-up per job.
      for (int spin = 0; spin < 200 && queued.load(std::memory_order_acquire) == 0; ++spin) std::this_thread::yield();
      {
        std::unique_lock lock(mutex);
        // The loop leaves only when stopping and the queue is empty; while jobs remain queued they
        // still run after stop.
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) {  // stopping with nothing left
          lock.unlock();
          flush();
          return;
        }
        job = std::move(queue.front());
        queue.pop_front();
        queued.fetch_sub(1, std::memory_order_release);
      }
      std::exception_ptr error;
      try {
        ensureOpen();
        job.body(connection);
      } catch (...) {
        error = std::current_exception();
      }
      // A transaction left open by a job is rolled back here, so it never spills into the next
      // job. The notices are moved after that rollback, so they hold only committed work.
      connection.abandonTransactions();
      connection.moveNoticesInto(pendingNotices);
      if (error)
        pendingSettles.push_back([failed = std::move(job.failed), error] { failed(error); });
      else
        pendingSettles.push_back(std::move(job.done));
      // During a burst, results are handed back in groups: one wake-up of
      // the UI thread for many jobs instead of one each.
      if (queued.load(std::memory_order_acquire) == 0 || pendingSettles.size() >= 64) flush();
    }
  }

  // Posts the notices first, then settles the futures, so a continuation of
  // a write sees live queries already told of it.
  void flush() {
    if (!pendingNotices.isEmpty()) deliver(std::exchange(pendingNotices, {}));
    // Each callback is called inside its own catch, so one that throws neither skips the others
    // nor ends the worker thread.
    for (auto& settle : std::exchange(pendingSettles, {})) {
      try {
        settle();
      } catch (...) {
      }
    }
  }

  // Notices of jobs that finish before the UI thread got to the previous
  // batch ride along with it: still after their commits and still ahead of
  // those jobs' own results, and a burst of writes wakes each live query once.
  std::mutex noticeMutex;
  QList<TableUpdate> undelivered;
  bool deliveryPosted = false;

  // Notices are merged into undelivered without repeats, and at most one delivery is posted at a
  // time: a later batch joins the one already on its way.
  void deliver(QList<TableUpdate> notices) {
    {
      std::lock_guard lock(noticeMutex);
      for (const TableUpdate& n : notices)
        if (!undelivered.contains(n)) undelivered.append(n);
      if (deliveryPosted) return;
      deliveryPosted = true;
    }
    std::weak_ptr<SqlCore> weak = weak_from_this();
    QMetaObject::invokeMethod(
        ui,
        [weak] {
          // A delivery that arrives after the core is gone does nothing; once ui is deleted, Qt
          // drops the queued call altogether.
          auto core = weak.lock();
          if (!core) return;
          QList<TableUpdate> batch;
          {
            std::lock_guard lock(core->noticeMutex);
            batch = std::exchange(core->undelivered, {});
            core->deliveryPosted = false;
          }
          core->dispatch(core->widen(batch));
        },
        Qt::QueuedConnection);
  }

  // Only the notices already in the list are widened, so this goes one level deep: for cascades
  // (a, b) and (b, c), a Delete on a adds b, but not c. Unstated notices are treated as possible
  // deletes.
  QList<TableUpdate> widen(QList<TableUpdate> notices) const {
    const qsizetype original = notices.size();
    for (qsizetype i = 0; i < original; ++i) {
      const TableUpdate n = notices.at(i);
      if (n.kind != UpdateKind::Delete && n.kind != UpdateKind::Unstated) continue;
      for (const auto& [parent, child] : cascades) {
        if (parent != n.table) continue;
        const TableUpdate added{child, UpdateKind::Delete};
        if (!notices.contains(added)) notices.append(added);
      }
    }
    return notices;
  }

  void dispatch(const QList<TableUpdate>& notices) {
    // Copy first: a listener may subscribe or unsubscribe while being told.
    std::vector<std::pair<quint64, std::shared_ptr<Listener>>> current(listeners.begin(), listeners.end());
    // The id check skips a listener removed earlier in this pass, and the shared_ptr copy keeps a
    // listener alive while it runs even if it unsubscribes itself.
    for (auto& [id, listener] : current) {
      if (!listeners.count(id)) continue;
      try {
        listener->fn(notices);
      } catch (...) {
      }
    }
  }

  // Ids start at 1 and only go up, so an id is never reused.
  quint64 addListener(std::function<void(const QList<TableUpdate>&)> fn) {
    const quint64 id = nextListener++;
    listeners.emplace(id, std::make_shared<Listener>(Listener{std::move(fn)}));
    return id;
  }
};

// ---- SqlDatabase ------------------------------------------------------------

SqlDatabase::SqlDatabase(Options options) : core_(std::make_shared<SqlCore>(std::move(options))) { core_->start(); }

// Blocks until every job already queued has run.
SqlDatabase::~SqlDatabase() { core_->stop(); }

// widen reads cascades on the UI thread without a lock.
void SqlDatabase::addCascade(const QString& parent, const QString& child) { core_->cascades.append({parent, child}); }

void SqlDatabase::post(std::function<void(SqlConnection&)> body, std::function<void()> done,
                       std::function<void(std::exception_ptr)> failed) {
  core_->enqueue(SqlCore::Job{std::move(body), std::move(done), std::move(failed)});
}

// The subscription holds the core weakly, so cancelling it after the database is gone does
// nothing.
Subscription SqlDatabase::listen(std::function<void(const QList<TableUpdate>&)> onUpdates) const {
  const quint64 id = core_->addListener(std::move(onUpdates));
  std::weak_ptr<SqlCore> weak = core_;
  return Subscription([weak, id] {
    if (auto core = weak.lock()) core->listeners.erase(id);
  });
}

// closed is set by the job body, which runs on the worker where ensureOpen reads it. Every job
// that starts after this one fails instead of opening the file again.
QFuture<void> SqlDatabase::close() {
  SqlCore* core = core_.get();
  return run([core](SqlConnection& c) {
    c.closeHandle();
    core->closed = true;
  });
}

namespace {

// The UI-side state of one live query.
struct LiveState {
  std::weak_ptr<SqlCore> core;
  QSet<QString> tables;
  std::function<std::function<void()>(SqlConnection&)> produce;
  std::function<void(const Error&)> onError;
  // running is true from the moment the query is queued until its result has been handled on the
  // UI thread; dirty records that a notice arrived during that time.
  bool running = false;
  bool dirty = false;
  std::atomic<bool> cancelled{false};  // read by the worker to skip a query nobody waits for
  quint64 listener = 0;
};

// While a run is in progress, further notices only set dirty. When its result has been delivered,
// a single rerun covers all of them.
void runLive(const std::shared_ptr<LiveState>& state) {
  if (state->cancelled) return;
  if (state->running) {
    state->dirty = true;  // fold every notice that arrives meanwhile into one more run
    return;
  }
  auto core = state->core.lock();
  if (!core) return;
  state->running = true;
  state->dirty = false;
  std::weak_ptr<LiveState> weakState = state;
  std::weak_ptr<SqlCore> weakCore = core;
  // Posts the UI-side closure to ui. running is cleared there even when the state was cancelled,
  // and a dirty state starts its next run from there.
  auto settle = [weakState, weakCore](std::function<void()> deliver) {
    auto liveCore = weakCore.lock();
    if (!liveCore || !liveCore->ui) return;
    QMetaObject::invokeMethod(
        liveCore->ui,
        [weakState, deliver = std::move(deliver)] {
          auto live = weakState.lock();
          if (!live) return;
          live->running = false;
          if (live->cancelled) return;
          try {
            deliver();
          } catch (...) {
          }
          if (live->dirty && !live->cancelled) runLive(live);
        },
        Qt::QueuedConnection);
  };
  auto produce = state->produce;
  auto onError = state->onError;
  core->enqueue(SqlCore::Job{
      [produce, settle, weakState](SqlConnection& c) {
        auto alive = weakState.lock();
        if (!alive || alive->cancelled) return;
        alive.reset();
        settle(produce(c));
      },
      [] {},
      [settle, onError](std::exception_ptr e) {
        Error error = errorFrom(e);
        settle([onError, error] {
          if (onError) onError(error);
        });
      }});
}

}  // namespace

// With the core gone, onError is called at once and a subscription that does nothing is returned.
// Otherwise the query runs once now, and again whenever a notice names one of the watched tables.
Subscription SqlDatabase::startLive(std::weak_ptr<SqlCore> weakCore, QSet<QString> tables,
                                    std::function<std::function<void()>(SqlConnection&)> produce,
                                    std::function<void(const Error&)> onError) {
  auto core = weakCore.lock();
  if (!core) {
    if (onError) onError(Error{QStringLiteral("数据库已关闭"), {}});
    return Subscription([] {});
  }
  auto state = std::make_shared<LiveState>();
  state->core = weakCore;
  state->tables = std::move(tables);
  state->produce = std::move(produce);
  state->onError = std::move(onError);
  std::weak_ptr<LiveState> weakState = state;
  state->listener = core->addListener([weakState](const QList<TableUpdate>& notices) {
    auto live = weakState.lock();
    if (!live) return;
    for (const TableUpdate& n : notices) {
      if (live->tables.contains(n.table)) {
        runLive(live);
        return;
      }
    }
  });
  runLive(state);
  // The subscription owns the state; posted deliveries hold it only weakly.
  return Subscription([state] {
    state->cancelled = true;
    if (auto liveCore = state->core.lock()) liveCore->listeners.erase(state->listener);
  });
}

}  // namespace kit
