#pragma once
// The client of the cloud service for accounts, record sync and the
// end-to-end encryption setting. Each operation is one request; every failure
// arrives as ApiException / UnauthorizedException carrying the text to show,
// or as MalformedAnswerError for a success answer it cannot read.
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "kit/state/provider.h"
#include "services/secure_store.h"
#include "services/sync/http_client.h"
#include "services/sync/service_address.h"
#include "services/sync/sync_records.h"

class SyncApi {
 public:
  using TokenSupplier = std::function<std::optional<QString>()>;
  static constexpr int kPullLimit = 500;

  // `baseUrl` already carries the "/api" prefix. Without a client the API
  // makes its own.
  SyncApi(QUrl baseUrl, std::shared_ptr<HttpClient> client, TokenSupplier tokenSupplier);

  QFuture<void> requestCode(const QString& email);
  // The service's "register" (a reserved word in C++).
  QFuture<AuthSession> registerAccount(const QString& email, const QString& code, const QString& password);
  QFuture<AuthSession> login(const QString& email, const QString& password);
  QFuture<void> resetPassword(const QString& email, const QString& code, const QString& newPassword);
  QFuture<AccountInfo> me();
  QFuture<void> deleteAccount();
  QFuture<PullPage> pull(qint64 since);
  // The uuids the service rejected.
  QFuture<QStringList> push(const QList<SyncRecord>& records);
  QFuture<E2eeStatus> getE2ee();
  QFuture<void> putE2ee(bool enabled, std::optional<QString> keyCheck = std::nullopt, bool confirm = false);

  const QUrl& baseUrl() const { return baseUrl_; }
  HttpClient& client() { return *client_; }

 private:
  QFuture<Json> send(const QByteArray& method, const QString& path, bool auth, std::optional<Json> body = std::nullopt,
                     QList<std::pair<QString, QString>> query = {});

  QUrl baseUrl_;
  std::shared_ptr<HttpClient> client_;
  TokenSupplier tokenSupplier_;
};

namespace service_http {

enum class Flavor { SyncApi, Integrations };

// The request/answer cycle both clients share: header and token rules, the
// body decoding and the status-to-message tables (which differ slightly).
QFuture<Json> send(HttpClient& client, Flavor flavor, const QByteArray& method, QUrl url, bool auth,
                   const SyncApi::TokenSupplier& tokenSupplier, std::optional<Json> body);

}  // namespace service_http

// Reads the token from the secure store on every call, so a sign-in or
// sign-out counts from the next request on without a new client.
inline const auto syncApiProvider = kit::provider<SyncApi>([](kit::Ref& ref) {
  ref.watch(httpClientProvider);
  ref.watch(secureStoreProvider);
  return std::make_shared<SyncApi>(service_address::baseUrl(QStringLiteral("/api")),
                                   ref.container().readShared(httpClientProvider),
                                   secure_store::tokenSupplier(ref.container().readShared(secureStoreProvider)));
});
