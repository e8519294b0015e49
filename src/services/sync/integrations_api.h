/*
 * Declares the values the integration endpoints return and the client that fetches them. Each
 * value has a fromJson reader, and IntegrationsApi turns one endpoint into one future of such a
 * value. The provider makes the client from the shared HttpClient, the secure store's token
 * supplier and the /api/integrations base.
 */
#pragma once
// The client of the service's calendar-integration endpoints. Every call
// carries the token; the service imports the bound calendars' events as
// appointment records that arrive through the ordinary pull.
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "kit/state/provider.h"
#include "services/secure_store.h"
#include "services/sync/http_client.h"
#include "services/sync/service_address.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_records.h"

struct FeishuStatus {
  bool bound = false;
  // Absent when the service sent no usable time.
  std::optional<QDateTime> lastSyncAt;
  // Only non-empty error text is kept; an empty string reads as absent.
  std::optional<QString> error;
  bool pending = false;
  static FeishuStatus fromJson(const Json& json);
};

struct IcsStatus {
  bool bound = false;
  std::optional<QString> url;
  std::optional<QDateTime> lastSyncAt;
  std::optional<QString> error;
  static IcsStatus fromJson(const Json& json);
};

struct IntegrationsStatus {
  FeishuStatus feishu;
  IcsStatus ics;
  static IntegrationsStatus fromJson(const Json& json);
};

struct FeishuStart {
  QString verificationUri;
  QString userCode;
  // Kept when the answer lacks a usable expiresIn.
  qint64 expiresIn = 300;
  static FeishuStart fromJson(const Json& json);
};

struct IntegrationsSyncResult {
  // Sums over both sources, as fromJson adds them up.
  qint64 written = 0;
  qint64 tombstoned = 0;
  QString toastMessage() const;
  static IntegrationsSyncResult fromJson(const Json& json);
};

class IntegrationsApi {
 public:
  // `baseUrl` already carries "/api/integrations". Without a client the API makes its own.
  IntegrationsApi(QUrl baseUrl, std::shared_ptr<HttpClient> client, SyncApi::TokenSupplier tokenSupplier);

  QFuture<IntegrationsStatus> status();
  QFuture<IntegrationsSyncResult> syncNow();
  // Returns the decoded answer as it is; no reader is applied.
  QFuture<Json> bindIcs(const QString& url);
  QFuture<void> unbindIcs();
  QFuture<FeishuStart> startFeishu();
  QFuture<void> unbindFeishu();

 private:
  // Joins path onto baseUrl_ and always requires the token.
  QFuture<Json> send(const QByteArray& method, const QString& path, std::optional<Json> body = std::nullopt);

  QUrl baseUrl_;
  std::shared_ptr<HttpClient> client_;
  // Called on each request inside service_http::send, so the token is read at send time.
  SyncApi::TokenSupplier tokenSupplier_;
};

inline const auto integrationsApiProvider = kit::provider<IntegrationsApi>([](kit::Ref& ref) {
  ref.watch(httpClientProvider);
  ref.watch(secureStoreProvider);
  return std::make_shared<IntegrationsApi>(service_address::baseUrl(QStringLiteral("/api/integrations")),
                                           ref.container().readShared(httpClientProvider),
                                           secure_store::tokenSupplier(ref.container().readShared(secureStoreProvider)));
});
