#include "services/sync/auth_controller.h"

#include "kit/core/chain.h"

#include "kit/prefs/shared_preferences.h"
#include "services/sync/sync_prefs.h"

AuthController::AuthController(std::shared_ptr<SyncApi> api, std::shared_ptr<kit::SharedPreferences> prefs,
                               std::shared_ptr<SecureStore> secure, QObject* parent)
    : QObject(parent), api_(std::move(api)), prefs_(std::move(prefs)), secure_(std::move(secure)) {
  state_.email = prefs_->getString(QString::fromLatin1(SyncPrefs::kEmail));
  state_.token = secure_->read(QString::fromLatin1(SyncPrefs::kToken));
  lateSecrets_ = secure_->onLoaded([this](const QString& key) {
    if (key != QLatin1String(SyncPrefs::kToken)) return;
    auto token = secure_->read(key);
    if (token != state_.token) setState(AuthState{state_.email, std::move(token)});
  });
}

AuthController::~AuthController() { *alive_ = false; }

kit::Stream<AuthState> AuthController::states() {
  QPointer<AuthController> self(this);
  auto alive = alive_;
  return kit::Stream<AuthState>([self, alive](kit::Stream<AuthState>::DataFn onData, kit::Stream<AuthState>::ErrorFn) {
    if (!*alive || !self) return kit::Subscription();
    const quint64 id = self->nextListener_++;
    self->listeners_.emplace(id, onData);
    onData(self->state_);
    return kit::Subscription([self, alive, id] {
      if (*alive && self) self->listeners_.erase(id);
    });
  });
}

void AuthController::setState(AuthState state) {
  state_ = std::move(state);
  // A listener may unsubscribe while being told; walk a copy.
  const auto listeners = listeners_;
  for (const auto& [id, fn] : listeners) {
    if (listeners_.count(id)) fn(state_);
  }
  emit stateChanged();
}

QFuture<void> AuthController::login(const QString& email, const QString& password) {
  return kit::then(api_->login(email, password), this, [this](const AuthSession& s) { return saveSession(s); });
}

QFuture<void> AuthController::registerAccount(const QString& email, const QString& code, const QString& password) {
  return kit::then(api_->registerAccount(email, code, password), this,
                   [this](const AuthSession& s) { return saveSession(s); });
}

QFuture<void> AuthController::requestCode(const QString& email) { return api_->requestCode(email); }

QFuture<void> AuthController::resetPassword(const QString& email, const QString& code, const QString& newPassword) {
  return api_->resetPassword(email, code, newPassword);
}

QFuture<void> AuthController::deleteAccount() {
  return kit::then(api_->deleteAccount(), this, [this] { return clearSession(); });
}

QFuture<void> AuthController::clearSession() {
  return kit::then(SyncPrefs::clearSession(*prefs_, *secure_), this, [this] { setState(AuthState{}); });
}

QFuture<void> AuthController::saveSession(const AuthSession& session) {
  // Nothing of an earlier account may survive: its positions, key and flag go
  // first, so the next sync starts from the beginning in both directions.
  return kit::then(SyncPrefs::clearSession(*prefs_, *secure_), this, [this, session] {
    // The token is in memory at once; the keychain write goes on in the
    // background and is not awaited: a keychain that prompts (a new keyring
    // asking for its password) or never answers must not hold up sign-in or
    // the sync after it. If it fails, the token lasts for this run only.
    secure_->write(QString::fromLatin1(SyncPrefs::kToken), session.token);
    prefs_->setString(QString::fromLatin1(SyncPrefs::kEmail), session.email);
    setState(AuthState{session.email, session.token});
  });
}
