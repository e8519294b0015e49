// The program's routes and the tab shell: which paths land where, the tab
// rules, the two layouts and the focus-clearing root view.
#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/app_router.h"
#include "app/app_shell.h"
#include "app/orvanta_app.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"
#include "support/accessibility.h"
#include "support/root_view.h"
#include "support/wait.h"

namespace {

// Checks the program's router and tab shell against a real root view: where each path lands, how
// tapping tabs behaves, the bottom bar versus the rail on either side of 800 pixels, focus
// clearing on background taps, and where snack bars float. The fixture starts the root view before
// every test and reaches the shell through the router. Tabs are found the way assistive technology
// finds them, as page tabs by name, so an unlabelled tab fails the lookup. resizedBody resizes
// first and only then returns the body, so geometry checks read the layout after the resize.
class AppShellTest : public ::testing::Test, protected testing_support::RootView {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }

  AppShell* shell() const { return qobject_cast<AppShell*>(router().shell()); }
  // The tab as assistive technology finds it: a page tab by its name.
  QAbstractButton* tab(int index) const {
    // The order matches the branch numbers the router reports, so tab(i) is the tab of branch i,
    // which the route cases and tap tests rely on.
    static const QStringList names{"今日", "本周", "月历", "待办", "更多"};
    return qobject_cast<QAbstractButton*>(
        testing_support::widgetOf(testing_support::findAccessible(shell()->navigation(), QAccessible::PageTab, names[index])));
  }
  // click() fires the button's handlers directly, with no mouse press, so this exercises tab
  // selection rather than focus.
  void tapTab(int index) const { tab(index)->click(); }
  QWidget* resizedBody(int width, int height) {
    resizeTo(QSize(width, height));
    return shell()->body();
  }
};

TEST_F(AppShellTest, StartsOnTheDailyTabAndIsTheProgramsRouter) {
  EXPECT_EQ(router().currentLocation(), "/daily");
  EXPECT_EQ(router().currentBranch(), 0);
  // The program-wide router and the fixture's router are one object, and the root navigator key is
  // that router's view.
  EXPECT_EQ(&appRouter(), &router());
  EXPECT_EQ(rootNavigatorKey(), router().view());
  for (int i = 0; i < 5; ++i) ASSERT_NE(tab(i), nullptr) << "no page tab " << i << " by its name";
  EXPECT_TRUE(tab(0)->isChecked());
  QStringList labels;
  for (int i = 0; i < 5; ++i) labels << tab(i)->text();
  EXPECT_EQ(labels, (QStringList{"今日", "本周", "月历", "待办", "更多"}));
  EXPECT_EQ(tab(0)->focusPolicy(), Qt::TabFocus);  // Tab reaches it; a tap does not take the focus
}

TEST_F(AppShellTest, EveryPathLandsInItsTabOrFullScreen) {
  // Each case gives a path, the branch it selects or -1, the page count in that branch and the
  // location after redirects; /search and /calendar/master-list are the two redirects, e.g.
  // /search lands at /more/search in branch 4 with depth 2.
  struct Case {
    const char* path;
    int branch;        // -1: full-screen over the shell
    int branchDepth;   // pages in that branch
    const char* shown;  // location after redirects
  } cases[] = {
      {"/daily", 0, 1, "/daily"},
      {"/weekly", 1, 1, "/weekly"},
      {"/calendar", 2, 1, "/calendar"},
      {"/master", 3, 1, "/master"},
      {"/more", 4, 1, "/more"},
      {"/more/guide", 4, 2, "/more/guide"},
      {"/more/month-index", 4, 2, "/more/month-index"},
      {"/more/appendix", 4, 2, "/more/appendix"},
      {"/more/search", 4, 2, "/more/search"},
      {"/more/values", 4, 2, "/more/values"},
      {"/more/settings", 4, 2, "/more/settings"},
      {"/search", 4, 2, "/more/search"},
      {"/calendar/master-list", 3, 1, "/master"},
      {"/planning", -1, 0, "/planning"},
      {"/weekly-planning", -1, 0, "/weekly-planning"},
      {"/journal/2024-2-5", -1, 0, "/journal/2024-2-5"},
      {"/appendix/x1", -1, 0, "/appendix/x1"},
      {"/week-note/2024-05-08/review", -1, 0, "/week-note/2024-05-08/review"},
      {"/wechat-group", -1, 0, "/wechat-group"},
      {"/calendar-sync", -1, 0, "/calendar-sync"},
      {"/e2ee", -1, 0, "/e2ee"},
      {"/account", -1, 0, "/account"},
      {"/account-detail", -1, 0, "/account-detail"},
      {"/goal/abc", -1, 0, "/goal/abc"},
  };
  for (const Case& c : cases) {
    // Going to /daily first starts each case from the first tab, so one case's pages cannot leak
    // into the next.
    router().go(QStringLiteral("/daily"));
    router().go(QString::fromLatin1(c.path));
    EXPECT_EQ(router().currentLocation(), QString::fromLatin1(c.shown)) << c.path;
    if (c.branch >= 0) {
      // Tab paths leave the root stack empty; each full-screen path puts exactly one page on it
      // and hides the whole shell.
      EXPECT_EQ(router().rootDepth(), 0) << c.path;
      EXPECT_EQ(router().currentBranch(), c.branch) << c.path;
      EXPECT_EQ(router().branchDepth(c.branch), c.branchDepth) << c.path;
      EXPECT_TRUE(tab(c.branch)->isChecked()) << c.path;
      EXPECT_TRUE(shell()->isVisible()) << c.path;
    } else {
      EXPECT_EQ(router().rootDepth(), 1) << c.path;
      EXPECT_FALSE(shell()->isVisible()) << c.path << " covers the tabs";
    }
  }
}

