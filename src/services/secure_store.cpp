/*
 * Keeps the two secrets in memory for instant reads and mirrors each write or removal to the
 * keychain through self-deleting QtKeychain jobs. open() builds the keychain store, seeds memory
 * from secrets left in the preference store, marks the other names as pending, then starts one
 * read job per name. Each read's answer goes through answered(), which fills memory only for keys
 * still pending and tells the onLoaded listeners. A shared KeychainLoader counts the reads and
 * moves, so loaded() settles after all of them.
 */
#include "services/secure_store.h"

#include <QPromise>
#include <qt6keychain/keychain.h>

#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"

// Only memory is consulted: a key the keychain has not answered for yet reads as absent until
// answered() fills it.
std::optional<QString> SecureStore::read(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.cend()) return std::nullopt;
  return *it;
}

// Ids only grow, so a removed listener's id is never reused; the subscription holds the map
// weakly, so cancelling it after the store is gone does nothing.
kit::Subscription SecureStore::onLoaded(std::function<void(const QString& key)> fn) {
  const quint64 id = nextListener_++;
  listeners_->emplace(id, std::move(fn));
  std::weak_ptr<Listeners> weak = listeners_;
  return kit::Subscription([weak, id] {
    if (auto listeners = weak.lock()) listeners->erase(id);
  });
}

QFuture<void> SecureStore::write(const QString& key, const QString& value) {
  values_.insert(key, value);
  // Dropping the key from pending turns a later keychain answer for it into a no-op in answered(),
  // so the older stored value cannot replace this one.
  pending_.remove(key);
  return persistWrite(key, value);
}

QFuture<void> SecureStore::remove(const QString& key) {
  values_.remove(key);
  pending_.remove(key);
  return persistRemove(key);
}

void SecureStore::answered(const QString& key, const std::optional<QString>& value) {
  // Returns without telling anyone when the key is not pending, because it was never expected or
  // this run wrote or removed it since. A missing value (not found, or a read error) leaves memory
  // alone but listeners are still told.
  if (!pending_.remove(key)) return;
  if (value) values_.insert(key, *value);
  // A listener may unsubscribe while being told; walk a copy.
  const Listeners listeners = *listeners_;
  for (const auto& [id, fn] : listeners) {
    // Checking the live map skips a listener that an earlier one removed during this same walk.
    if (listeners_->count(id)) fn(key);
  }
}

InMemorySecureStore::InMemorySecureStore(const QHash<QString, QString>& initial) {
  for (auto it = initial.cbegin(); it != initial.cend(); ++it) setInitial(it.key(), it.value());
}

// Nothing outlives the run, so both settle at once.
QFuture<void> InMemorySecureStore::persistWrite(const QString&, const QString&) { return kit::readyFuture(); }
QFuture<void> InMemorySecureStore::persistRemove(const QString&) { return kit::readyFuture(); }

namespace {

using QKeychain::Job;

template <class J>
J* makeJob(const QString& service, const QString& key) {
  auto* job = new J(service);
  // With auto-delete the job frees itself after finished; connecting with the job as context ties
  // each callback's life to the job.
  job->setAutoDelete(true);
  // Never a file in clear beside the keychain: without one, values stay in memory.
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

// Settles on finished whatever the error, so anything chained on it always goes on.
QFuture<void> deleteEntry(const QString& service, const QString& key) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto* job = makeJob<QKeychain::DeletePasswordJob>(service, key);
  QObject::connect(job, &Job::finished, job, [promise](Job*) { promise->finish(); });
  job->start();
  return promise->future();
}

}  // namespace

QFuture<void> KeychainSecureStore::persistWrite(const QString& key, const QString& value) {
  // A keychain already found missing is not asked again; the value stays in memory for this run.
  if (keychain_ == Keychain::Missing) return kit::readyFuture();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto* job = makeJob<QKeychain::WritePasswordJob>(service_, key);
  job->setTextData(value);
  QObject::connect(job, &Job::finished, job, [promise, service = service_, key](Job* done) {
    if (done->error() == QKeychain::NoError) {
      promise->finish();
      return;
    }
    // The keychain still holds the previous value; drop it so a later run
    // does not come back with a stale token or key.
    deleteEntry(service, key).then([promise] { promise->finish(); });
  });
  job->start();
  return promise->future();
}

