#pragma once
// The community page ("/wechat-group", full screen): the group's QR code,
// loaded from the service host, with a placeholder while it cannot be had.
#include <QUrl>
#include <QWidget>

#include "common/page_context.h"

namespace kit {
class NetworkImageView;
}

class WechatGroupPage : public QWidget {
  Q_OBJECT
 public:
  // Where the mail on the placeholder goes.
  static constexpr const char* kContactAddress = "hello@tavrin.cn";

  explicit WechatGroupPage(const PageContext& ctx, QWidget* parent = nullptr);

  // The QR image on the service host.
  static QUrl imageUrl();
  kit::NetworkImageView* image() const { return image_; }

 private:
  PageContext ctx_;
  kit::NetworkImageView* image_ = nullptr;
};