TEST_F(AppShellTest, TappingTheCurrentTabReturnsToItsRootAnotherTabComesBackAsLeft) {
  router().go(QStringLiteral("/more/settings"));
  // Tapping tab 4 while it is current pops its branch back to the root, from depth 2 to depth 1.
  tapTab(4);
  EXPECT_EQ(router().currentLocation(), "/more");
  EXPECT_EQ(router().branchDepth(4), 1);
  EXPECT_TRUE(tab(4)->isChecked()) << "tapping the current tab keeps it selected";

  router().go(QStringLiteral("/more/settings"));
  // Kept to show that leaving the tab and coming back restores this very page object, not a
  // rebuilt one: each branch keeps its own stack while another tab is current.
  QWidget* settings = router().currentPage();
  tapTab(0);
  EXPECT_EQ(router().currentLocation(), "/daily");
  EXPECT_TRUE(tab(0)->isChecked());
  EXPECT_FALSE(tab(4)->isChecked());
  tapTab(4);
  EXPECT_EQ(router().currentLocation(), "/more/settings");
  EXPECT_EQ(router().currentPage(), settings);
}

TEST_F(AppShellTest, AFullScreenPageCoversTheTabsAndPopsBackToTheTabThatWasCurrent) {
  // Runs at 800 (bottom bar) and at 1100 (rail), since the navigation widget differs between the
  // two.
  for (int width : {800, 1100}) {
    resizedBody(width, 700);
    tapTab(1);
    router().push(QStringLiteral("/planning"));
    EXPECT_FALSE(shell()->navigation()->isVisible()) << width;
    EXPECT_TRUE(router().currentPage()->isVisible());
    // The pop succeeds and lands on the weekly tab that was current before the push.
    EXPECT_TRUE(router().pop());
    EXPECT_EQ(router().currentLocation(), "/weekly") << width;
    EXPECT_TRUE(shell()->navigation()->isVisible()) << width;
  }
}

TEST_F(AppShellTest, BottomBarAtOrBelow800RailAboveWithTheBodyCappedAndCentred) {
  QWidget* body = resizedBody(800, 600);
  EXPECT_FALSE(shell()->usesRail());
  EXPECT_EQ(shell()->navigation()->objectName(), "bottomNavigationBar");
  EXPECT_TRUE(shell()->navigation()->isVisible());
  EXPECT_FALSE(shell()->divider()->isVisible());
  // At 800 the bar takes the bottom kBarHeight pixels and the body fills the rest from the top
  // left; row 599 is the last row of a 600-high window.
  EXPECT_EQ(body->geometry(), QRect(0, 0, 800, 600 - AppShell::kBarHeight));
  EXPECT_EQ(shell()->navigation()->geometry().bottom(), 599);

  // One pixel wider switches to the rail: rail, then a one-pixel divider, then a body capped at
  // 720 wide.
  body = resizedBody(801, 600);
  EXPECT_TRUE(shell()->usesRail());
  EXPECT_EQ(shell()->navigation()->objectName(), "navigationRail");
  EXPECT_TRUE(shell()->navigation()->isVisible());
  EXPECT_EQ(shell()->divider()->geometry(), QRect(AppShell::kRailWidth, 0, 1, 600));
  EXPECT_EQ(body->geometry(), QRect(AppShell::kRailWidth + 1, 0, 720, 600));

  body = resizedBody(1100, 760);
  EXPECT_EQ(body->width(), 720);
  // At 1100 the space after rail and divider is 1100 - kRailWidth - 1; the 720-wide body is placed
  // so both leftover sides differ by at most one pixel when the remainder is odd.
  const int freeLeft = body->x() - (AppShell::kRailWidth + 1);
  const int freeRight = 1100 - body->geometry().right() - 1;
  EXPECT_LE(std::abs(freeLeft - freeRight), 1) << "centred beside the rail";
}

