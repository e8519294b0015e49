/*
 * Builds a full-screen page that shows a group QR image fetched from the service origin, framed in
 * a card under a heading and caption, with a hint line below. The constructor lays everything out
 * inside the scroll area from page_scaffold and only then starts loading imageUrl(). The network
 * image view is handed a placeholder widget built here, drawn from a painted QR-like glyph and
 * three centred lines of text.
 */
#include "features/settings/wechat_group_page.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "kit/widgets/network_image_view.h"
#include "services/sync/service_address.h"

namespace {

// The image view is fixed at this side in both directions, so the card does not resize when the
// image arrives.
constexpr int kImageSide = 240;

// Three finder squares and a scatter of modules: a QR code at a glance.
QPixmap qrGlyph(const QColor& color, int size, qreal dpr) {
  // The buffer is sized in device pixels, but painting uses logical units. At size 56 and dpr 2,
  // that is a 112×112 buffer drawn with 56-unit coordinates.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // Each finder square is 0.34 of the side. One placed at 0.6 ends at 0.94, leaving the same 0.06
  // margin as the squares at 0.06.
  const qreal finder = s * 0.34;
  p.setPen(QPen(color, s * 0.06));
  p.setBrush(Qt::NoBrush);
  for (const QPointF& at : {QPointF(0.06, 0.06), QPointF(0.6, 0.06), QPointF(0.06, 0.6)}) {
    const QRectF outer(at.x() * s, at.y() * s, finder, finder);
    p.drawRoundedRect(outer, s * 0.04, s * 0.04);
    // The inset is 30% of the finder on every side, so the filled centre is 40% of the finder's
    // width.
    p.fillRect(outer.adjusted(finder * 0.3, finder * 0.3, -finder * 0.3, -finder * 0.3), color);
  }
  // The modules sit in the lower right corner that the finders leave empty. The furthest one, at
  // 0.84 plus 0.09, still ends inside the glyph at 0.93.
  const qreal m = s * 0.09;
  for (const QPointF& at : {QPointF(0.62, 0.62), QPointF(0.82, 0.62), QPointF(0.72, 0.74), QPointF(0.62, 0.84),
                            QPointF(0.84, 0.86)}) {
    p.fillRect(QRectF(at.x() * s, at.y() * s, m, m), color);
  }
  return pm;
}

// Returns the same label so it can be wrapped inline inside addWidget calls.
QLabel* centred(QLabel* label) {
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  return label;
}

QWidget* placeholder() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("qrPlaceholder"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(6);
  // Stretches above and below keep the icon and text vertically centred in whatever height the
  // view gives the placeholder.
  col->addStretch(1);
  auto* icon = new QLabel(box);
  // The glyph is always rendered at a ratio of 2.0, whatever the screen's actual ratio.
  icon->setPixmap(qrGlyph(theme::kFadedInk, 56, 2.0));
  icon->setAlignment(Qt::AlignHCenter);
  col->addWidget(icon);
  col->addSpacing(6);
  col->addWidget(centred(ink_text::label(QStringLiteral("群二维码更新中"), 16, theme::kInk, box, 600)));
  col->addWidget(centred(ink_text::label(QStringLiteral("请稍后再来"), 13, theme::kFadedInk, box)));
  col->addWidget(centred(ink_text::label(
      QStringLiteral("也可以邮件联系我们：") + QString::fromLatin1(WechatGroupPage::kContactAddress), 13, theme::kFadedInk, box)));
  col->addStretch(1);
  return box;
}

}  // namespace

// Appends to the origin's existing path rather than replacing it. An origin with path "/api"
// yields "/api/wechat-group.png".
QUrl WechatGroupPage::imageUrl() {
  QUrl url = service_address::origin();
  url.setPath(url.path() + QStringLiteral("/wechat-group.png"));
  return url;
}

WechatGroupPage::WechatGroupPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  auto* scroll = page_scaffold::barAndScroll(this, QStringLiteral("微信交流群"), page_scaffold::back(ctx_.router));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(24, 24, 24, 32);
  col->setSpacing(8);

  auto* heading = centred(page_scaffold::plainLabel(QStringLiteral("效率人士交流群"), body));
  heading->setObjectName(QStringLiteral("groupHeading"));
  theme::serifTitleStyle(22).apply(heading);
  col->addWidget(heading);
  col->addWidget(centred(ink_text::label(QStringLiteral("一起打磨「Tavrin」，交流时间管理方法"), 14, theme::kFadedInk, body)));
  col->addSpacing(16);

  auto* card = new QFrame(body);
  theme::setRole(card, "card");
  auto* inCard = new QVBoxLayout(card);
  inCard->setContentsMargins(16, 16, 16, 16);
  image_ = new kit::NetworkImageView(placeholder(), card);
  image_->setObjectName(QStringLiteral("groupQr"));
  image_->setAccessibleName(QStringLiteral("群二维码"));
  image_->setFixedSize(kImageSide, kImageSide);
  inCard->addWidget(image_, 0, Qt::AlignHCenter);
  col->addWidget(card, 0, Qt::AlignHCenter);
  col->addSpacing(12);
  col->addWidget(centred(ink_text::label(QStringLiteral("长按二维码保存到相册后，在微信中扫码加入"), 13, theme::kFadedInk, body)));
  col->addStretch(1);
  scroll->setWidget(body);

  image_->load(imageUrl());
}
