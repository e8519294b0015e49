/*
 * Keeps E2eeUiState in step with two stores, the remote flag in preferences and the key in the
 * secure store, and runs the encryption operations through runOperation. That wrapper marks the
 * state busy, runs the chained requests, turns a failure into a message and ends with reload,
 * which rebuilds the state from the stores and so clears busy and progress. Operations that
 * replace or remove the key run catchUp first and write the stores only after the service accepted
 * the change, then re-upload.
 */
#include "services/sync/e2ee_controller.h"

#include <QPointer>

#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"
#include "services/sync/api_exception.h"
#include "kit/core/chain.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_prefs.h"

QString E2eeUiState::summary() const {
  if (remoteEnabled && hasLocalKey) return QStringLiteral("已开启");
  if (remoteEnabled) return QStringLiteral("云端已开启，等待输入口令");
  return QStringLiteral("未开启");
}

// Reads the stores once so the first state is right; the subscription is kept in lateSecrets_ so
// the callback lives as long as the controller.
E2eeController::E2eeController(std::shared_ptr<SyncApi> api, std::shared_ptr<kit::SharedPreferences> prefs,
                               std::shared_ptr<SecureStore> secure, Hooks hooks, QObject* parent)
    : QObject(parent), api_(std::move(api)), prefs_(std::move(prefs)), secure_(std::move(secure)), hooks_(std::move(hooks)) {
  reload();
  // A key the keychain gives only later unlocks the pages then; an operation
  // in progress reads the stores back itself when it ends.
  lateSecrets_ = secure_->onLoaded([this](const QString& key) {
    // Ignored while busy and for any other secret, since the operation reloads when it ends.
    if (key == QLatin1String(SyncPrefs::kE2eeKey) && !state_.busy) reload();
  });
}

std::optional<E2eeCipher> E2eeController::storedCipher(const SecureStore& secure) {
  auto text = secure.read(QString::fromLatin1(SyncPrefs::kE2eeKey));
  if (!text) return std::nullopt;
  return E2eeCipher::fromBase64Key(*text);
}

// Each subscriber gets the current state at once, then one update per stateChanged; the QPointer
// makes a stream outliving the controller deliver nothing.
kit::Stream<E2eeUiState> E2eeController::states() {
  QPointer<E2eeController> self(this);
  return kit::Stream<E2eeUiState>([self](kit::Stream<E2eeUiState>::DataFn onData, kit::Stream<E2eeUiState>::ErrorFn) {
    if (!self) return kit::Subscription();
    onData(self->state());
    auto connection = QObject::connect(self.data(), &E2eeController::stateChanged, self.data(), [self, onData] {
      if (self) onData(self->state());
    });
    return kit::Subscription([connection] { QObject::disconnect(connection); });
  });
}

void E2eeController::setState(E2eeUiState state) {
  // An unchanged state emits nothing, so subscribers see no repeated values.
  if (state == state_) return;
  state_ = std::move(state);
  emit stateChanged();
}

void E2eeController::reload() {
  // Built from defaults, so busy is false and progress empty; a missing flag counts as off.
  E2eeUiState next;
  next.remoteEnabled = prefs_->getBool(QString::fromLatin1(SyncPrefs::kE2eeRemote)).value_or(false);
  next.hasLocalKey = storedCipher(*secure_).has_value();
  setState(next);
}

bool E2eeController::signedIn() const {
  auto token = secure_->read(QString::fromLatin1(SyncPrefs::kToken));
  // An empty token counts as signed out.
  return token && !token->isEmpty();
}

QFuture<std::optional<QString>> E2eeController::runOperation(std::function<QFuture<void>()> steps) {
  // A second call while busy answers none at once, the same value a success gives.
  if (state_.busy) return kit::readyFuture(std::optional<QString>());
  setState(E2eeUiState{state_.remoteEnabled, state_.hasLocalKey, true, std::nullopt});
  QFuture<void> work;
  try {
    // A synchronous throw from steps becomes a failed future so it reaches the same handler.
    work = steps();
  } catch (...) {
    work = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  return kit::settle(work, this, [this](QFuture<void> done) -> std::optional<QString> {
    std::optional<QString> message;
    try {
      done.waitForFinished();
      // waitForFinished rethrows a stored exception; a cancelled chain gets the generic message.
      if (done.isCanceled()) message = QStringLiteral("操作失败，请稍后再试");
    } catch (...) {
      const kit::Error error = kit::errorFrom(std::current_exception());
      // Only ApiException messages reach the page; any other failure shows the generic text.
      message = error.as<ApiException>() ? error.message : QStringLiteral("操作失败，请稍后再试");
    }
    // Runs on every outcome, clearing busy and showing what the stores now hold.
    reload();
    return message;
  });
}

QFuture<void> E2eeController::reupload() {
  if (!hooks_.repush) return kit::readyFuture();
  QPointer<E2eeController> self(this);
  return hooks_.repush([self](int done, int total) {
    // Skips a report with total 0, which would divide by zero; done 30 of 120 shows 0.25.
    if (!self || total == 0) return;
    const auto& s = self->state_;
    self->setState(E2eeUiState{s.remoteEnabled, s.hasLocalKey, true, double(done) / double(total)});
  });
}

QFuture<void> E2eeController::catchUp() {
  if (!hooks_.catchUp) return kit::readyFuture();
  return hooks_.catchUp();
}

QFuture<std::optional<QString>> E2eeController::enable(const QString& passphrase) {
  return runOperation([this, passphrase] {
    // Order: catch up, derive the new key off the main thread, store the key check on the service,
    // then write key and flag and re-upload. If putE2ee fails, neither store is touched.
    auto made = kit::then(catchUp(), this, [passphrase] { return E2ee::createKeyCheckAsync(passphrase); });
    return kit::then(made, this, [this](E2eeKeyCheck check) {
      return kit::then(api_->putE2ee(true, check.keyCheck), this, [this, cipher = check.cipher] {
        secure_->write(QString::fromLatin1(SyncPrefs::kE2eeKey), cipher.keyBase64());
        prefs_->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), true);
        return reupload();
      });
    });
  });
}

