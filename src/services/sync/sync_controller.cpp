/*
 * Runs the sync that pages and triggers ask for, and keeps the state they show. syncNow refuses
 * when a run is already going, when no token is stored, or when the account is encrypted and no
 * key is stored. Otherwise it marks the state as syncing and refreshes bound calendars, ignoring
 * their errors. It then asks the service about encryption, runs the engine, and turns the outcome
 * into an optional message. maybeAutoSync adds the autoSync switch, a minimum gap between
 * attempts, and a wait for the keychain that the onLoaded subscription resumes. session_ lets
 * resetAfterLogout stop late answers from an old run changing anything.
 */
#include "services/sync/sync_controller.h"

#include <QPointer>

#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"
#include "services/sync/api_exception.h"
#include "kit/core/chain.h"
#include "services/sync/e2ee_controller.h"
#include "services/sync/e2ee_crypto.h"
#include "services/sync/integrations_api.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_prefs.h"

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// syncNow's early refusal and EncryptionLocked both use this text, so the two locked cases read
// the same to the user.
const QString kLockedMessage = QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令");

// The account has encryption on and this device cannot take part.
class EncryptionLocked : public kit::Failure {
 public:
  EncryptionLocked() : kit::Failure(kLockedMessage) {}
};

}  // namespace

