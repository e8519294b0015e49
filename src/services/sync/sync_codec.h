#pragma once
// Converts between the nine local tables and the records on the wire.
//
// changesSince turns every row stamped after a watermark (tombstones too) into
// a record whose payload names other rows by uuid, never by local id.
// applyRemote merges one pulled page in one transaction, newest updated_at
// winning; applyPages merges several in one transaction, each page rolling
// back alone. A reference to a row not yet local waits in the store and is
// linked when that row arrives, later in the page, on a later page or in a
// later run, whatever happened in between. bumpAllUpdatedAt restamps
// everything so the next push re-uploads it all.
//
// Every statement runs on the database worker; the futures settle on the UI
// thread.
#include <QFuture>
#include <QList>
#include <QString>
#include <exception>
#include <memory>

#include "services/sync/sync_records.h"

class AppDatabase;

class SyncCodec {
 public:
  explicit SyncCodec(std::shared_ptr<AppDatabase> db);
  ~SyncCodec();

  QFuture<QList<SyncRecord>> changesSince(qint64 since);
  // A payload value of the wrong type fails the whole page: nothing of it stays.
  QFuture<void> applyRemote(QList<SyncRecord> records);

  // How far a run of pages got: the pages before `committed` are stored;
  // `failure`, when set, is why the page at `committed` is not.
  struct PagesApplied {
    int committed = 0;
    std::exception_ptr failure;
  };
  QFuture<PagesApplied> applyPages(QList<QList<SyncRecord>> pages);

  QFuture<void> bumpAllUpdatedAt(qint64 now);

  // The order a page is applied in, so a row's targets are written before it;
  // 99 for a collection this program does not know (ignored).
  static int collectionRank(const QString& collection);

 private:
  std::shared_ptr<AppDatabase> db_;
};
