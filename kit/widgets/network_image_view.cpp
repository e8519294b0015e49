/*
 * Loads an image from a web address into a widget and draws it scaled, draws a spinning arc while
 * it loads, or shows the owner's fallback widget when it fails. load() drops any earlier reply,
 * checks the address with isAllowed, sends a request that neither reads nor writes a cache and
 * verifies the peer, and arms a kit::Clock limit that aborts the reply. The reply's finished
 * signal lands in finished(), which decodes the body only for an in-time 2xx answer. setState is
 * the one place that assigns state_, shows or hides the fallback, starts or stops the spin timer
 * and reports stateChanged; reply_ is a guarded pointer, so a replaced reply is recognised and
 * ignored.
 */
#include "kit/widgets/network_image_view.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include "kit/core/clock.h"

namespace kit {

namespace {

constexpr int kRingSize = 28;
// With a 30 degree step every 40 ms, the arc goes round once every 480 ms (12 ticks).
constexpr int kSpinStepMs = 40;

bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

}  // namespace

NetworkImageView::NetworkImageView(QWidget* fallback, QWidget* parent)
    : QWidget(parent), fallback_(fallback), manager_(new QNetworkAccessManager(this)), spin_(new QTimer(this)) {
  manager_->setCache(nullptr);
  // Redirects are followed, except one that would step from https down to http.
  manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  // The fallback becomes this view's child, so it goes with the view, and stays hidden until a
  // load fails.
  if (fallback_) {
    fallback_->setParent(this);
    fallback_->hide();
  }
  spin_->setInterval(kSpinStepMs);
  connect(spin_, &QTimer::timeout, this, [this] {
    // paintEvent starts the arc at this angle, so each tick turns the ring 30 degrees.
    spinAngle_ = (spinAngle_ + 30) % 360;
    update();
  });
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Together with heightForWidth returning the width, layouts keep the view square.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// abortLoad disconnects the reply from this view before aborting it, so its finished signal never
// reaches a destroyed view.
NetworkImageView::~NetworkImageView() { abortLoad(); }

bool NetworkImageView::isAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && isLoopback(url.host());
}

void NetworkImageView::load(const QUrl& url, qint64 timeoutMs) {
  abortLoad();
  // Cleared first, so neither a failure nor a load in progress keeps showing the previous image.
  image_ = QImage();
  if (!isAllowed(url)) {
    // A refused address fails at once, without a request, and shows the fallback.
    setState(State::Failed);
    return;
  }
  QNetworkRequest request(url);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  QNetworkReply* reply = manager_->get(request);
  reply_ = reply;
  setState(State::Loading);
  // Shared by the limit's callback and the finished handler: it records that the limit ended the
  // reply, and finished() then counts the reply as failed whatever error it reports.
  auto timedOut = std::make_shared<bool>(false);
  // Qt's own transfer timeout only measures silence and reports a cancel;
  // the limit here is for the whole answer.
  limit_ = Clock::current().schedule(timeoutMs, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  // Connected with this view as context, so abortLoad's disconnect(this) removes it.
  connect(reply, &QNetworkReply::finished, this, [this, reply, timedOut] { finished(reply, *timedOut); });
}

void NetworkImageView::abortLoad() {
  limit_.cancel();
  if (QNetworkReply* reply = reply_.data()) {
    reply_ = nullptr;
    // Disconnected before abort(), because abort() emits finished and that must not reach
    // finished() for a dropped load.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void NetworkImageView::finished(QNetworkReply* reply, bool timedOut) {
  limit_.cancel();
  reply->deleteLater();
  // The limit is cancelled and the reply deleted even for a replaced load; only the state of the
  // current load changes.
  if (reply != reply_) return;  // a load that was replaced
  reply_ = nullptr;
  // Reads as 0 when no HTTP status arrived (a connection error or an abort), which fails the 2xx
  // test.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QImage image;
  if (!timedOut && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
    // A body that is not a decodable image leaves the image null, which ends in Failed.
    image.loadFromData(reply->readAll());
  }
  if (image.isNull()) {
    setState(State::Failed);
    return;
  }
  image_ = std::move(image);
  setState(State::Loaded);
}

void NetworkImageView::setState(State state) {
  // The fallback, timer and repaint are updated on every call; only stateChanged waits for a real
  // change.
  const bool changed = state != state_;
  state_ = state;
  if (fallback_) {
    fallback_->setVisible(state == State::Failed);
    // The geometry is set here as well as on resize, so the fallback fills the view even if the
    // view has not been resized since it was taken.
    fallback_->setGeometry(rect());
  }
  if (state == State::Loading) {
    spin_->start();
  } else {
    spin_->stop();
  }
  update();
  if (changed) emit stateChanged(state);
}

void NetworkImageView::resizeEvent(QResizeEvent*) {
  if (fallback_) fallback_->setGeometry(rect());
}

void NetworkImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (state_ == State::Loaded) {
    // For example a 400x200 image in a 240x240 view is drawn at 240x120, starting 60 pixels down.
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, image_);
  } else if (state_ == State::Loading) {
    const QRectF ring(QPointF((width() - kRingSize) / 2.0, (height() - kRingSize) / 2.0), QSizeF(kRingSize, kRingSize));
    QPen pen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Qt angles are in sixteenths of a degree and run counter-clockwise, so the negated start
    // makes the 270 degree arc turn clockwise as spinAngle_ grows.
    p.drawArc(ring, -spinAngle_ * 16, 270 * 16);
  }
}

}  // namespace kit
