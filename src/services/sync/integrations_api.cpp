/*
 * Reads the integration endpoints' JSON answers into status, start and sync-result values, and
 * sends every call through the shared service_http::send with the token required. Every reader
 * goes through the wire helpers, so a missing or mistyped field falls back to false, absent or a
 * default instead of failing the read. Each public method maps its decoded answer through one of
 * these readers, returns it raw, or drops it and reports only success or failure.
 */
#include "services/sync/integrations_api.h"

#include <QStringList>

FeishuStatus FeishuStatus::fromJson(const Json& json) {
  FeishuStatus s;
  s.bound = wire::isTrue(wire::field(json, "bound"));
  s.lastSyncAt = wire::localTime(wire::field(json, "lastSyncAt"));
  s.error = wire::nonEmptyText(wire::field(json, "error"));
  s.pending = wire::isTrue(wire::field(json, "pending"));
  return s;
}

IcsStatus IcsStatus::fromJson(const Json& json) {
  IcsStatus s;
  s.bound = wire::isTrue(wire::field(json, "bound"));
  s.url = wire::text(wire::field(json, "url"));
  s.lastSyncAt = wire::localTime(wire::field(json, "lastSyncAt"));
  s.error = wire::nonEmptyText(wire::field(json, "error"));
  return s;
}

IntegrationsStatus IntegrationsStatus::fromJson(const Json& json) {
  // A missing or non-object part reads as all false and absent: unbound.
  return IntegrationsStatus{FeishuStatus::fromJson(wire::field(json, "feishu")), IcsStatus::fromJson(wire::field(json, "ics"))};
}

FeishuStart FeishuStart::fromJson(const Json& json) {
  FeishuStart s;
  s.verificationUri = wire::text(wire::field(json, "verificationUri")).value_or(QString());
  s.userCode = wire::text(wire::field(json, "userCode")).value_or(QString());
  // A missing or non-integer expiresIn falls back to 300, the same as the struct default.
  s.expiresIn = wire::truncatedInt(wire::field(json, "expiresIn")).value_or(300);
  return s;
}

IntegrationsSyncResult IntegrationsSyncResult::fromJson(const Json& json) {
  IntegrationsSyncResult r;
  // Counts from both sources are summed; a part that is not an object adds nothing, so an answer
  // whose ics part has written 3 and nothing else gives written 3, tombstoned 0.
  for (const char* source : {"feishu", "ics"}) {
    const Json& part = wire::field(json, source);
    if (!part.is_object()) continue;
    r.written += wire::truncatedInt(wire::field(part, "written")).value_or(0);
    r.tombstoned += wire::truncatedInt(wire::field(part, "tombstoned")).value_or(0);
  }
  return r;
}

// Only non-zero counts are listed: written 2 with tombstoned 0 yields the prefix and the
// added-count part alone, with no separator.
QString IntegrationsSyncResult::toastMessage() const {
  if (written == 0 && tombstoned == 0) return QStringLiteral("已同步：日程无变化");
  QStringList parts;
  if (written > 0) parts << QStringLiteral("新增 %1 条").arg(written);
  if (tombstoned > 0) parts << QStringLiteral("移除 %1 条").arg(tombstoned);
  return QStringLiteral("已同步：") + parts.join(QStringLiteral("，"));
}

IntegrationsApi::IntegrationsApi(QUrl baseUrl, std::shared_ptr<HttpClient> client, SyncApi::TokenSupplier tokenSupplier)
    : baseUrl_(std::move(baseUrl)),
      client_(client ? std::move(client) : std::make_shared<HttpClient>()),
      tokenSupplier_(std::move(tokenSupplier)) {}

QFuture<Json> IntegrationsApi::send(const QByteArray& method, const QString& path, std::optional<Json> body) {
  QUrl url = baseUrl_;
  // The path is appended to the base path, so a base ending in /api/integrations and /status gives
  // /api/integrations/status.
  url.setPath(baseUrl_.path() + path);
  // The true argument makes every call here need a token; with none, the future fails as
  // UnauthorizedException before a request is made.
  return service_http::send(*client_, service_http::Flavor::Integrations, method, std::move(url), true, tokenSupplier_,
                            std::move(body));
}

QFuture<IntegrationsStatus> IntegrationsApi::status() {
  return send("GET", QStringLiteral("/status")).then([](const Json& a) { return IntegrationsStatus::fromJson(a); });
}

QFuture<IntegrationsSyncResult> IntegrationsApi::syncNow() {
  return send("POST", QStringLiteral("/sync-now")).then([](const Json& a) { return IntegrationsSyncResult::fromJson(a); });
}

QFuture<Json> IntegrationsApi::bindIcs(const QString& url) {
  Json body = Json::object();
  body["url"] = url.toStdString();
  return send("POST", QStringLiteral("/ics"), std::move(body));
}

// The answer body is decoded and dropped; only success or failure reaches the caller.
QFuture<void> IntegrationsApi::unbindIcs() { return send("DELETE", QStringLiteral("/ics")).then([](const Json&) {}); }

QFuture<FeishuStart> IntegrationsApi::startFeishu() {
  return send("POST", QStringLiteral("/feishu/start")).then([](const Json& a) { return FeishuStart::fromJson(a); });
}

QFuture<void> IntegrationsApi::unbindFeishu() { return send("DELETE", QStringLiteral("/feishu")).then([](const Json&) {}); }
