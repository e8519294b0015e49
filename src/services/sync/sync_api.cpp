/*
 * Builds requests for both service clients, turns their answers into results or exceptions, and
 * implements each SyncApi call on top. service_http::send adds the JSON content type and, when
 * auth is set, the bearer token, hands the request to HttpClient and, once it settles, maps
 * timeouts and transport failures to ApiException, a token-bearing 401 to UnauthorizedException,
 * and other 4xx and 5xx answers to the service's detail text or a fallback message. The SyncApi
 * methods then read the decoded JSON through the wire helpers.
 */
#include "services/sync/sync_api.h"

#include <QUrlQuery>

#include "services/sync/api_exception.h"

namespace service_http {

namespace {

// Fallback text for an error answer with no detail. Order matters: a 401 without auth comes before
// the flavor cases, and 429 is checked before the generic below-500 text, so a 429 never shows its
// number.
QString messageFor(Flavor flavor, int status, bool auth) {
  if (status == 401 && !auth) return QStringLiteral("邮箱或密码不正确");
  if (flavor == Flavor::SyncApi && status == 409) return QStringLiteral("该邮箱已注册，请直接登录");
  if (flavor == Flavor::Integrations && status == 503) return QStringLiteral("服务暂不可用，请稍后再试");
  if (status == 429) return QStringLiteral("操作太频繁，请稍后再试");
  if (status < 500) return QStringLiteral("请求失败（%1），请稍后再试").arg(status);
  return QStringLiteral("服务器开小差了，请稍后再试");
}

}  // namespace

QFuture<Json> send(HttpClient& client, Flavor flavor, const QByteArray& method, QUrl url, bool auth,
                   const SyncApi::TokenSupplier& tokenSupplier, std::optional<Json> body) {
  HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  if (auth) {
    std::optional<QString> token = tokenSupplier ? tokenSupplier() : std::nullopt;
    // A missing or empty token fails the future at once, before any request is sent.
    if (!token || token->isEmpty()) return kit::failedFuture<Json>(UnauthorizedException());
    request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token->toUtf8()));
  }
  if (body) request.body = wire::encodeBody(*body);

  return client.send(std::move(request)).then([flavor, auth](QFuture<HttpResponse> answered) -> Json {
    HttpResponse response;
    try {
      // result() rethrows the exception the HttpClient future carries; only its two error types
      // are translated, any other passes through unchanged.
      response = answered.result();
    } catch (const HttpTimeoutError&) {
      throw ApiException(QStringLiteral("请求超时，请检查网络后重试"));
    } catch (const HttpTransportError&) {
      throw ApiException(QStringLiteral("网络连接失败，请检查网络后重试"));
    }
    // Decoded before the status checks so an error answer's detail can be read.
    Json result = wire::decodeBody(response.body);
    // Integrations calls always carry the token, so any 401 there is an
    // expired sign-in too.
    if (response.status == 401 && (auth || flavor == Flavor::Integrations)) throw UnauthorizedException();
    // 3xx answers also land here, as success with their decoded body.
    if (response.status < 400) return result;
    if (auto detail = wire::nonEmptyText(wire::field(result, "detail"))) throw ApiException(*detail, response.status);
    throw ApiException(messageFor(flavor, response.status, auth), response.status);
  });
}

}  // namespace service_http

SyncApi::SyncApi(QUrl baseUrl, std::shared_ptr<HttpClient> client, TokenSupplier tokenSupplier)
    : baseUrl_(std::move(baseUrl)),
      client_(client ? std::move(client) : std::make_shared<HttpClient>()),
      tokenSupplier_(std::move(tokenSupplier)) {}

QFuture<Json> SyncApi::send(const QByteArray& method, const QString& path, bool auth, std::optional<Json> body,
                            QList<std::pair<QString, QString>> query) {
  QUrl url = baseUrl_;
  url.setPath(baseUrl_.path() + path);
  if (!query.isEmpty()) {
    QUrlQuery q;
    // Pull sends since and limit this way; with no items the URL gets no query at all.
    for (const auto& [key, value] : query) q.addQueryItem(key, value);
    url.setQuery(q);
  }
  return service_http::send(*client_, service_http::Flavor::SyncApi, method, std::move(url), auth, tokenSupplier_,
                            std::move(body));
}

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

AuthSession sessionFrom(const Json& answer) {
  auto token = wire::text(wire::field(answer, "token"));
  auto email = wire::text(wire::field(answer, "email"));
  if (!token || !email) throw MalformedAnswerError("sign-in answer lacks token or email");
  return AuthSession{*token, *email};
}

}  // namespace

QFuture<void> SyncApi::requestCode(const QString& email) {
  Json body = Json::object();
  body["email"] = utf8(email);
  return send("POST", QStringLiteral("/auth/request-code"), false, std::move(body)).then([](const Json&) {});
}

QFuture<AuthSession> SyncApi::registerAccount(const QString& email, const QString& code, const QString& password) {
  Json body = Json::object();
  body["email"] = utf8(email);
  body["code"] = utf8(code);
  body["password"] = utf8(password);
  return send("POST", QStringLiteral("/auth/register"), false, std::move(body)).then(sessionFrom);
}

