#pragma once
// The secure credential store for the two secrets of the program: the session
// token and the end-to-end encryption key.
//
// Both values are loaded into memory before the root container is built, so
// the sync guards, the write trigger and the controllers' first states can
// ask for them without waiting. Writes and removals change memory at once and
// the platform keychain behind it; without a keychain the values live in
// memory for this run only. A value never goes to the preference file, a log
// or the screen.
#include <QFuture>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "kit/state/provider.h"

namespace kit {
class SharedPreferences;
}

class SecureStore {
 public:
  static constexpr const char* kToken = "sync.token";
  static constexpr const char* kE2eeKey = "sync.e2ee.key";

  virtual ~SecureStore() = default;

  // From memory; never waits.
  std::optional<QString> read(const QString& key) const;
  bool contains(const QString& key) const { return read(key).has_value(); }

  // Memory changes at once; the future settles when the keychain has it too.
  // Neither fails: a keychain that refuses leaves the value for this run only.
  QFuture<void> write(const QString& key, const QString& value);
  QFuture<void> remove(const QString& key);

  // Whether values outlive this run.
  virtual bool persistent() const = 0;

 protected:
  virtual QFuture<void> persistWrite(const QString& key, const QString& value) = 0;
  virtual QFuture<void> persistRemove(const QString& key) = 0;
  void setLoaded(const QString& key, const QString& value) { values_.insert(key, value); }

 private:
  QHash<QString, QString> values_;
};

// Values kept in memory only: tests, the two-device harness, and the program
// itself when no keychain answers.
class InMemorySecureStore final : public SecureStore {
 public:
  explicit InMemorySecureStore(const QHash<QString, QString>& initial = {});
  bool persistent() const override { return false; }

 protected:
  QFuture<void> persistWrite(const QString&, const QString&) override;
  QFuture<void> persistRemove(const QString&) override;
};

// The Secret Service through QtKeychain, never with its insecure fallback.
class KeychainSecureStore final : public SecureStore {
 public:
  static constexpr const char* kDefaultService = "Tavrin";
  static constexpr int kLoadLimitMs = 10'000;

  // Reads both values, then moves any value still found in `prefs` under the
  // same name into the keychain and removes it from `prefs`. Never fails: a
  // missing or silent keychain (no answer within kLoadLimitMs) gives a store
  // that keeps values in memory for this run.
  static QFuture<std::shared_ptr<KeychainSecureStore>> load(std::shared_ptr<kit::SharedPreferences> prefs,
                                                            QString service = QString::fromLatin1(kDefaultService));

  bool persistent() const override { return available_; }
  const QString& service() const { return service_; }

 protected:
  QFuture<void> persistWrite(const QString& key, const QString& value) override;
  QFuture<void> persistRemove(const QString& key) override;

 private:
  explicit KeychainSecureStore(QString service) : service_(std::move(service)) {}
  QString service_;
  bool available_ = false;
  friend struct KeychainLoader;
};

namespace secure_store {

// A token supplier over `store` that asks on every call.
std::function<std::optional<QString>()> tokenSupplier(std::shared_ptr<SecureStore> store);

}  // namespace secure_store

// The loaded store; main overrides it with the result of
// KeychainSecureStore::load, tests with an InMemorySecureStore.
inline const auto secureStoreProvider = kit::provider<SecureStore>([](kit::Ref&) -> std::shared_ptr<SecureStore> {
  throw kit::StateError(QStringLiteral("secureStoreProvider 需要在 main 里 override"));
});
