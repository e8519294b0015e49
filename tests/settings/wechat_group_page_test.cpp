// The community page: the QR code from the service host, and the placeholder
// when the host has none.
#include "features/settings/wechat_group_page.h"
#include "kit/widgets/network_image_view.h"
#include "settings_fixture.h"

using namespace settings_test;

namespace {

// Opens the community page from settings, checks its image address is the fake host's origin plus
// a fixed path, waits for that image load to fail, then checks the placeholder text and the back
// button, and takes a screenshot.
TEST_F(SettingsTest, TheCommunityPageShowsThePlaceholderWhenTheHostHasNoQrCode) {
  start();
  pressEntry("微信交流群");
  WechatGroupPage* group = nullptr;
  // The assignment inside the predicate keeps the found page for the later checks.
  ASSERT_TRUE(waitUntil([&] { return (group = qobject_cast<WechatGroupPage*>(router().currentPage())) != nullptr; }));
  EXPECT_EQ(WechatGroupPage::imageUrl().toString(), fake.origin() + QStringLiteral("/wechat-group.png"));
  // The 20000 ms wait gives a failing network load time to settle into Failed.
  ASSERT_TRUE(waitUntil([&] { return group->image()->state() == kit::NetworkImageView::State::Failed; }, 20000));
  EXPECT_GE(fake.requestCount("/wechat-group.png"), 1);
  for (const char* text : {"效率人士交流群", "一起打磨「Tavrin」，交流时间管理方法", "群二维码更新中", "请稍后再来",
                           "也可以邮件联系我们：hello@tavrin.cn", "长按二维码保存到相册后，在微信中扫码加入"}) {
    EXPECT_TRUE(shows(QString::fromUtf8(text))) << text;
  }
  EXPECT_NE(control(QAccessible::Button, "返回"), nullptr);
  screenshot("wechat_group_placeholder");
}

}  // namespace
