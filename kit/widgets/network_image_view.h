#pragma once
// An image loaded from a web address, with a spinning ring while it loads
// and the owner's fallback view when it cannot be had.
//
//   auto* qr = new kit::NetworkImageView(placeholder, card);
//   qr->load(QUrl("https://example.org/qr.png"));
//
// Only https goes out (plain http only to this machine, for a self-hosted
// service or a test), redirects never step down from https, nothing is cached,
// and the whole answer must arrive within the time limit, measured on
// kit::Clock: a server that accepts and then says nothing ends in the
// fallback instead of a ring that spins for ever. A failed load is not
// retried; loading again is the owner's call. The image is drawn scaled to
// fit, centred, keeping its proportions.
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "kit/core/stream.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kit {

class NetworkImageView : public QWidget {
  Q_OBJECT
 public:
  enum class State { Idle, Loading, Loaded, Failed };
  static constexpr qint64 kDefaultTimeoutMs = 15'000;

  // The view takes `fallback` (shown, filling the view, once a load fails).
  explicit NetworkImageView(QWidget* fallback, QWidget* parent = nullptr);
  ~NetworkImageView() override;

  // Starts loading `url`, dropping any load in flight.
  void load(const QUrl& url, qint64 timeoutMs = kDefaultTimeoutMs);

  State state() const { return state_; }
  const QImage& image() const { return image_; }
  QWidget* fallback() const { return fallback_; }

  // Whether `url` may be fetched at all.
  static bool isAllowed(const QUrl& url);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {240, 240}; }

 signals:
  void stateChanged(kit::NetworkImageView::State state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setState(State state);
  void finished(QNetworkReply* reply, bool timedOut);
  void abortLoad();

  QWidget* fallback_;
  QNetworkAccessManager* manager_;
  QPointer<QNetworkReply> reply_;
  Subscription limit_;
  QTimer* spin_;
  int spinAngle_ = 0;
  State state_ = State::Idle;
  QImage image_;
};

}  // namespace kit
