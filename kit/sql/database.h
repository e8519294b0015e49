#pragma once
// The SQL worker: one thread owns the SQLite connection and runs jobs in
// arrival order.
//
// A job is a synchronous function of the connection, so a transaction is one
// job and nothing interleaves inside it. run() returns a QFuture; attach
// continuations with kit::onSettled or .then(context, ...) to get back to the
// UI thread.
//
// Table-update notices: inserts and (row-changing) updates through a
// descriptor announce their table; raw statements announce only what their
// caller names. Notices raised inside a transaction are held until it
// commits (dropped if it rolls back) and all notices of one job reach the UI
// thread together, before that job's future settles; during a burst the
// notices of several finished jobs may share one delivery. Cascades declared
// with addCascade() widen a delete (or unstated) notice to the child table.
//
// A live query (watch) re-runs on the worker after a notice for a table it
// reads; notices arriving while it runs are folded into one more run.
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "kit/core/result.h"
#include "kit/core/stream.h"
#include "kit/sql/sql_row.h"
#include "kit/sql/table.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kit {

enum class UpdateKind { Unstated, Insert, Update, Delete };

struct TableUpdate {
  QString table;
  UpdateKind kind = UpdateKind::Unstated;
  bool operator==(const TableUpdate& o) const = default;
};

class SqlDatabase;

// The connection as a job sees it. Valid only inside the job, on the worker.
class SqlConnection {
 public:
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  QList<SqlRow> select(const QString& sql, const QVariantList& args = {});
  // The first row, or nothing.
  std::optional<SqlRow> selectOptional(const QString& sql, const QVariantList& args = {});
  // The one row; throws kit::StateError("记录不存在") when there is none.
  SqlRow selectSingle(const QString& sql, const QVariantList& args = {});

  // Runs one statement and returns the number of rows it changed. Announces
  // each table of `announces` (after it ran, whatever the count).
  int execute(const QString& sql, const QVariantList& args = {}, const QStringList& announces = {},
              UpdateKind kind = UpdateKind::Unstated);
  // Runs several statements without arguments (schema work); announces nothing.
  void executeScript(const QString& sql);
  // Announces a table as written by this job.
  void announce(const QString& table, UpdateKind kind = UpdateKind::Unstated);

  // Writes through a descriptor: checked first, then run, then announced.
  qint64 insert(const TableDescriptor& table, const ColumnValues& values);
  // UPDATE table SET <values> WHERE <where>; announces only when a row changed.
  int update(const TableDescriptor& table, const ColumnValues& values, const QString& where,
             const QVariantList& whereArgs = {});

  qint64 lastInsertRowId() const;
  int userVersion();
  bool inTransaction() const { return depth_ > 0; }

  // Runs `f` in a transaction (a savepoint when one is already open). A throw
  // rolls it back, drops its notices and propagates.
  template <class F>
  auto transaction(F&& f) -> decltype(f(*this)) {
    begin();
    try {
      if constexpr (std::is_void_v<decltype(f(*this))>) {
        f(*this);
        commit();
      } else {
        auto result = f(*this);
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

  sqlite3* handle() const { return db_; }

 private:
  friend class SqlDatabase;
  friend struct SqlCore;
  SqlConnection() = default;
  ~SqlConnection();

  sqlite3_stmt* prepare(const QString& sql);
  void bind(sqlite3_stmt* stmt, const QVariantList& args);
  void bindOne(sqlite3_stmt* stmt, int slot, const QVariant& value);
  void finalizeInserts();
  [[noreturn]] void fail(int rc, const QString& sql = {});
  void begin();
  void commit();
  void rollback();
  void abandonTransactions();
  QList<TableUpdate> takeNotices();
  void moveNoticesInto(QList<TableUpdate>& into);
  void closeHandle();

  sqlite3* db_ = nullptr;
  int depth_ = 0;
  std::vector<QList<TableUpdate>> notices_{1};  // [0]: committed in this job; then one per open level
  QHash<QString, sqlite3_stmt*> cache_;
  // Prepared inserts by table and set of columns written (a bit per column).
  QHash<QPair<QString, quint64>, sqlite3_stmt*> inserts_;
};

struct SqlCore;

class SqlDatabase {
 public:
  struct Options {
    // The file to open; asked on each opening attempt (it may create folders
    // and may throw).
    std::function<QString()> path;
    // Runs right after the file opened, before any job: schema creation or
    // upgrade. A throw closes the connection and fails the triggering job;
    // the next job tries again.
    std::function<void(SqlConnection&)> onOpen;
  };

  explicit SqlDatabase(Options options);  // construct on the UI thread
  ~SqlDatabase();                         // finishes queued jobs, then closes
  SqlDatabase(const SqlDatabase&) = delete;
  SqlDatabase& operator=(const SqlDatabase&) = delete;

  // A delete (or unstated) notice for `parent` also reports a delete of `child`.
  void addCascade(const QString& parent, const QString& child);

  template <class F>
  auto run(F job) -> QFuture<std::decay_t<decltype(job(std::declval<SqlConnection&>()))>> {
    using R = std::decay_t<decltype(job(std::declval<SqlConnection&>()))>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> future = promise->future();
    post(
        [promise, job = std::move(job)](SqlConnection& c) mutable {
          if constexpr (std::is_void_v<R>) {
            job(c);
          } else {
            promise->addResult(job(c));
          }
        },
        [promise] { promise->finish(); },
        [promise](std::exception_ptr e) {
          promise->setException(e);
          promise->finish();
        });
    return future;
  }

  template <class F>
  auto transaction(F job) {
    return run([job = std::move(job)](SqlConnection& c) mutable { return c.transaction(job); });
  }

  // A live query over `tables`: emits the current result at once and again
  // after each notice for one of them. Dropping the Subscription stops it.
  template <class T>
  Stream<T> watch(QSet<QString> tables, std::function<T(SqlConnection&)> query) const {
    std::weak_ptr<SqlCore> core = core_;
    return Stream<T>([core, tables, query](typename Stream<T>::DataFn onData, typename Stream<T>::ErrorFn onError) {
      auto produce = [query, onData](SqlConnection& c) -> std::function<void()> {
        auto result = std::make_shared<T>(query(c));
        return [onData, result] { onData(*result); };
      };
      return startLive(core, tables, std::move(produce), std::move(onError));
    });
  }

  // Every notice set, widened, on the UI thread after commit.
  Subscription listen(std::function<void(const QList<TableUpdate>&)> onUpdates) const;

  // Closes the connection once the queued jobs ran; later jobs fail.
  QFuture<void> close();

 private:
  void post(std::function<void(SqlConnection&)> body, std::function<void()> done,
            std::function<void(std::exception_ptr)> failed);
  static Subscription startLive(std::weak_ptr<SqlCore> core, QSet<QString> tables,
                                std::function<std::function<void()>(SqlConnection&)> produce,
                                std::function<void(const Error&)> onError);

  std::shared_ptr<SqlCore> core_;
};

}  // namespace kit