SyncController::SyncController(std::shared_ptr<SyncEngine> engine, std::shared_ptr<SyncApi> api,
                               std::shared_ptr<IntegrationsApi> integrations,
                               std::shared_ptr<kit::SharedPreferences> prefs, std::shared_ptr<SecureStore> secure,
                               Hooks hooks, QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      api_(std::move(api)),
      integrations_(std::move(integrations)),
      prefs_(std::move(prefs)),
      secure_(std::move(secure)),
      hooks_(std::move(hooks)) {
  state_.autoSync = prefs_->getBool(key(SyncPrefs::kAuto)).value_or(true);
  if (auto at = prefs_->getInt(key(SyncPrefs::kLastSyncAt))) state_.lastSyncAt = QDateTime::fromMSecsSinceEpoch(*at);
  // std::exchange clears the flag before the sync starts, so a second secret arriving later does
  // not start another automatic sync.
  lateSecrets_ = secure_->onLoaded([this](const QString&) {
    if (std::exchange(autoSyncAwaitsSecrets_, false)) maybeAutoSync();
  });
}

kit::Stream<SyncUiState> SyncController::states() {
  // The QPointer makes the subscribe call and the change callback do nothing once the controller
  // is gone. Each subscriber gets the current state first and then every change.
  QPointer<SyncController> self(this);
  return kit::Stream<SyncUiState>([self](kit::Stream<SyncUiState>::DataFn onData, kit::Stream<SyncUiState>::ErrorFn) {
    if (!self) return kit::Subscription();
    onData(self->state());
    auto connection = QObject::connect(self.data(), &SyncController::stateChanged, self.data(), [self, onData] {
      if (self) onData(self->state());
    });
    return kit::Subscription([connection] { QObject::disconnect(connection); });
  });
}

void SyncController::setState(SyncUiState state) {
  // Equal states emit nothing, so subscribers only see real changes.
  if (state == state_) return;
  state_ = std::move(state);
  emit stateChanged();
}

bool SyncController::signedIn() const {
  auto token = secure_->read(key(SyncPrefs::kToken));
  return token && !token->isEmpty();
}

QFuture<std::optional<QString>> SyncController::syncNow() {
  using Answer = std::optional<QString>;
  // A call made while a run is going gets no message, the same answer as a success.
  if (state_.syncing) return kit::readyFuture(Answer());
  if (!signedIn()) return kit::readyFuture(Answer(QStringLiteral("请先登录")));
  if (prefs_->getBool(key(SyncPrefs::kE2eeRemote)).value_or(false) && !E2eeController::storedCipher(*secure_)) {
    return kit::readyFuture(Answer(kLockedMessage));
  }
  // This is set before anything is awaited, so maybeAutoSync measures its gap from the start of
  // this attempt, whether it succeeds or fails.
  lastAttemptMono_ = kit::Clock::current().monotonicMs();
  setState(state_.copyWith(true, std::nullopt));
  const auto token = secure_->read(key(SyncPrefs::kToken));
  const quint64 session = session_;

  // The calendars go first, then the encryption check, then the engine. An EncryptionLocked thrown
  // by the check skips the engine and reaches the catch below.
  auto checked = kit::then(syncExternalCalendarsFirst(), this, [this] { return checkEncryption(); });
  auto ran = kit::then(checked, this, [this] { return engine_->syncNow(); });
  return kit::settle(ran, this, [this, token, session](QFuture<SyncResult> done) -> QFuture<Answer> {
    try {
      done.waitForFinished();
      // A canceled run, or one with no result, is handled like an abandoned run and shows no
      // message.
      if (done.isCanceled() || done.resultCount() == 0) throw SyncRunAbandoned();
      const SyncResult result = done.result();
      if (session == session_) setState(SyncUiState{false, state_.autoSync, kit::Clock::current().now()});
      // For example, undecryptable 3 gives a message starting with "3", yet lastSyncAt has already
      // moved because the sync completed.
      const Answer answer = result.undecryptable == 0
                                ? Answer()
                                : Answer(QString::number(result.undecryptable) +
                                         QStringLiteral(" 条记录无法解密，请检查加密口令"));
      if (!hooks_.afterSync) return kit::readyFuture(answer);
      // The sync itself is done: what follows it cannot turn it into a failure.
      return kit::settle(kit::attempt([this] { return hooks_.afterSync(); }), this,
                         [answer](QFuture<void>) { return answer; });
    } catch (...) {
      const kit::Error error = kit::errorFrom(std::current_exception());
      if (session == session_) setState(state_.copyWith(false, std::nullopt));
      if (error.as<SyncRunAbandoned>()) return kit::readyFuture(Answer());
      if (error.as<UnauthorizedException>()) {
        // Only the session that met the refusal ends; a newer sign-in stays.
        if (secure_->read(key(SyncPrefs::kToken)) != token) return kit::readyFuture(Answer());
        // The clearSession hook is used when it is set. Encryption is reset only after the session
        // has been cleared.
        QFuture<void> cleared =
            hooks_.clearSession ? hooks_.clearSession() : SyncPrefs::clearSession(*prefs_, *secure_);
        const QString message = error.message;
        return kit::settle(cleared, this, [this, message](QFuture<void>) {
          if (hooks_.resetEncryption) hooks_.resetEncryption();
          return Answer(message);
        });
      }
      // Service and locked errors show their own text. Any other failure gets the generic message.
      if (error.as<ApiException>() || error.as<EncryptionLocked>()) return kit::readyFuture(Answer(error.message));
      return kit::readyFuture(Answer(QStringLiteral("同步失败，请稍后再试")));
    }
  });
}

QFuture<void> SyncController::checkEncryption() {
  // The flag stored here may be stale: another device may have enabled,
  // changed or disabled encryption since. Ask before every run, so this
  // device never pushes plaintext into an encrypted account or records the
  // others can no longer open.
  return kit::then(api_->getE2ee(), this, [this](E2eeStatus status) {
    // The flag is stored before any throw, so the early checks in syncNow and maybeAutoSync use
    // the latest answer.
    prefs_->setBool(key(SyncPrefs::kE2eeRemote), status.enabled);
    if (status.enabled) {
      auto cipher = E2eeController::storedCipher(*secure_);
      // A stored key that fails the service's key check is deleted, so the run reports locked
      // instead of pushing records other devices cannot open. Without a keyCheck, the stored key
      // is kept.
      if (cipher && status.keyCheck && !E2ee::keyMatchesKeyCheck(*cipher, *status.keyCheck)) {
        secure_->remove(key(SyncPrefs::kE2eeKey));
        cipher.reset();
      }
      if (!cipher) {
        if (hooks_.encryptionChanged) hooks_.encryptionChanged();
        throw EncryptionLocked();
      }
    }
    if (hooks_.encryptionChanged) hooks_.encryptionChanged();
  });
}

QFuture<void> SyncController::syncExternalCalendarsFirst() {
  auto& clock = kit::Clock::current();
  // The cache is fresh when both values are set and at most kCalendarCacheMs old. For example, a
  // read at 1,000 ms is still fresh at 250,000 ms.
  const bool fresh = calendarBound_ && calendarReadMono_ && clock.monotonicMs() - *calendarReadMono_ <= kCalendarCacheMs;
  QFuture<bool> bound;
  if (fresh) {
    bound = kit::readyFuture(*calendarBound_);
  } else {
    const quint64 session = session_;
    bound = kit::then(integrations_->status(), this, [this, session](IntegrationsStatus status) {
      const bool isBound = status.feishu.bound || status.ics.bound;
      // An answer that arrives after a logout does not refill the cache that resetAfterLogout
      // cleared.
      if (session == session_) {
        calendarBound_ = isBound;
        calendarReadMono_ = kit::Clock::current().monotonicMs();
      }
      return isBound;
    });
  }
  auto imported = kit::then(bound, this, [this](bool isBound) -> QFuture<void> {
    if (!isBound) return kit::readyFuture();
    return integrations_->syncNow().then([](IntegrationsSyncResult) {});
  });
  // Nothing here may keep the records themselves from syncing.
  return imported.then([](QFuture<void> f) {
    try {
      // waitForFinished rethrows the failure, and catching it here lets the returned future finish
      // normally.
      f.waitForFinished();
    } catch (...) {
    }
  });
}

QFuture<void> SyncController::maybeAutoSync() {
  // The flag is cleared on every call, so one wait can never start two syncs.
  autoSyncAwaitsSecrets_ = false;
  if (!state_.autoSync || state_.syncing) return kit::readyFuture();
  // The keychain may still be on its prompt: the first sync starts as soon as
  // it gives the token (or, for an encrypted account, the key).
  if (!signedIn()) {
    // The run waits only while the token is still loading. If loading has finished and there is no
    // token, the user is signed out and nothing waits.
    autoSyncAwaitsSecrets_ = secure_->loading(key(SyncPrefs::kToken));
    return kit::readyFuture();
  }
  if (prefs_->getBool(key(SyncPrefs::kE2eeRemote)).value_or(false) && !E2eeController::storedCipher(*secure_) &&
      secure_->loading(key(SyncPrefs::kE2eeKey))) {
    autoSyncAwaitsSecrets_ = true;
    return kit::readyFuture();
  }
  // For example, with the last attempt at 100,000 ms and now at 110,000 ms, 10,000 is less than
  // 15,000, so the run is skipped.
  if (lastAttemptMono_ && kit::Clock::current().monotonicMs() - *lastAttemptMono_ < kAutoSyncSpacingMs) {
    return kit::readyFuture();
  }
  // Automatic runs throw the message away and show nothing.
  return syncNow().then([](std::optional<QString>) {});
}

void SyncController::setAutoSync(bool value) {
  setState(state_.copyWith(std::nullopt, value));
  prefs_->setBool(key(SyncPrefs::kAuto), value);
}

void SyncController::resetAfterLogout() {
  // Bumping session_ stops in-flight completions from touching the state or the calendar cache.
  // Resetting lastAttemptMono_ lets the next automatic sync run without waiting out the gap.
  ++session_;
  lastAttemptMono_.reset();
  calendarBound_.reset();
  calendarReadMono_.reset();
  setState(SyncUiState{false, state_.autoSync, std::nullopt});
}

void SyncController::invalidateCalendarBoundCache() {
  // The next sync will ask the integrations service again instead of using the cached answer.
  calendarBound_.reset();
  calendarReadMono_.reset();
}
