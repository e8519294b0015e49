#pragma once
// Enabling, changing, disabling and unlocking end-to-end encryption, and the
// state the settings and encryption pages show.
//
// One operation at a time (busy). The key and the account flag are written
// only after the service accepted the change, and the state is read back from
// the stores when an operation ends, so a failed request never leaves the
// pages showing a state the stores do not hold.
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "kit/core/stream.h"
#include "services/sync/e2ee_crypto.h"

namespace kit {
class SharedPreferences;
}
class SecureStore;
class SyncApi;

struct E2eeUiState {
  bool remoteEnabled = false;
  bool hasLocalKey = false;
  bool busy = false;
  std::optional<double> progress;  // 0..1 during a re-upload

  QString summary() const;
  bool operator==(const E2eeUiState&) const = default;
};

class E2eeController : public QObject {
  Q_OBJECT
 public:
  using Progress = std::function<void(int done, int total)>;
  // Re-uploads every row (SyncEngine::repushAll).
  using Repush = std::function<QFuture<void>(Progress)>;

  struct Hooks {
    Repush repush;
    // A sync under the key in force now (SyncEngine::syncNow). Run before the
    // key changes: records other devices pushed under the old key and not yet
    // pulled here would otherwise stay unreadable on the service for good.
    std::function<QFuture<void>()> catchUp;
    // Told after an unlock: runs that began before it must not finish, or
    // they would store a pull position past the records this device could
    // not read until now.
    std::function<void()> unlocked;
  };

  E2eeController(std::shared_ptr<SyncApi> api, std::shared_ptr<kit::SharedPreferences> prefs,
                 std::shared_ptr<SecureStore> secure, Hooks hooks, QObject* parent = nullptr);

  const E2eeUiState& state() const { return state_; }
  // The state now and after every change (for a stream provider).
  kit::Stream<E2eeUiState> states();

  QFuture<void> refresh();
  QFuture<bool> refreshAfterLogin();
  // The same, telling a failure (nothing) apart from "no key needed" (false):
  // sign-in starts no sync when the account's state could not be read.
  QFuture<std::optional<bool>> refreshAfterLoginChecked();
  // Each answers the message to show, or none on success (or when another
  // operation is running).
  QFuture<std::optional<QString>> enable(const QString& passphrase);
  QFuture<std::optional<QString>> changePassphrase(const QString& current, const QString& newPassphrase);
  QFuture<std::optional<QString>> disable();
  QFuture<std::optional<QString>> unlock(const QString& passphrase);
  void resetAfterLogout();

  // Reads the state back from the stores (also used when the sync controller
  // learns the account's flag).
  void reload();

  // The stored key as a cipher; none when absent or not exactly 32 bytes.
  static std::optional<E2eeCipher> storedCipher(const SecureStore& secure);

 signals:
  void stateChanged();

 private:
  QFuture<std::optional<QString>> runOperation(std::function<QFuture<void>()> steps);
  QFuture<void> reupload();
  QFuture<void> catchUp();
  void setState(E2eeUiState state);
  bool signedIn() const;

  std::shared_ptr<SyncApi> api_;
  std::shared_ptr<kit::SharedPreferences> prefs_;
  std::shared_ptr<SecureStore> secure_;
  Hooks hooks_;
  E2eeUiState state_;
  kit::Subscription lateSecrets_;
};
