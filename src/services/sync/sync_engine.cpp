#include "services/sync/sync_engine.h"

#include "common/uuid.h"
#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"
#include "kit/core/chain.h"
#include "services/sync/e2ee_crypto.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_codec.h"
#include "services/sync/sync_prefs.h"

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

struct SyncEngine::Run {
  SyncEngine* engine = nullptr;
  std::unique_ptr<SyncCodec> codec;
  std::optional<E2eeCipher> cipher;
  std::optional<QString> token;
  quint64 generation = 0;
  QList<SyncRecord> outgoing;
  // Pages fetched and not yet stored: the position each was asked from, the
  // position after it, its kept records.
  struct Pulled {
    qint64 since = 0;
    qint64 nextSeq = 0;
    QList<SyncRecord> records;
  };
  QList<Pulled> pulled;
  int pulledRecords = 0;
  qint64 readBeforeChanges = 0;
  int undecryptable = 0;

  bool current() const {
    return engine->generation_ == generation && engine->secure_->read(key(SyncPrefs::kToken)) == token;
  }
  void ensureCurrent() const {
    if (!current()) throw SyncRunAbandoned();
  }
};

SyncEngine::SyncEngine(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncApi> api,
                       std::shared_ptr<kit::SharedPreferences> prefs, std::shared_ptr<SecureStore> secure,
                       CipherSupplier cipherSupplier, QObject* parent)
    : QObject(parent),
      db_(std::move(db)),
      api_(std::move(api)),
      prefs_(std::move(prefs)),
      secure_(std::move(secure)),
      cipherSupplier_(std::move(cipherSupplier)) {}

SyncEngine::~SyncEngine() = default;

std::shared_ptr<SyncEngine::Run> SyncEngine::startRun() {
  auto run = std::make_shared<Run>();
  run->engine = this;
  run->codec = std::make_unique<SyncCodec>(db_);
  run->token = secure_->read(key(SyncPrefs::kToken));
  run->generation = generation_;
  return run;
}

QFuture<SyncResult> SyncEngine::syncNow() {
  auto run = startRun();
  run->cipher = cipherSupplier_ ? cipherSupplier_() : std::nullopt;
  auto pulled = kit::then(push(run, {}), this, [this, run] {
    return pullFrom(run, prefs_->getInt(key(SyncPrefs::kLastPulledSeq)).value_or(0));
  });
  return kit::then(pulled, this, [this, run] { return finish(run); });
}

QFuture<SyncResult> SyncEngine::repushAll(Progress onProgress) {
  auto run = startRun();
  const qint64 now = uuid::syncNowMs();
  auto pushed = kit::then(run->codec->bumpAllUpdatedAt(now), this, [this, run, now, onProgress] {
    run->ensureCurrent();
    prefs_->setInt(key(SyncPrefs::kLastPushedAt), now - 1);
    run->cipher = cipherSupplier_ ? cipherSupplier_() : std::nullopt;
    return push(run, onProgress);
  });
  auto pulled = kit::then(pushed, this, [this, run] {
    return pullFrom(run, prefs_->getInt(key(SyncPrefs::kLastPulledSeq)).value_or(0));
  });
  return kit::then(pulled, this, [this, run] { return finish(run); });
}

QFuture<SyncResult> SyncEngine::finish(std::shared_ptr<Run> run) {
  run->ensureCurrent();
  prefs_->setInt(key(SyncPrefs::kLastSyncAt), uuid::syncNowMs());
  return kit::readyFuture(SyncResult{run->undecryptable});
}

QFuture<void> SyncEngine::push(std::shared_ptr<Run> run, Progress onProgress) {
  run->ensureCurrent();
  const qint64 since = prefs_->getInt(key(SyncPrefs::kLastPushedAt)).value_or(0);
  run->readBeforeChanges = uuid::syncNowMs();
  return kit::then(run->codec->changesSince(since), this, [this, run, onProgress](QList<SyncRecord> records) {
    if (records.isEmpty()) return kit::readyFuture();
    run->outgoing = std::move(records);
    if (onProgress) onProgress(0, static_cast<int>(run->outgoing.size()));
    return pushFrom(run, 0, onProgress);
  });
}

