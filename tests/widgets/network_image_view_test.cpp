// The network image view against a small HTTP server on this machine: a
// picture is shown, anything else (an error status, a body that is no
// picture, an address it may not fetch, a server that never finishes) ends
// in the fallback.
#include <QBuffer>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "kit/core/clock.h"
#include "kit/widgets/network_image_view.h"
#include "support/wait.h"

using kit::NetworkImageView;
using testing_support::waitUntil;

namespace {

// Encodes a solid image as PNG bytes in memory, used as a response body.
QByteArray png(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::darkRed);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Answers every request with one fixed answer, or with nothing at all.
class OneAnswerServer {
 public:
  // With no answer, the server accepts and reads each request but never replies or closes, which
  // simulates a server that never finishes.
  explicit OneAnswerServer(std::optional<QByteArray> answer) : answer_(std::move(answer)) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      // Drains every connection that is already pending, not just one per signal.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Using the socket as context ties the handler's lifetime to the socket.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          ++requests;
          socket->readAll();
          if (!answer_) return;  // accepts, reads, and says nothing
          socket->write(*answer_);
          // Closing after the write, together with "Connection: close" and the Content-Length,
          // marks the end of the response.
          socket->disconnectFromHost();
        });
      }
    });
    // Listens on loopback on any free port; url() reads back the chosen port.
    server_.listen(QHostAddress::LocalHost);
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/qr.png").arg(server_.serverPort())); }
  int requests = 0;

  // Builds a raw HTTP/1.1 response with a fixed reason phrase; the status code, content type and
  // body length are what vary.
  static QByteArray http(int status, const QByteArray& body, const char* type = "image/png") {
    return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  QTcpServer server_;
  std::optional<QByteArray> answer_;
};

// Waits until the view reaches either end state and returns whether it did before waitUntil gave
// up.
bool settles(NetworkImageView& view) {
  return waitUntil([&] { return view.state() == NetworkImageView::State::Loaded || view.state() == NetworkImageView::State::Failed; });
}

TEST(NetworkImageView, ShowsAPictureAndFallsBackForEverythingElse) {
  struct Case {
    const char* name;
    std::optional<QByteArray> answer;
    NetworkImageView::State expected;
  };
  // The case with a 500 status and a valid PNG body shows the status decides the outcome, not
  // whether the body decodes.
  const std::vector<Case> cases = {
      {"a picture", OneAnswerServer::http(200, png(QSize(40, 20))), NetworkImageView::State::Loaded},
      {"not found", OneAnswerServer::http(404, "Not Found", "text/plain"), NetworkImageView::State::Failed},
      {"a picture under an error status", OneAnswerServer::http(500, png(QSize(8, 8))), NetworkImageView::State::Failed},
      {"a body that is no picture", OneAnswerServer::http(200, "{\"detail\":\"x\"}", "application/json"),
       NetworkImageView::State::Failed},
  };
  for (const auto& c : cases) {
    OneAnswerServer server(c.answer);
    auto* fallback = new QLabel(QStringLiteral("占位"));
    NetworkImageView view(fallback);
    view.resize(100, 100);
    view.show();
    view.load(server.url());
    // The state is checked right after load, before the event loop has run.
    EXPECT_EQ(view.state(), NetworkImageView::State::Loading) << c.name;
    ASSERT_TRUE(settles(view)) << c.name;
    EXPECT_EQ(view.state(), c.expected) << c.name;
    // The fallback is visible only on failure, and an image is held only on success.
    EXPECT_EQ(fallback->isVisible(), c.expected == NetworkImageView::State::Failed) << c.name;
    EXPECT_EQ(view.image().isNull(), c.expected == NetworkImageView::State::Failed) << c.name;
    // Exactly one request per load, including on failure.
    EXPECT_EQ(server.requests, 1) << c.name;
  }
}

TEST(NetworkImageView, FetchesOnlyOverHttpsOrFromThisMachine) {
  // https is accepted for any host, while plain http is accepted only for loopback, by IP or by
  // localhost. Other schemes, a missing host and an empty address are refused.
  const std::vector<std::pair<QString, bool>> addresses = {
      {"https://sync.tavrin.cn/wechat-group.png", true},
      {"http://127.0.0.1:8080/wechat-group.png", true},
      {"http://localhost/qr.png", true},
      {"http://sync.tavrin.cn/wechat-group.png", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org/qr.png", false},
      {"https:///qr.png", false},
      {"", false},
  };
  for (const auto& [address, allowed] : addresses) {
    EXPECT_EQ(NetworkImageView::isAllowed(QUrl(address)), allowed) << address.toStdString();
  }
  // A refused address ends in the fallback at once, without a request.
  NetworkImageView view(new QLabel);
  // A refused address fails synchronously, without a request.
  view.load(QUrl(QStringLiteral("http://sync.tavrin.cn/wechat-group.png")));
  EXPECT_EQ(view.state(), NetworkImageView::State::Failed);
}

TEST(NetworkImageView, AServerThatNeverFinishesEndsInTheFallbackAtTheTimeLimit) {
  kit::ScopedFakeClock clock;
  OneAnswerServer silent(std::nullopt);
  auto* fallback = new QLabel(QStringLiteral("占位"));
  NetworkImageView view(fallback);
  view.show();
  view.load(silent.url(), 5'000);
  // Waiting for the request first ensures the later failure comes from the time limit, not from a
  // failed connection.
  ASSERT_TRUE(waitUntil([&] { return silent.requests == 1; }));
  // One millisecond short of the 5000 ms limit, the view must still be loading.
  clock->advance(4'999);
  EXPECT_TRUE(testing_support::settle());
  EXPECT_EQ(view.state(), NetworkImageView::State::Loading);
  // The final millisecond reaches the limit exactly, which ends the load.
  clock->advance(1);
  ASSERT_TRUE(settles(view));
  EXPECT_EQ(view.state(), NetworkImageView::State::Failed);
  EXPECT_TRUE(fallback->isVisible());
}

}  // namespace