QFuture<std::optional<QString>> E2eeController::changePassphrase(const QString& current, const QString& newPassphrase) {
  return runOperation([this, current, newPassphrase] {
    auto verified = kit::then(api_->getE2ee(), this, [current](E2eeStatus status) {
      // The current passphrase is checked against the service's key check, not against the local
      // key.
      if (!status.enabled || !status.keyCheck) throw ApiException(QStringLiteral("云端未开启加密，请刷新后重试"));
      return E2ee::verifyKeyCheckAsync(current, *status.keyCheck);
    });
    auto caughtUp = kit::then(verified, this, [this](std::optional<E2eeCipher> cipher) {
      if (!cipher) throw ApiException(QStringLiteral("当前口令不正确"));
      return catchUp();
    });
    auto made = kit::then(caughtUp, this, [newPassphrase] { return E2ee::createKeyCheckAsync(newPassphrase); });
    return kit::then(made, this, [this](E2eeKeyCheck check) {
      return kit::then(api_->putE2ee(true, check.keyCheck, true), this, [this, cipher = check.cipher] {
        secure_->write(QString::fromLatin1(SyncPrefs::kE2eeKey), cipher.keyBase64());
        return reupload();
      });
    });
  });
}

QFuture<std::optional<QString>> E2eeController::disable() {
  return runOperation([this] {
    auto put = kit::then(catchUp(), this, [this] { return api_->putE2ee(false, std::nullopt, true); });
    return kit::then(put, this, [this] {
      // Key and flag are cleared only after the service accepted turning encryption off.
      secure_->remove(QString::fromLatin1(SyncPrefs::kE2eeKey));
      prefs_->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), false);
      return reupload();
    });
  });
}

QFuture<std::optional<QString>> E2eeController::unlock(const QString& passphrase) {
  return runOperation([this, passphrase] {
    return kit::then(api_->getE2ee(), this, [this, passphrase](E2eeStatus status) -> QFuture<void> {
      if (!status.enabled || !status.keyCheck) {
        // The service says encryption is off: the local flag follows and the unlock ends without a
        // message.
        prefs_->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), false);
        return kit::readyFuture();
      }
      return kit::then(E2ee::verifyKeyCheckAsync(passphrase, *status.keyCheck), this,
                              [this](std::optional<E2eeCipher> cipher) {
                                if (!cipher) throw ApiException(QStringLiteral("口令不正确，请重新输入"));
                                secure_->write(QString::fromLatin1(SyncPrefs::kE2eeKey), cipher->keyBase64());
                                prefs_->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), true);
                                // Resets the pull position to 0 so the next sync fetches again
                                // from the start, including records this device could not read
                                // before.
                                prefs_->setInt(QString::fromLatin1(SyncPrefs::kLastPulledSeq), 0);
                                if (hooks_.unlocked) hooks_.unlocked();
                              });
    });
  });
}

QFuture<void> E2eeController::refresh() {
  if (!signedIn()) return kit::readyFuture();
  // Any failure is swallowed and the state kept as it was.
  return kit::settle(api_->getE2ee(), this, [this](QFuture<E2eeStatus> answer) {
    try {
      const E2eeStatus status = answer.result();
      prefs_->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), status.enabled);
      // An operation in progress keeps its busy state; it reloads when it ends.
      setState(E2eeUiState{status.enabled, storedCipher(*secure_).has_value(), state_.busy,
                           state_.busy ? state_.progress : std::nullopt});
    } catch (...) {
    }
  });
}

QFuture<bool> E2eeController::refreshAfterLogin() {
  // Collapses a failed read into false.
  return refreshAfterLoginChecked().then([](std::optional<bool> needsKey) { return needsKey.value_or(false); });
}

QFuture<std::optional<bool>> E2eeController::refreshAfterLoginChecked() {
  return kit::settle(api_->me(), this, [this](QFuture<AccountInfo> answer) -> std::optional<bool> {
    try {
      const AccountInfo info = answer.result();
      prefs_->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), info.e2eeEnabled);
      const bool hasKey = storedCipher(*secure_).has_value();
      setState(E2eeUiState{info.e2eeEnabled, hasKey, state_.busy, state_.busy ? state_.progress : std::nullopt});
      // True only when the account has encryption on and no usable key is stored here; any failure
      // gives none.
      return info.e2eeEnabled && !hasKey;
    } catch (...) {
      return std::nullopt;
    }
  });
}

// Resets only the state; the stores are left as they are.
void E2eeController::resetAfterLogout() { setState(E2eeUiState{}); }