QFuture<void> SyncEngine::pushFrom(std::shared_ptr<Run> run, int index, Progress onProgress) {
  const int total = static_cast<int>(run->outgoing.size());
  if (index >= total) {
    run->ensureCurrent();
    qint64 largest = 0;
    for (const auto& r : run->outgoing) largest = std::max(largest, r.updatedAt);
    // A stamp echoed from a device whose clock runs ahead must not move the
    // watermark past writes this device has yet to make.
    prefs_->setInt(key(SyncPrefs::kLastPushedAt), std::min(largest, run->readBeforeChanges - 1));
    run->outgoing.clear();
    return kit::readyFuture();
  }
  run->ensureCurrent();
  const int end = std::min(total, index + kPushBatch);
  QList<SyncRecord> batch;
  batch.reserve(end - index);
  for (int i = index; i < end; ++i) {
    SyncRecord record = run->outgoing[i];
    if (run->cipher && !e2ee::isExternalCalendarPayload(record.collection, record.payload)) {
      record.payload = run->cipher->encryptPayload(record.payload);
    }
    batch.push_back(std::move(record));
  }
  return kit::then(api_->push(batch), this, [this, run, end, total, onProgress](const QStringList&) {
    // Rejected uuids are not retried: the service decided about them.
    if (onProgress) onProgress(end, total);
    return pushFrom(run, end, onProgress);
  });
}

QFuture<void> SyncEngine::pullFrom(std::shared_ptr<Run> run, qint64 since) {
  run->ensureCurrent();
  auto fetched = kit::settle(api_->pull(since), this, [this, run](QFuture<PullPage> answer) -> QFuture<PullPage> {
    try {
      answer.waitForFinished();
    } catch (...) {
      // A failed request keeps the pages this run already fetched: they are
      // stored, with their position, before the failure ends the run.
      const std::exception_ptr failure = std::current_exception();
      if (run->pulled.isEmpty() || !run->current()) std::rethrow_exception(failure);
      return kit::then(commitPulled(run, false, std::nullopt), this,
                       [failure]() -> PullPage { std::rethrow_exception(failure); });
    }
    return answer;
  });
  return kit::then(fetched, this, [this, run, since](PullPage page) {
    const int received = static_cast<int>(page.records.size());
    QList<SyncRecord> kept;
    kept.reserve(page.records.size());
    for (auto& record : page.records) {
      if (e2ee::isEnvelope(record.payload)) {
        if (!run->cipher) {
          ++run->undecryptable;
          continue;
        }
        try {
          record.payload = run->cipher->decryptPayload(record.payload);
        } catch (...) {
          ++run->undecryptable;
          continue;
        }
      } else if (e2ee::looksLikeForeignEnvelope(record.payload)) {
        // An envelope of a version this program cannot read: applying
        // it as a row would blank every field.
        ++run->undecryptable;
        continue;
      }
      kept.push_back(std::move(record));
    }
    run->pulled.push_back(Run::Pulled{since, page.nextSeq, std::move(kept)});
    run->pulledRecords += received;
    // More pages behind a position that stays or moves back would fetch
    // what is already applied, possibly forever: store what came, keep the
    // stored position and end the run.
    const bool stalled = page.hasMore && page.nextSeq <= since;
    const bool more = page.hasMore && !stalled;
    if (more && run->pulledRecords < kPullCommitRecords) return pullFrom(run, page.nextSeq);
    return commitPulled(run, stalled, more ? std::optional<qint64>(page.nextSeq) : std::nullopt);
  });
}

// Stores the pages fetched so far in one transaction, then the position
// after the last of them that stored; goes on from `next` when given.
QFuture<void> SyncEngine::commitPulled(std::shared_ptr<Run> run, bool stalled, std::optional<qint64> next) {
  run->ensureCurrent();
  QList<Run::Pulled> pulled = std::exchange(run->pulled, {});
  run->pulledRecords = 0;
  QList<QList<SyncRecord>> pages;
  pages.reserve(pulled.size());
  bool anything = false;
  for (auto& page : pulled) {
    anything = anything || !page.records.isEmpty();
    pages.push_back(std::move(page.records));
  }
  // Pages with nothing kept bring no rows and no targets.
  auto stored = anything ? run->codec->applyPages(std::move(pages))
                         : kit::readyFuture(SyncCodec::PagesApplied{static_cast<int>(pages.size()), nullptr});
  return kit::then(stored, this,
                   [this, run, pulled, stalled, next](const SyncCodec::PagesApplied& applied) {
                     run->ensureCurrent();
                     // A last page whose position equals the one asked from
                     // leaves the stored one as it is; a stalled page moves
                     // nothing.
                     std::optional<qint64> position;
                     for (qsizetype i = 0; i < applied.committed; ++i) {
                       const auto& page = pulled[i];
                       if (stalled && i == pulled.size() - 1) break;
                       if (page.nextSeq != page.since) position = page.nextSeq;
                     }
                     if (position) prefs_->setInt(key(SyncPrefs::kLastPulledSeq), *position);
                     if (applied.failure) std::rethrow_exception(applied.failure);
                     if (stalled) throw SyncStalledError();
                     if (!next) return kit::readyFuture();
                     return pullFrom(run, *next);
                   });
}
