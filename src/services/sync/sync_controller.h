#pragma once
// The single guarded entry to a sync that pages and triggers call. It holds
// the state the settings page shows, refreshes bound outside calendars first
// and turns every failure into one short message.
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "kit/core/stream.h"

namespace kit {
class SharedPreferences;
}
class IntegrationsApi;
class SecureStore;
class SyncApi;
class SyncEngine;

struct SyncUiState {
  bool syncing = false;
  bool autoSync = true;
  std::optional<QDateTime> lastSyncAt;  // local time of the last completed sync

  SyncUiState copyWith(std::optional<bool> newSyncing, std::optional<bool> newAutoSync) const {
    return SyncUiState{newSyncing.value_or(syncing), newAutoSync.value_or(autoSync), lastSyncAt};
  }
  bool operator==(const SyncUiState&) const = default;
};

class SyncController : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kAutoSyncSpacingMs = 15'000;
  static constexpr qint64 kCalendarCacheMs = 300'000;

  struct Hooks {
    // Ends the session (the account controller's clearSession).
    std::function<QFuture<void>()> clearSession;
    // E2eeController::resetAfterLogout.
    std::function<void()> resetEncryption;
    // The account's encryption flag or the stored key changed here.
    std::function<void()> encryptionChanged;
    // Awaited after each successful sync (the home-screen feed's refresh).
    std::function<QFuture<void>()> afterSync;
  };

  SyncController(std::shared_ptr<SyncEngine> engine, std::shared_ptr<SyncApi> api,
                 std::shared_ptr<IntegrationsApi> integrations, std::shared_ptr<kit::SharedPreferences> prefs,
                 std::shared_ptr<SecureStore> secure, Hooks hooks, QObject* parent = nullptr);

  const SyncUiState& state() const { return state_; }
  kit::Stream<SyncUiState> states();

  // The message to show, or none (success, or a sync already running).
  QFuture<std::optional<QString>> syncNow();
  QFuture<void> maybeAutoSync();
  void setAutoSync(bool value);
  void resetAfterLogout();
  void invalidateCalendarBoundCache();

  bool signedIn() const;

 signals:
  void stateChanged();

 private:
  QFuture<void> syncExternalCalendarsFirst();
  QFuture<void> checkEncryption();
  void setState(SyncUiState state);

  std::shared_ptr<SyncEngine> engine_;
  std::shared_ptr<SyncApi> api_;
  std::shared_ptr<IntegrationsApi> integrations_;
  std::shared_ptr<kit::SharedPreferences> prefs_;
  std::shared_ptr<SecureStore> secure_;
  Hooks hooks_;
  SyncUiState state_;
  std::optional<qint64> lastAttemptMono_;
  std::optional<bool> calendarBound_;
  std::optional<qint64> calendarReadMono_;
  quint64 session_ = 0;  // bumped by resetAfterLogout so late answers of an old run change nothing
  // An automatic sync found a secret missing that the keychain has yet to
  // give: it runs when the keychain answers.
  bool autoSyncAwaitsSecrets_ = false;
  kit::Subscription lateSecrets_;
};
