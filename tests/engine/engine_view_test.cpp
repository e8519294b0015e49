/*
 * Tests how EngineView loads an application library and runs its entry point. The success case
 * registers a plugin in the process-wide PluginRegistry first and resets the registry afterwards.
 * It then checks that two run() calls build the entry's label only once. Table-driven failure
 * cases pair a library name with run()'s expected result and a fragment of the error text. A last
 * case writes a plain text file under a library name and expects the loader's own refusal.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "engine/channel.h"
#include "engine/engine_view.h"
#include "support/scratch.h"

namespace {

// The registration must happen before run() so the entry sees "SomePlugin". The single label named
// registeredAtEntry shows the entry ran once and read the registry at that moment.
TEST(EngineViewTest, RunsTheEntryOnceInsideTheView) {
  engine::PluginRegistry::instance().registrarFor("SomePlugin");
  engine::EngineView view(QStringLiteral("engine_test_app_ok"));
  ASSERT_TRUE(view.load()) << view.error().toStdString();
  EXPECT_EQ(view.run(), 0);
  EXPECT_EQ(view.run(), 0);  // a second start builds nothing more
  auto labels = view.findChildren<QLabel*>("registeredAtEntry");
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("SomePlugin"));
  EXPECT_TRUE(view.error().isEmpty());
  engine::PluginRegistry::instance().reset();
}

struct FailureCase {
  const char* library;
  int expectedResult;
  const char* messagePart;
};

class EngineViewFailureTest : public ::testing::TestWithParam<FailureCase> {};

// load() is never called here, so each failure surfaces through run(). The second run() checks
// that the failure is kept rather than reported later as 0.
TEST_P(EngineViewFailureTest, SaysWhyAndAnswersNonZero) {
  const auto& c = GetParam();
  engine::EngineView view(QString::fromLatin1(c.library));
  EXPECT_EQ(view.run(), c.expectedResult);
  EXPECT_NE(view.run(), 0) << "a failed start must not look like success later";
  EXPECT_TRUE(view.error().contains(QString::fromUtf8(c.messagePart))) << view.error().toStdString();
}

// Only the refusing library passes its own result (3) through. Every other case ends in -1.
INSTANTIATE_TEST_SUITE_P(
    Libraries, EngineViewFailureTest,
    ::testing::Values(FailureCase{"no_such_app_library", -1, "无法加载应用库 no_such_app_library"},
                      FailureCase{"engine_test_app_no_entry", -1, "缺少入口 orvanta_app_main"},
                      FailureCase{"engine_test_app_unresolved", -1, "tavrin_symbol_nobody_defines"},
                      FailureCase{"engine_test_app_refuses", 3, "返回码 3"},
                      FailureCase{"engine_test_app_throws", -1, "应用启动失败：boom"}));

// The file sits in a scratch directory and exists but is no shared object. The error must start
// with the load-failure prefix and name the full path.
TEST(EngineViewTest, AFileThatIsNoLibraryIsRefusedWithTheLoadersReason) {
  testing_support::ScratchDir dir{QStringLiteral("engine")};
  const QString path = dir.filePath("libbroken.so");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is not a shared object\n");
  file.close();
  engine::EngineView view(path);
  EXPECT_EQ(view.run(), -1);
  EXPECT_TRUE(view.error().startsWith(QStringLiteral("无法加载应用库"))) << view.error().toStdString();
  EXPECT_TRUE(view.error().contains(path)) << view.error().toStdString();
}

}  // namespace
