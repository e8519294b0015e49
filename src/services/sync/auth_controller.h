#pragma once
// The account state and the operations that change it. The controller holds
// one immutable AuthState and replaces it whole; listeners hear of every
// replacement. Its first state comes from the stores, so a signed-in user
// stays signed in across restarts; a token the keychain gives only later (a
// prompt answered after start) signs the user in when it comes.
#include <QFuture>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "kit/core/stream.h"
#include "kit/state/provider.h"
#include "services/secure_store.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_providers.h"
#include "services/sync/sync_records.h"

namespace kit {
class SharedPreferences;
}

struct AuthState {
  std::optional<QString> email;  // as the service returned it at sign-in
  std::optional<QString> token;

  bool loggedIn() const { return token && !token->isEmpty(); }
  bool operator==(const AuthState&) const = default;
};

class AuthController : public QObject {
  Q_OBJECT
 public:
  AuthController(std::shared_ptr<SyncApi> api, std::shared_ptr<kit::SharedPreferences> prefs,
                 std::shared_ptr<SecureStore> secure, QObject* parent = nullptr);
  ~AuthController() override;

  const AuthState& state() const { return state_; }
  // The state now, then after every replacement.
  kit::Stream<AuthState> states();

  // Service failures reach the caller unchanged and leave the state as it was.
  QFuture<void> login(const QString& email, const QString& password);
  QFuture<void> registerAccount(const QString& email, const QString& code, const QString& password);
  QFuture<void> requestCode(const QString& email);
  QFuture<void> resetPassword(const QString& email, const QString& code, const QString& newPassword);
  // Deletes the account at the service, then ends the session; when the
  // service refuses, the session stays.
  QFuture<void> deleteAccount();
  QFuture<void> clearSession();

 signals:
  void stateChanged();

 private:
  QFuture<void> saveSession(const AuthSession& session);
  void setState(AuthState state);

  std::shared_ptr<SyncApi> api_;
  std::shared_ptr<kit::SharedPreferences> prefs_;
  std::shared_ptr<SecureStore> secure_;
  AuthState state_;
  std::map<quint64, std::function<void(const AuthState&)>> listeners_;
  quint64 nextListener_ = 0;
  kit::Subscription lateSecrets_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

inline const auto authControllerProvider = kit::provider<AuthController>([](kit::Ref& ref) {
  ref.watch(syncApiProvider);
  ref.watch(sync_providers::sharedPrefsProvider);
  ref.watch(secureStoreProvider);
  auto& c = ref.container();
  return std::make_shared<AuthController>(c.readShared(syncApiProvider), c.readShared(sync_providers::sharedPrefsProvider),
                                          c.readShared(secureStoreProvider));
});

// What pages and controllers watch.
inline const auto authStateProvider =
    kit::streamProvider<AuthState>([](kit::Ref& ref) { return ref.watch(authControllerProvider).states(); });

// The account's details for the detail page; nothing on any failure. Asked
// again on every visit, since the page's watch is its only keeper.
inline const auto accountInfoProvider = kit::futureProvider<std::optional<AccountInfo>>(
    [](kit::Ref& ref) {
      return ref.watch(syncApiProvider)
          .me()
          .then([](const AccountInfo& info) { return std::optional<AccountInfo>(info); })
          .onFailed([] { return std::optional<AccountInfo>(); });
    },
    kit::AutoDispose);