TEST_F(AppShellTest, ATapOnThePageBackgroundTakesFocusAwayATapOnAButtonDoesNot) {
  // Focus only moves inside an active window, so the test waits for activation first.
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  QWidget* page = router().currentPage();
  auto* field = new QLineEdit(page);
  field->setGeometry(200, 200, 200, 30);
  auto* button = new QPushButton(QStringLiteral("完成"), page);
  // With NoFocus the button cannot take focus, so clicking it must leave the field focused.
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(200, 260, 100, 30);
  field->show();
  button->show();

  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(field->hasFocus()) << "the button claimed the tap";

  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_TRUE(field->hasFocus());

  // (5, 5) lies outside both added widgets, on the page background; the root view then clears
  // focus completely, leaving no focus widget at all.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(field->hasFocus());
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(AppShellTest, SnackBarsFloatOverTheRootView) {
  app->snackBars().show(QStringLiteral("已保存"));
  QWidget* bar = app->snackBars().currentBar();
  ASSERT_NE(bar, nullptr);
  // The bar's parent is the root view itself, above the shell and any full-screen page.
  EXPECT_EQ(bar->parentWidget(), app.get());
  EXPECT_TRUE(bar->isVisible());
  app->snackBars().hideCurrent();
}

TEST_F(AppShellTest, SnackBarsStayClearOfTheBottomBarButNotOfAFullScreenPage) {
  resizedBody(800, 600);
  app->snackBars().show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [] {}});
  QWidget* bar = app->snackBars().currentBar();
  ASSERT_NE(bar, nullptr);
  // The navigation's top is mapped into root-view coordinates so both sides of the comparison
  // share one origin.
  EXPECT_LE(bar->geometry().bottom(), shell()->navigation()->mapTo(app.get(), QPoint(0, 0)).y());

  router().push(QStringLiteral("/e2ee"));  // a full-screen page with no bar of its own
  // Lets the layout catch up with the new page before the bar's position is read.
  ASSERT_TRUE(testing_support::settle());
  EXPECT_GT(bar->geometry().bottom(), 600 - AppShell::kBarHeight) << "no tab bar to keep clear of";

  router().pop();
  resizedBody(1100, 760);
  // With the rail the foot of the window is free, so the bar may sit lower than the bar height
  // would allow.
  EXPECT_GT(bar->geometry().bottom(), 760 - AppShell::kBarHeight) << "the rail leaves the foot free";
  app->snackBars().hideCurrent();
}

TEST_F(AppShellTest, Screenshots) {
  // The directory comes from a build-time macro and is created if missing.
  const QString dir = QStringLiteral(TAVRIN_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  resizedBody(800, 600);
  EXPECT_TRUE(app->grab().save(dir + QStringLiteral("/bottom_bar_800.png")));
  resizedBody(1100, 760);
  router().go(QStringLiteral("/more/settings"));
  EXPECT_TRUE(app->grab().save(dir + QStringLiteral("/rail_1100.png")));
}

TEST(AppRouterRegistry, ThereIsNoAppRouterWithoutARootViewAndPrefsMustBeGiven) {
  // No root view has been started in this plain test, so looking up the program's router throws.
  EXPECT_THROW(appRouter(), kit::StateError);
  kit::ProviderContainer bare;
  try {
    bare.read(sync_providers::sharedPrefsProvider);
    // Reached only if read returned a store instead of throwing.
    FAIL() << "a container without the loaded store must not invent one";
  } catch (const kit::StateError& e) {
    EXPECT_EQ(e.message(), "sharedPrefsProvider 需要在 main 里 override");
  }
}

}  // namespace
