#pragma once
// The secure credential store for the two secrets of the program: the session
// token and the end-to-end encryption key.
//
// Reads come from memory and never wait, so the sync guards, the write
// trigger and the controllers' first states can ask at once. Nothing waits on
// the keychain either: a keychain job can sit on a prompt for as long as
// nobody answers it (a new keyring asking for its password, a locked one), so
// the store is handed out before the keychain has said anything. What the
// keychain answers later fills memory and is announced, so whoever asked too
// early can ask again. Writes and removals change memory at once and the
// keychain in the background; a keychain that refuses or is missing leaves
// the value in memory for this run only. A value never goes to the
// preference file, a log or the screen.
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "kit/core/stream.h"
#include "kit/state/provider.h"

namespace kit {
class SharedPreferences;
}

class SecureStore {
 public:
  static constexpr const char* kToken = "sync.token";
  static constexpr const char* kE2eeKey = "sync.e2ee.key";

  SecureStore() = default;
  virtual ~SecureStore() = default;
  SecureStore(const SecureStore&) = delete;
  SecureStore& operator=(const SecureStore&) = delete;

  // From memory; never waits.
  std::optional<QString> read(const QString& key) const;
  bool contains(const QString& key) const { return read(key).has_value(); }
  // Whether the keychain may still bring a value for `key`: it has not
  // answered for it yet and this run has not written or removed it.
  bool loading(const QString& key) const { return pending_.contains(key); }

  // Calls `fn(key)` each time the keychain's late answer for `key` has come
  // in (a value found or none), for as long as the subscription is kept.
  kit::Subscription onLoaded(std::function<void(const QString& key)> fn);

  // Memory changes at once; the future settles when the keychain has it too.
  // Neither fails: a keychain that refuses leaves the value for this run only.
  // Nobody need wait for it: the keychain may never answer.
  QFuture<void> write(const QString& key, const QString& value);
  QFuture<void> remove(const QString& key);

  // Whether values outlive this run (known once the keychain has answered).
  virtual bool persistent() const = 0;

 protected:
  virtual QFuture<void> persistWrite(const QString& key, const QString& value) = 0;
  virtual QFuture<void> persistRemove(const QString& key) = 0;
  // A value known before the store is handed out.
  void setInitial(const QString& key, const QString& value) { values_.insert(key, value); }
  // The keychain is asked for `key`; its answer comes through answered().
  void expect(const QString& key) { pending_.insert(key); }
  // The keychain's answer for `key`. A value this run wrote or removed since
  // is newer and stays.
  void answered(const QString& key, const std::optional<QString>& value);

 private:
  using Listeners = std::map<quint64, std::function<void(const QString&)>>;
  QHash<QString, QString> values_;
  QSet<QString> pending_;
  std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
  quint64 nextListener_ = 0;
};

// Values kept in memory only: tests, the two-device harness, and the program
// itself when the keychain cannot be reached.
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

  // Answers at once. A value still found in `prefs` under either name is in
  // memory before this returns; it is written into the keychain in the
  // background and leaves `prefs` once that write has settled. Both names
  // are read from the keychain in the background too, and come in through
  // onLoaded(); a value from `prefs` is newer than the keychain's and wins.
  static std::shared_ptr<KeychainSecureStore> open(std::shared_ptr<kit::SharedPreferences> prefs,
                                                   QString service = QString::fromLatin1(kDefaultService));

  bool persistent() const override { return keychain_ == Keychain::Answering; }
  const QString& service() const { return service_; }
  // Settles when the keychain has answered both reads and the moves out of
  // the preference store are done; never, while the keychain does not answer.
  QFuture<void> loaded() const { return loaded_; }

 protected:
  QFuture<void> persistWrite(const QString& key, const QString& value) override;
  QFuture<void> persistRemove(const QString& key) override;

 private:
  enum class Keychain { NotYetAnswered, Answering, Missing };
  explicit KeychainSecureStore(QString service) : service_(std::move(service)) {}
  QString service_;
  Keychain keychain_ = Keychain::NotYetAnswered;
  QFuture<void> loaded_;
  friend struct KeychainLoader;
};

namespace secure_store {

// A token supplier over `store` that asks on every call.
std::function<std::optional<QString>()> tokenSupplier(std::shared_ptr<SecureStore> store);

}  // namespace secure_store

// The store of this run; main overrides it with KeychainSecureStore::open,
// tests with an InMemorySecureStore.
inline const auto secureStoreProvider = kit::provider<SecureStore>([](kit::Ref&) -> std::shared_ptr<SecureStore> {
  throw kit::StateError(QStringLiteral("secureStoreProvider 需要在 main 里 override"));
});