QFuture<void> KeychainSecureStore::persistRemove(const QString& key) {
  // Same rule as persistWrite: a missing keychain leaves only the memory removal.
  if (keychain_ == Keychain::Missing) return kit::readyFuture();
  return deleteEntry(service_, key);
}

// Counts the background steps of open() down to loaded().
struct KeychainLoader {
  QPromise<void> promise;
  int remaining = 0;

  void stepDone() {
    // The last counted step finishes the promise behind loaded(); a step that never comes leaves
    // it unsettled.
    if (--remaining == 0) promise.finish();
  }
};

std::shared_ptr<KeychainSecureStore> KeychainSecureStore::open(std::shared_ptr<kit::SharedPreferences> prefs,
                                                               QString service) {
  // Built with new because the constructor is private to the class.
  auto store = std::shared_ptr<KeychainSecureStore>(new KeychainSecureStore(std::move(service)));
  auto loader = std::make_shared<KeychainLoader>();
  loader->promise.start();
  store->loaded_ = loader->promise.future();
  const QString names[] = {QString::fromLatin1(kToken), QString::fromLatin1(kE2eeKey)};

  // A secret written by an older version into the preference store is this
  // run's value at once and moves into the keychain, keychain or not.
  QList<QString> moved;
  for (const QString& name : names) {
    if (!prefs || !prefs->containsKey(name)) continue;
    // A name present in prefs counts as moved even when it does not read as a string: it seeds no
    // value but is still removed from prefs later.
    moved << name;
    if (const std::optional<QString> value = prefs->getString(name)) store->setInitial(name, *value);
  }
  for (const QString& name : names) {
    // Only names without a preference value are pending, so the keychain's older answer cannot
    // replace a moved value.
    if (!store->contains(name)) store->expect(name);
  }
  // One step per read plus one per move: with only the token moved, 2 + 1 = 3 steps before
  // loaded() settles.
  loader->remaining = 2 + static_cast<int>(moved.size());

  // Callbacks hold the store weakly: a keychain may answer after the program
  // let go of it, or never.
  std::weak_ptr<KeychainSecureStore> weak = store;
  for (const QString& name : names) {
    auto* job = makeJob<QKeychain::ReadPasswordJob>(store->service(), name);
    QObject::connect(job, &Job::finished, job, [weak, name, loader](Job* done) {
      if (auto self = weak.lock()) {
        const auto error = done->error();
        // EntryNotFound still shows the keychain is reachable. An error marks it Missing only
        // while no read has succeeded yet, and a later successful read turns Missing back to
        // Answering.
        const bool reached = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
        if (reached) {
          self->keychain_ = Keychain::Answering;
        } else if (self->keychain_ == Keychain::NotYetAnswered) {
          self->keychain_ = Keychain::Missing;
        }
        std::optional<QString> value;
        if (error == QKeychain::NoError) value = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
        self->answered(name, value);
      }
      // Counted even when the store is gone, so the step total still reaches zero.
      loader->stepDone();
    });
    job->start();
  }
  for (const QString& name : moved) {
    const std::optional<QString> value = store->read(name);
    // The move goes through write(), which also mirrors it to the keychain; the name leaves prefs
    // only after that write settles, and its future settles even when the keychain refuses.
    QFuture<void> stored = value ? store->write(name, *value) : kit::readyFuture();
    stored.then([prefs, name, loader] {
      prefs->remove(name);
      loader->stepDone();
    });
  }
  return store;
}

namespace secure_store {

std::function<std::optional<QString>()> tokenSupplier(std::shared_ptr<SecureStore> store) {
  // Holding the store weakly means the supplier neither keeps it alive nor yields a token once it
  // is gone; each call reads the current memory value.
  std::weak_ptr<SecureStore> weak = store;
  return [weak]() -> std::optional<QString> {
    auto s = weak.lock();
    if (!s) return std::nullopt;
    return s->read(QString::fromLatin1(SecureStore::kToken));
  };
}

}  // namespace secure_store
