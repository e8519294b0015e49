#pragma once
// Converts between the nine local tables and the records on the wire.
//
// changesSince turns every row stamped after a watermark (tombstones too) into
// a record whose payload names other rows by uuid, never by local id.
// applyRemote merges one pulled page in one transaction, newest updated_at
// winning; a reference to a row not yet local is remembered and linked when
// that row arrives, later in the page or on a later page of the same pull
// (the engine makes one codec per run). bumpAllUpdatedAt restamps everything
// so the next push re-uploads it all.
//
// Every statement runs on the database worker; the futures settle on the UI
// thread.
#include <QFuture>
#include <QList>
#include <QString>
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
  QFuture<void> bumpAllUpdatedAt(qint64 now);

  // The order a page is applied in, so a row's targets are written before it;
  // 99 for a collection this program does not know (ignored).
  static int collectionRank(const QString& collection);

  struct Pending;  // references and index entries still waiting for their target

 private:
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<Pending> pending_;
};
