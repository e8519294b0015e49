#include "services/sync/sync_codec.h"

#include <sqlite3.h>

#include "data/app_database.h"
#include "services/sync/sync_codec_core.h"

namespace {

// One prepared statement read straight from SQLite: the push reads every
// changed row once, and the result-row layer would decode each text into
// UTF-16 only for the payload to encode it back.
class StatementCursor final : public sync_codec::Cursor {
 public:
  StatementCursor(sqlite3* db, const QString& sql, const QVariantList& args) : db_(db) {
    const QByteArray text = sql.toUtf8();
    check(sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr), sql);
    for (int i = 0; i < args.size(); ++i) {
      const QVariant& v = args.at(i);
      int rc = SQLITE_OK;
      if (v.isNull()) {
        rc = sqlite3_bind_null(stmt_, i + 1);
      } else if (v.typeId() == QMetaType::QString) {
        const QByteArray utf8 = v.toString().toUtf8();
        rc = sqlite3_bind_text(stmt_, i + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_int64(stmt_, i + 1, v.toLongLong());
      }
      check(rc, sql);
    }
  }
  ~StatementCursor() override { sqlite3_finalize(stmt_); }
  StatementCursor(const StatementCursor&) = delete;
  StatementCursor& operator=(const StatementCursor&) = delete;

  bool next() override {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) check(rc, QString::fromUtf8(sqlite3_sql(stmt_)));
    return false;
  }
  int column(const char* name) const override {
    for (int c = 0; c < sqlite3_column_count(stmt_); ++c)
      if (qstrcmp(sqlite3_column_name(stmt_, c), name) == 0) return c;
    return -1;
  }
  bool isNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  qint64 integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
  std::string_view text(int column) const override {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
  }

 private:
  void check(int rc, const QString& sql) const {
    if (rc == SQLITE_OK) return;
    throw kit::SqlError(QString::fromUtf8(sqlite3_errmsg(db_)) + QStringLiteral(" (") + sql + QLatin1Char(')'),
                        sqlite3_extended_errcode(db_));
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The codec's statements on one connection; each raw write of a row announces
// the table it changed so live queries and the write trigger see pulled rows.
class ConnectionSql final : public sync_codec::Sql {
 public:
  explicit ConnectionSql(kit::SqlConnection& c) : c_(c) {}
  QList<kit::SqlRow> select(const QString& sql, const QVariantList& args) override { return c_.select(sql, args); }
  void scan(const QString& sql, const QVariantList& args, const std::function<void(sync_codec::Cursor&)>& read) override {
    StatementCursor cursor(c_.handle(), sql, args);
    read(cursor);
  }
  int execute(const QString& table, const QString& sql, const QVariantList& args) override {
    return table.isEmpty() ? c_.execute(sql, args) : c_.execute(sql, args, {table});
  }

 private:
  kit::SqlConnection& c_;
};

}  // namespace

SyncCodec::SyncCodec(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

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
  QList<QList<SyncRecord>> pages{std::move(records)};
  return applyPages(std::move(pages)).then([](const PagesApplied& applied) {
    if (applied.failure) std::rethrow_exception(applied.failure);
  });
}

QFuture<SyncCodec::PagesApplied> SyncCodec::applyPages(QList<QList<SyncRecord>> pages) {
  return db_->run([pages = std::move(pages)](kit::SqlConnection& c) mutable {
    PagesApplied applied;
    // The pages commit together; what waits for a later page is stored
    // with them, so nothing of it lives only in memory.
    c.transaction([&](kit::SqlConnection& tx) {
      ConnectionSql sql(tx);
      sync_codec::PageApplier applier(sql);
      for (auto& page : pages) {
        try {
          tx.transaction([&](kit::SqlConnection&) { applier.applyPage(std::move(page)); });
        } catch (...) {
          // The page has rolled back alone; the applier saw its half-done
          // state and is not used again.
          applied.failure = std::current_exception();
          return;
        }
        ++applied.committed;
      }
    });
    return applied;
  });
}

QFuture<void> SyncCodec::bumpAllUpdatedAt(qint64 now) {
  return db_->transaction([now](kit::SqlConnection& c) {
    ConnectionSql sql(c);
    sync_codec::bumpAllUpdatedAt(sql, now);
  });
}
