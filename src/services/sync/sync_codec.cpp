#include "services/sync/sync_codec.h"

#include "data/app_database.h"
#include "services/sync/sync_codec_core.h"

namespace {

// The codec's statements on one connection; each raw write announces the
// table it changed so live queries and the write trigger see pulled rows.
class ConnectionSql final : public sync_codec::Sql {
 public:
  explicit ConnectionSql(kit::SqlConnection& c) : c_(c) {}
  QList<kit::SqlRow> select(const QString& sql, const QVariantList& args) override { return c_.select(sql, args); }
  void execute(const QString& table, const QString& sql, const QVariantList& args) override {
    c_.execute(sql, args, {table});
  }

 private:
  kit::SqlConnection& c_;
};

}  // namespace

struct SyncCodec::Pending : sync_codec::Pending {};

SyncCodec::SyncCodec(std::shared_ptr<AppDatabase> db) : db_(std::move(db)), pending_(std::make_shared<Pending>()) {}

SyncCodec::~SyncCodec() = default;

int SyncCodec::collectionRank(const QString& collection) { return sync_codec::collectionRank(collection); }

QFuture<QList<SyncRecord>> SyncCodec::changesSince(qint64 since) {
  // One transaction, so the id-to-uuid maps and the rows are one snapshot.
  return db_->transaction([since](kit::SqlConnection& c) {
    ConnectionSql sql(c);
    return sync_codec::changesSince(sql, since);
  });
}

QFuture<void> SyncCodec::applyRemote(QList<SyncRecord> records) {
  // An empty page brings no new targets, so nothing waiting could resolve.
  if (records.isEmpty()) return kit::readyFuture();
  // Jobs run one at a time on the worker, so only jobs touch the pending
  // state; it is replaced only once the page has committed.
  auto pending = pending_;
  return db_->run([pending, records = std::move(records)](kit::SqlConnection& c) mutable {
    sync_codec::Pending next = *pending;
    c.transaction([&](kit::SqlConnection& tx) {
      ConnectionSql sql(tx);
      sync_codec::applyPage(sql, next, std::move(records));
    });
    static_cast<sync_codec::Pending&>(*pending) = std::move(next);
  });
}

QFuture<void> SyncCodec::bumpAllUpdatedAt(qint64 now) {
  return db_->transaction([now](kit::SqlConnection& c) {
    ConnectionSql sql(c);
    sync_codec::bumpAllUpdatedAt(sql, now);
  });
}
