#pragma once
// The codec's work, written against the few SQL operations it needs, so the
// merge rules do not depend on how the database layer hands out a
// connection. Everything here runs inside one job on the database worker.
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

#include "kit/sql/sql_row.h"
#include "services/sync/sync_records.h"

namespace sync_codec {

class Sql {
 public:
  virtual ~Sql() = default;
  // Rows read by column name (qint64, QString or a null QVariant).
  virtual QList<kit::SqlRow> select(const QString& sql, const QVariantList& args) = 0;
  // Runs one statement; `table` is the table it changes, announced after commit.
  virtual void execute(const QString& table, const QString& sql, const QVariantList& args) = 0;
};

// The nine tables in their push order.
const QStringList& tables();
int collectionRank(const QString& collection);

// A foreign key whose target was not local when its record was written.
struct DeferredRef {
  QString table;
  QString uuid;
  QString column;
  QString targetTable;
  QString targetUuid;
  qint64 writtenStamp = 0;  // the fix-up applies only while the row still carries it
};

// What a pull carries from one page to the next.
struct Pending {
  std::vector<DeferredRef> refs;
  QList<SyncRecord> indexEntries;  // index entries waiting for their journal entry
};

// A payload of the wrong shape for its collection; fails the whole page.
class PayloadTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QList<SyncRecord> changesSince(Sql& sql, qint64 since);
void applyPage(Sql& sql, Pending& pending, QList<SyncRecord> records);
void bumpAllUpdatedAt(Sql& sql, qint64 now);

}  // namespace sync_codec
