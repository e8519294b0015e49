// The host speaks Chinese before the app does: the box of a failed start has
// Qt's own button text in Chinese.
#include "host/start_messages.h"

#include <QAbstractButton>
#include <QDir>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(StartMessages, TheFailedStartBoxSaysOkInChinese) {
  ASSERT_TRUE(host::installChineseTranslations()) << "Qt's zh_CN translations (qt6-translations-l10n) are missing";
  auto box = host::failedStartBox(QStringLiteral("无法加载应用库 App：找不到文件"));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Tavrin"));
  EXPECT_EQ(box->text(), QStringLiteral("无法加载应用库 App：找不到文件"));
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
  QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
  box->show();
  box->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/failed_start.png"));
}

}  // namespace
