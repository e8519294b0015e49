// Runs under a real X server (xvfb-run): the window manager's view of the
// window is what the user sees, so sizes are read back from the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include "engine/channel.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "qt_printers.h"
#include "support/wait.h"

using testing_support::waitUntil;

namespace {

// Screenshots land in the directory given by the TAVRIN_SCREENSHOT_DIR definition; screenshot()
// creates it on demand before each save.
const QString kScreenshots = QStringLiteral(TAVRIN_SCREENSHOT_DIR);

class WindowTest : public ::testing::Test {
 protected:
  // Test mode makes QStandardPaths return test locations, so whatever the windows write goes there
  // rather than into the user's own directories; it is set once for the whole suite.
  static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
  // The window is destroyed before the plugin registry is reset, so the next test's window starts
  // against an empty registry.
  void TearDown() override {
    window_.reset();
    engine::PluginRegistry::instance().reset();
  }
  // Each window starts the app "engine_test_app_ok" and waits until the server exposes it and
  // events settle. EXPECT is used rather than ASSERT because GoogleTest's fatal assertions only
  // work in functions returning void, and this one returns a reference.
  MainWindow& open() {
    window_ = std::make_unique<MainWindow>(QStringLiteral("engine_test_app_ok"));
    window_->show();
    EXPECT_TRUE(waitUntil([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
    EXPECT_TRUE(testing_support::settle());
    return *window_;
  }
  // What the X server shows (the root window), not what the widget paints.
  void screenshot(const QString& name) {
    QDir().mkpath(kScreenshots);
    // grabWindow(0) grabs the root window, so the frame the window manager draws is in the
    // picture.
    QApplication::primaryScreen()->grabWindow(0).save(kScreenshots + "/" + name);
  }
  std::unique_ptr<MainWindow> window_;
};

// The "xcb" platform means Qt talks to the X server rather than drawing offscreen.
TEST_F(WindowTest, RunsOnAnXServer) { EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")); }

TEST_F(WindowTest, OpensWithContent1100x760CentredOnItsScreen) {
  MainWindow& w = open();
  // A nonzero start result fails here and prints the start error.
  ASSERT_EQ(w.startResult(), 0) << w.startError().toStdString();
  const QRect available = w.screen()->availableGeometry();
  ASSERT_GE(available.width(), 1100) << "this case needs a screen that fits the window";
  EXPECT_EQ(w.size(), QSize(1100, 760));
  EXPECT_EQ(w.centralWidget(), w.engineView());
  EXPECT_EQ(w.engineView()->size(), QSize(1100, 760));
  // A tolerance of one pixel covers halving an odd difference. For example, 1600 - 1100 = 500
  // halves exactly, but an odd gap leaves half a pixel to round.
  const QPoint offset = w.frameGeometry().center() - available.center();
  EXPECT_LE(offset.manhattanLength(), 1) << "frame " << w.frameGeometry().x() << "," << w.frameGeometry().y();
  screenshot("main_window_1600x1000.png");
}

TEST_F(WindowTest, PluginsAreRegisteredBeforeTheAppStarts) {
  MainWindow& w = open();
  // The test app puts a label named "registeredAtEntry" into the engine view; its text lists the
  // plugins already registered, in order.
  auto* probe = w.engineView()->findChild<QLabel*>("registeredAtEntry");
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->text(), QStringLiteral("LocalNotificationsPlugin,TimeZonePlugin,AppVersionPlugin,SharePlugin,"
                                          "SharedPreferencesPlugin,SqliteLibraryPlugin,UrlLauncherPlugin"));
}

TEST_F(WindowTest, ResizingSmallerStopsAtAFrameOf800x600) {
  MainWindow& w = open();
  // 500x300 is below the minimum, so the size must stop at a frame of 800x600 rather than follow
  // the request.
  w.resize(500, 300);
  // The size must change first, so the frame check below cannot pass on the untouched 1100x760
  // window.
  ASSERT_TRUE(waitUntil([&] { return w.size() != QSize(1100, 760); }));
  // The server reports the frame after the new size.
  EXPECT_TRUE(waitUntil([&] { return w.frameGeometry().size() == QSize(800, 600); }))
      << w.frameGeometry().width() << "x" << w.frameGeometry().height();
  // The hint a window manager enforces while the user drags the frame.
  EXPECT_EQ(w.windowHandle()->minimumSize() + QSize(w.frameGeometry().width() - w.width(),
                                                    w.frameGeometry().height() - w.height()),
            QSize(800, 600));
  w.resize(900, 650);  // and it grows again freely above the minimum
  ASSERT_TRUE(waitUntil([&] { return w.size() == QSize(900, 650); }));
  screenshot("main_window_resized.png");
}

// A resize the window manager carries out, as when the user drags the frame:
// only a manager enforces the minimum then, from the window's size hints.
TEST_F(WindowTest, AWindowManagerResizeStopsAtAFrameOf800x600) {
  // Without a window manager nothing frames the window or applies size hints, so the case is
  // skipped unless TAVRIN_WINDOW_MANAGER is set.
  if (qEnvironmentVariableIsEmpty("TAVRIN_WINDOW_MANAGER")) GTEST_SKIP() << "needs a window manager";
  MainWindow& w = open();
  // A busy machine's window manager takes its time to frame a new window.
  ASSERT_TRUE(waitUntil([&] { return w.frameGeometry().size() != w.size(); }, 30000)) << "no frame from the manager";
  EXPECT_TRUE(testing_support::settle());
  // This extra frame size goes only into the failure message below.
  const QSize frame = w.frameGeometry().size() - w.size();
  EXPECT_EQ(w.size(), QSize(1100, 760));
  EXPECT_LE((w.frameGeometry().center() - w.screen()->availableGeometry().center()).manhattanLength(), 1);
  screenshot("main_window_with_frame.png");
  // xdotool asks the server directly to resize the window id to 300x200, bypassing Qt's own
  // resize, so only the manager's use of the size hints can hold the minimum.
  QProcess::execute("xdotool", {"windowsize", QString::number(w.winId()), "300", "200"});
  ASSERT_TRUE(waitUntil([&] { return w.size() != QSize(1100, 760); }));
  EXPECT_TRUE(waitUntil([&] { return w.frameGeometry().size() == QSize(800, 600); }))
      << w.frameGeometry().width() << "x" << w.frameGeometry().height() << ", frame extra " << frame.width() << "x" << frame.height();
  screenshot("main_window_minimum_frame.png");
}

TEST_F(WindowTest, OnASmallScreenTheWholeWindowStaysOnIt) {
  MainWindow& w = open();
  const QRect available = w.screen()->availableGeometry();
  // The case only applies where the 1100x760 content cannot fit, so on the usual large screen it
  // is skipped.
  if (available.width() >= 1100 && available.height() >= 760) GTEST_SKIP() << "needs a screen smaller than the window";
  EXPECT_TRUE(available.contains(w.frameGeometry())) << w.frameGeometry().width() << "x" << w.frameGeometry().height();
  // Each dimension is the default or the available size, whichever is smaller.
  EXPECT_EQ(w.width(), std::min(1100, available.width()));
  EXPECT_EQ(w.height(), std::min(760, available.height()));
  EXPECT_LE(w.minimumWidth(), w.width());
  EXPECT_LE(w.minimumHeight(), w.height());
  screenshot("main_window_small_screen.png");
}

TEST_F(WindowTest, ClosingTheLastWindowQuits) {
  // The delegate is built on the running application before the window opens, and the
  // quit-on-last-window setting is checked before any window exists.
  AppDelegate delegate(*qApp);
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
  EXPECT_TRUE(delegate.applicationSupportsSecureRestorableState());
  MainWindow& w = open();
  // Should closing not quit, the fallback timer ends the loop with 99.
  QTimer::singleShot(0, &w, [&] { w.close(); });
  QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
}

// One screen layout: the available geometry and the frame margins go in; the content size, minimum
// content size and frame top-left position are expected out.
struct PlacementCase {
  const char* name;
  QRect available;
  QMargins frame;
  QSize content;
  QSize minimumContent;
  QPoint frameTopLeft;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, FitsTheScreenAndKeepsTheMinimumAFrameSize) {
  const auto& c = GetParam();
  // placementFor is static, so its arithmetic is checked without any window or X server.
  const auto p = MainWindow::placementFor(c.available, c.frame);
  EXPECT_EQ(p.content, c.content);
  EXPECT_EQ(p.minimumContent, c.minimumContent);
  EXPECT_EQ(p.frameTopLeft, c.frameTopLeft);
}

// Worked examples. With no frame on 1600x1000, the top-left is ((1600-1100)/2, (1000-760)/2) =
// (250, 120). With 4,28,4,4 margins, the frame is 1108x792, which gives (246, 104), and the
// minimum content is 800-8 by 600-32. The offsets 32 and 1920 are added for a top panel and a
// second screen. On 1024x700 with a 20-pixel top margin, the content shrinks to 1024x680. On
// 640x480, the minimum shrinks along with the content.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    ::testing::Values(
        PlacementCase{"roomy_no_frame", QRect(0, 0, 1600, 1000), {}, {1100, 760}, {800, 600}, {250, 120}},
        PlacementCase{"roomy_with_frame", QRect(0, 0, 1600, 1000), QMargins(4, 28, 4, 4), {1100, 760}, {792, 568}, {246, 104}},
        PlacementCase{"panel_on_top", QRect(0, 32, 1920, 1048), {}, {1100, 760}, {800, 600}, {410, 176}},
        PlacementCase{"second_screen", QRect(1920, 0, 1280, 1024), {}, {1100, 760}, {800, 600}, {2010, 132}},
        PlacementCase{"smaller_than_window", QRect(0, 0, 1024, 700), QMargins(0, 20, 0, 0), {1024, 680}, {800, 580}, {0, 0}},
        PlacementCase{"smaller_than_minimum", QRect(0, 0, 640, 480), {}, {640, 480}, {640, 480}, {0, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