QFuture<AuthSession> SyncApi::login(const QString& email, const QString& password) {
  Json body = Json::object();
  body["email"] = utf8(email);
  body["password"] = utf8(password);
  return send("POST", QStringLiteral("/auth/login"), false, std::move(body)).then(sessionFrom);
}

QFuture<void> SyncApi::resetPassword(const QString& email, const QString& code, const QString& newPassword) {
  Json body = Json::object();
  body["email"] = utf8(email);
  body["code"] = utf8(code);
  body["newPassword"] = utf8(newPassword);
  return send("POST", QStringLiteral("/auth/reset-password"), false, std::move(body)).then([](const Json&) {});
}

QFuture<AccountInfo> SyncApi::me() {
  return send("GET", QStringLiteral("/auth/me"), true).then([](const Json& answer) {
    const Json& email = wire::field(answer, "email");
    // Email is only type-checked: null passes, and it is not copied into AccountInfo.
    if (!email.is_null() && !email.is_string()) throw MalformedAnswerError("account email is not text");
    return AccountInfo{wire::localTime(wire::field(answer, "createdAt")), wire::isTrue(wire::field(answer, "e2eeEnabled"))};
  });
}

QFuture<void> SyncApi::deleteAccount() {
  return send("DELETE", QStringLiteral("/auth/account"), true).then([](const Json&) {});
}

QFuture<PullPage> SyncApi::pull(qint64 since) {
  return send("GET", QStringLiteral("/sync/pull"), true, std::nullopt,
              {{QStringLiteral("since"), QString::number(since)}, {QStringLiteral("limit"), QString::number(kPullLimit)}})
      .then([since](const Json& answer) {
        PullPage page;
        const Json& records = wire::field(answer, "records");
        if (records.is_array()) {
          for (const Json& item : records) {
            // Non-object items are skipped without failing the page.
            if (item.is_object()) page.records.append(SyncRecord::fromJson(item));
          }
        }
        // Without a usable nextSeq the page keeps since, so the cursor stays put: pull(42) with no
        // nextSeq gives nextSeq 42.
        page.nextSeq = wire::truncatedInt(wire::field(answer, "nextSeq")).value_or(since);
        page.hasMore = wire::isTrue(wire::field(answer, "hasMore"));
        return page;
      });
}

QFuture<QStringList> SyncApi::push(const QList<SyncRecord>& records) {
  Json list = Json::array();
  for (const SyncRecord& record : records) list.push_back(record.toJson());
  Json body = Json::object();
  body["records"] = std::move(list);
  return send("POST", QStringLiteral("/sync/push"), true, std::move(body)).then([](const Json& answer) {
    // The per-record list is read from results, or from records when results is null.
    const Json* items = &wire::field(answer, "results");
    if (items->is_null()) items = &wire::field(answer, "records");
    QStringList rejected;
    // A missing or non-array list means nothing was rejected.
    if (!items->is_array()) return rejected;
    for (const Json& item : *items) {
      if (!item.is_object()) continue;
      const Json& status = wire::field(item, "status");
      const Json& accepted = wire::field(item, "accepted");
      // A record counts as refused when status is the text rejected or accepted is false; anything
      // else, missing fields included, counts as accepted.
      const bool refused = (status.is_string() && status.get_ref<const std::string&>() == "rejected") ||
                           (accepted.is_boolean() && !accepted.get<bool>());
      if (!refused) continue;
      // A refused item without a text uuid cannot be reported and is dropped.
      if (auto uuid = wire::text(wire::field(item, "uuid"))) rejected.append(*uuid);
    }
    return rejected;
  });
}

QFuture<E2eeStatus> SyncApi::getE2ee() {
  return send("GET", QStringLiteral("/sync/e2ee"), true).then([](const Json& answer) {
    return E2eeStatus{wire::isTrue(wire::field(answer, "enabled")), wire::nonEmptyText(wire::field(answer, "keyCheck"))};
  });
}

QFuture<void> SyncApi::putE2ee(bool enabled, std::optional<QString> keyCheck, bool confirm) {
  Json body = Json::object();
  body["enabled"] = enabled;
  // keyCheck is always sent, as null when absent, while confirm appears only when true.
  body["keyCheck"] = keyCheck ? Json(utf8(*keyCheck)) : Json(nullptr);
  if (confirm) body["confirm"] = true;
  return send("PUT", QStringLiteral("/sync/e2ee"), true, std::move(body)).then([](QFuture<Json> answered) {
    try {
      // waitForFinished rethrows the error the send future failed with, so each type can be
      // rethrown or rewritten here.
      answered.waitForFinished();
    } catch (const UnauthorizedException&) {
      throw;
    } catch (const ApiException& e) {
      // A 409 keeps its status but gets the confirm-again text in place of the service's detail.
      if (e.statusCode() == 409) throw ApiException(QStringLiteral("该操作需要二次确认，请重试"), 409);
      throw;
    }
  });
}
