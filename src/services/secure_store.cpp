#include "services/secure_store.h"

#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"

std::optional<QString> SecureStore::read(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.cend()) return std::nullopt;
  return *it;
}

QFuture<void> SecureStore::write(const QString& key, const QString& value) {
  values_.insert(key, value);
  return persistWrite(key, value);
}

QFuture<void> SecureStore::remove(const QString& key) {
  values_.remove(key);
  return persistRemove(key);
}

InMemorySecureStore::InMemorySecureStore(const QHash<QString, QString>& initial) {
  for (auto it = initial.cbegin(); it != initial.cend(); ++it) setLoaded(it.key(), it.value());
}

QFuture<void> InMemorySecureStore::persistWrite(const QString&, const QString&) { return kit::readyFuture(); }
QFuture<void> InMemorySecureStore::persistRemove(const QString&) { return kit::readyFuture(); }

namespace {

using QKeychain::Job;

template <class J>
J* makeJob(const QString& service, const QString& key) {
  auto* job = new J(service);
  job->setAutoDelete(true);
  // Never a file in clear beside the keychain: without one, values stay in memory.
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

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
  if (!available_) return kit::readyFuture();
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
  if (!available_) return kit::readyFuture();
  return deleteEntry(service_, key);
}

// Drives the start-up read: both entries, then the move out of the
// preference store. Lives until it answers.
struct KeychainLoader {
  std::shared_ptr<KeychainSecureStore> store;
  std::shared_ptr<kit::SharedPreferences> prefs;
  QPromise<std::shared_ptr<KeychainSecureStore>> promise;
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  int pendingReads = 0;
  bool anyAnswer = false;
  bool readsDone = false;
  bool answered = false;

  static void start(const std::shared_ptr<KeychainLoader>& self) {
    const QString keys[] = {QString::fromLatin1(SecureStore::kToken), QString::fromLatin1(SecureStore::kE2eeKey)};
    self->pendingReads = 2;
    // Callbacks hold a plain pointer: each is tied to `context`, which dies
    // with the loader, and selfRef keeps the loader until it has answered.
    KeychainLoader* raw = self.get();
    // A keychain that never answers (a prompt nobody sees, a wedged daemon)
    // must not hold the program at start-up.
    QTimer::singleShot(KeychainSecureStore::kLoadLimitMs, raw->context.get(), [raw] {
      if (!raw->readsDone) raw->finishReads(false);
    });
    for (const QString& key : keys) {
      auto* job = makeJob<QKeychain::ReadPasswordJob>(self->store->service(), key);
      QObject::connect(job, &Job::finished, raw->context.get(), [raw, key](Job* done) {
        if (raw->readsDone) return;
        const auto error = done->error();
        if (error == QKeychain::NoError) {
          raw->anyAnswer = true;
          raw->store->setLoaded(key, static_cast<QKeychain::ReadPasswordJob*>(done)->textData());
        } else if (error == QKeychain::EntryNotFound) {
          raw->anyAnswer = true;
        }
        if (--raw->pendingReads == 0) raw->finishReads(raw->anyAnswer);
      });
      job->start();
    }
  }

  void finishReads(bool available) {
    readsDone = true;
    store->available_ = available;
    migrate();
  }

  // A secret written by an older version into the preference store moves
  // into the secure store and leaves the preference file, keychain or not.
  void migrate() {
    QList<QFuture<void>> steps;
    for (const char* name : {SecureStore::kToken, SecureStore::kE2eeKey}) {
      const QString key = QString::fromLatin1(name);
      if (!prefs || !prefs->containsKey(key)) continue;
      std::optional<QString> value = prefs->getString(key);
      QFuture<void> stored = value ? store->write(key, *value) : kit::readyFuture();
      auto keepPrefs = prefs;
      steps.append(stored.then([keepPrefs, key] { keepPrefs->remove(key); }));
    }
    if (steps.isEmpty()) {
      answer();
      return;
    }
    auto remaining = std::make_shared<int>(steps.size());
    for (auto& step : steps) {
      step.then(context.get(), [this, remaining] {
        if (--*remaining == 0) answer();
      });
    }
  }

  void answer() {
    if (answered) return;
    answered = true;
    promise.addResult(store);
    promise.finish();
    // Drop the self-reference on the next turn, outside our own callbacks.
    QTimer::singleShot(0, [hold = std::move(selfRef)] {});
  }

  std::shared_ptr<KeychainLoader> selfRef;
};

QFuture<std::shared_ptr<KeychainSecureStore>> KeychainSecureStore::load(std::shared_ptr<kit::SharedPreferences> prefs,
                                                                        QString service) {
  auto loader = std::make_shared<KeychainLoader>();
  loader->store = std::shared_ptr<KeychainSecureStore>(new KeychainSecureStore(std::move(service)));
  loader->prefs = std::move(prefs);
  loader->selfRef = loader;
  loader->promise.start();
  QFuture<std::shared_ptr<KeychainSecureStore>> future = loader->promise.future();
  KeychainLoader::start(loader);
  return future;
}

namespace secure_store {

std::function<std::optional<QString>()> tokenSupplier(std::shared_ptr<SecureStore> store) {
  std::weak_ptr<SecureStore> weak = store;
  return [weak]() -> std::optional<QString> {
    auto s = weak.lock();
    if (!s) return std::nullopt;
    return s->read(QString::fromLatin1(SecureStore::kToken));
  };
}

}  // namespace secure_store
