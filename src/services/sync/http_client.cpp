#include "services/sync/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QSslSocket>

#include "kit/core/clock.h"
#include "services/sync/service_address.h"

HttpClient::HttpClient(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {
  // Nothing may be served from or written to a cache: answers carry tokens
  // and account data.
  manager_->setCache(nullptr);
}

HttpClient::~HttpClient() { close(); }

void HttpClient::close() {
  closed_ = true;
  const auto replies = manager_->findChildren<QNetworkReply*>();
  for (QNetworkReply* reply : replies) {
    if (reply->isRunning()) reply->abort();
  }
}

namespace {

template <class E>
QFuture<HttpResponse> failed(const E& error) {
  QPromise<HttpResponse> promise;
  promise.start();
  promise.setException(std::make_exception_ptr(error));
  promise.finish();
  return promise.future();
}

// Errors below 100 are the socket, TLS and cancel family: the answer, even if
// a status line arrived, is not complete.
bool brokeBeforeAnswer(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && static_cast<int>(error) < 100;
}

}  // namespace

QFuture<HttpResponse> HttpClient::send(HttpRequest request) {
  if (closed_) return failed(HttpTransportError("client closed"));
  if (!service_address::isAllowed(request.url)) {
    // Plain http to another machine would carry the token in clear.
    return failed(HttpTransportError("address refused"));
  }

  QNetworkRequest req(request.url);
  for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  req.setSslConfiguration(tls);
  // A redirect could carry the bearer token to another host; the service
  // never redirects, so one is answered as it is.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

  QNetworkReply* reply = nullptr;
  if (request.method == "GET") {
    reply = manager_->get(req);
  } else if (request.method == "DELETE") {
    reply = manager_->deleteResource(req);
  } else if (request.method == "POST") {
    reply = manager_->post(req, request.body.value_or(QByteArray()));
  } else if (request.method == "PUT") {
    reply = manager_->put(req, request.body.value_or(QByteArray()));
  } else {
    return failed(HttpTransportError("unsupported method"));
  }

  auto promise = std::make_shared<QPromise<HttpResponse>>();
  promise->start();
  auto timedOut = std::make_shared<bool>(false);
  auto limit = std::make_shared<kit::Subscription>(kit::Clock::current().schedule(timeoutMs_, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  }));

  connect(reply, &QNetworkReply::finished, this, [reply, promise, timedOut, limit] {
    limit->cancel();
    reply->deleteLater();
    if (*timedOut) {
      promise->setException(std::make_exception_ptr(HttpTimeoutError()));
    } else {
      const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
      if (status <= 0 || brokeBeforeAnswer(reply->error())) {
        promise->setException(std::make_exception_ptr(HttpTransportError(reply->errorString().toStdString())));
      } else {
        promise->addResult(HttpResponse{status, reply->readAll()});
      }
    }
    promise->finish();
  });
  return promise->future();
}
