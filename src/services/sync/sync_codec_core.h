#pragma once
// The codec's work, written against the few SQL operations it needs, so the
// merge rules do not depend on how the database layer hands out a
// connection. Everything here runs inside one job on the database worker.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "kit/sql/sql_row.h"
#include "services/sync/sync_records.h"

namespace sync_codec {

// One statement's rows, read forward, each value by its position.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual bool next() = 0;
  // The position of a result column, or -1.
  virtual int column(const char* name) const = 0;
  virtual bool isNull(int column) const = 0;
  virtual qint64 integer(int column) const = 0;
  virtual std::string_view text(int column) const = 0;  // UTF-8, valid until next()
};

class Sql {
 public:
  virtual ~Sql() = default;
  // Rows read by column name (qint64, QString or a null QVariant).
  virtual QList<kit::SqlRow> select(const QString& sql, const QVariantList& args) = 0;
  // Reads a large answer without building a row object per row.
  virtual void scan(const QString& sql, const QVariantList& args, const std::function<void(Cursor&)>& read) = 0;
  // Runs one statement and returns the rows it changed; `table`, when not
  // empty, is announced after commit.
  virtual int execute(const QString& table, const QString& sql, const QVariantList& args) = 0;
};

// The nine tables in their push order.
const QStringList& tables();
int collectionRank(const QString& collection);

// A payload that cannot be read as its collection's fields (a value of the
// wrong type, a date no calendar holds); fails the whole page.
class PayloadTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QList<SyncRecord> changesSince(Sql& sql, qint64 since);
void bumpAllUpdatedAt(Sql& sql, qint64 now);

// Applies pulled pages within one transaction. References to rows that are
// not here yet wait in the store, beside the rows that name them, so a link
// survives any number of runs, restarts and kills until its target arrives.
class PageApplier {
 public:
  explicit PageApplier(Sql& sql);
  ~PageApplier();
  // One page: every record by its collection's rules, then every link whose
  // target it brought. Throws PayloadTypeError; the caller rolls the page back
  // and drops this applier.
  void applyPage(QList<SyncRecord> records);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sync_codec
