#pragma once
// The one HTTP client of the program, shared by both service clients.
//
// It answers with the status and the raw body of whatever came back (4xx and
// 5xx included: their bodies carry the service's own detail). It fails only
// when no complete answer arrived: HttpTimeoutError when the whole answer took
// longer than the limit, HttpTransportError for every socket, TLS or refused
// address problem. The limit is measured by our own timer through the clock
// seam, since Qt's transfer timeout only measures inactivity and then reports
// a plain cancel.
#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

#include "kit/state/provider.h"

class QNetworkAccessManager;
class QNetworkReply;

struct HttpRequest {
  QByteArray method;  // GET, POST, PUT or DELETE
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> body;
};

struct HttpResponse {
  int status = 0;
  QByteArray body;
};

class HttpTimeoutError : public std::runtime_error {
 public:
  HttpTimeoutError() : std::runtime_error("http request timed out") {}
};

class HttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HttpClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kDefaultTimeoutMs = 15'000;

  explicit HttpClient(QObject* parent = nullptr);
  ~HttpClient() override;

  // Must be called on the thread that owns the client (the UI thread); the
  // future settles there too.
  QFuture<HttpResponse> send(HttpRequest request);

  // The limit for one whole answer; tests shorten it.
  void setTimeoutMs(qint64 ms) { timeoutMs_ = ms; }
  qint64 timeoutMs() const { return timeoutMs_; }

  // Aborts whatever is in flight (those futures fail as transport errors) and
  // refuses every later request.
  void close();
  bool isClosed() const { return closed_; }

 private:
  QNetworkAccessManager* manager_;
  qint64 timeoutMs_ = kDefaultTimeoutMs;
  bool closed_ = false;
};

// The shared client of the root container; closed when the container lets it go.
inline const auto httpClientProvider = kit::provider<HttpClient>([](kit::Ref& ref) {
  auto client = std::make_shared<HttpClient>();
  std::weak_ptr<HttpClient> weak = client;
  ref.onDispose([weak] {
    if (auto c = weak.lock()) c->close();
  });
  return client;
});
