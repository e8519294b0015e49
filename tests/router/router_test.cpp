// The router's rules: matching with parameters, redirects, branches that keep
// their pages, the root stack over the shell, and the missing-page view.
#include "kit/router/router.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedLayout>
#include <gtest/gtest.h>

namespace {

// Every page is a line edit named after the location it was built for, its
// text the parameters it got, so a test sees both what was built and with what.
kit::PageBuilder page(const QString& name) {
  // Keys are sorted so the text is deterministic; for example /pair/one/two gives
  // "first=one;second=two".
  return [name](const kit::RouteParams& params) -> QWidget* {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    QStringList keys = params.keys();
    keys.sort();
    QStringList parts;
    for (const QString& k : keys) parts << k + QLatin1Char('=') + params.value(k);
    edit->setText(parts.join(QLatin1Char(';')));
    return edit;
  };
}

// branches are the shell's tabs, and /a carries child routes relative to it. routes are pages that
// go on a root stack over the shell. There is also a redirect loop and a builder that throws.
class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    using kit::Route;
    kit::RouterConfig config;
    config.initialLocation = QStringLiteral("/a");
    config.branches = {
        Route::page(QStringLiteral("/a"), page(QStringLiteral("a")),
                    {Route::page(QStringLiteral("x"), page(QStringLiteral("a/x"))),
                     Route::page(QStringLiteral("item/:id"), page(QStringLiteral("a/item")))}),
        Route::page(QStringLiteral("/b"), page(QStringLiteral("b"))),
    };
    config.routes = {
        Route::page(QStringLiteral("/full/:p"), page(QStringLiteral("full"))),
        Route::page(QStringLiteral("/pair/:first/:second"), page(QStringLiteral("pair"))),
        Route::redirect(QStringLiteral("/to-x"), QStringLiteral("/a/x")),
        Route::redirect(QStringLiteral("/loop1"), QStringLiteral("/loop2")),
        Route::redirect(QStringLiteral("/loop2"), QStringLiteral("/loop1")),
        Route::page(QStringLiteral("/broken"), [](const kit::RouteParams&) -> QWidget* { throw std::runtime_error("x"); }),
    };
    router = std::make_unique<kit::Router>(std::move(config));
    // Shown with a size, so the isVisible checks in the tests have meaning.
    router->view()->resize(400, 300);
    router->view()->show();
    router->start();
  }

  QWidget* visibleTop() const {
    // Assumes the view's layout is a QStackedLayout. Its current widget is the shell, or else the
    // top root page.
    return static_cast<QStackedLayout*>(router->view()->layout())->currentWidget();
  }
  // Returns an empty name when there is no current page.
  QString topName() const { return router->currentPage() ? router->currentPage()->objectName() : QString(); }
  QString topParams() const {
    auto* edit = qobject_cast<QLineEdit*>(router->currentPage());
    return edit ? edit->text() : QString();
  }

  std::unique_ptr<kit::Router> router;
};

TEST_F(RouterTest, StartsAtTheInitialLocationInsideItsBranch) {
  EXPECT_EQ(router->currentLocation(), "/a");
  EXPECT_EQ(router->currentBranch(), 0);
  EXPECT_EQ(topName(), "a");
  EXPECT_FALSE(router->canPop());
  // A branch's root page is never popped, so pop reports false.
  EXPECT_FALSE(router->pop());
  EXPECT_EQ(visibleTop(), router->shell());
}

// Parameters arrive percent-decoded. The query is ignored when matching, but currentLocation keeps
// it.
TEST_F(RouterTest, MatchesTemplatesAndHandsPagesTheirParameters) {
  struct Case {
    const char* location;
    const char* page;
    const char* params;
  } cases[] = {
      {"/full/2024-2-5", "full", "p=2024-2-5"},
      {"/full/%E4%BB%8A%E5%A4%A9%20x", "full", "p=今天 x"},  // percent-encoding is undone
      {"/pair/one/two", "pair", "first=one;second=two"},
      {"/full/abc?from=note", "full", "p=abc"},  // a query is not part of the path
      {"/a/item/17", "a/item", "id=17"},
  };
  for (const Case& c : cases) {
    router->go(QString::fromUtf8(c.location));
    EXPECT_EQ(topName(), c.page) << c.location;
    EXPECT_EQ(topParams(), QString::fromUtf8(c.params)) << c.location;
    EXPECT_EQ(router->currentLocation(), QString::fromUtf8(c.location)) << c.location;
  }
}

TEST_F(RouterTest, UnknownLocationsShowTheMissingPageWithTheLocation) {
  // No route, too few or too many segments, a redirect loop, and a throwing builder all end on the
  // missing page.
  for (const char* location : {"/nowhere", "/full", "/full/a/b", "/a/x/extra", "/loop1", "/broken"}) {
    router->go(QString::fromLatin1(location));
    QWidget* top = router->currentPage();
    ASSERT_NE(top, nullptr) << location;
    EXPECT_EQ(top->objectName(), "routerErrorPage") << location;
    QStringList texts;
    for (auto* label : top->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("页面不存在")) << location;
    EXPECT_TRUE(texts.contains(QString::fromLatin1(location))) << location;
    EXPECT_EQ(router->currentLocation(), QString::fromLatin1(location));
    EXPECT_EQ(visibleTop(), top) << "the missing page covers the shell";
  }
  // It is a page like any other: popping it shows the shell again.
  EXPECT_TRUE(router->pop());
  EXPECT_EQ(router->currentLocation(), "/a");
}

// Starting from branch 1, the redirect switches back to branch 0 and builds both the parent and
// the child.
TEST_F(RouterTest, RedirectsLandOnTheTargetInsideItsBranch) {
  router->go(QStringLiteral("/b"));
  router->go(QStringLiteral("/to-x"));
  EXPECT_EQ(router->currentLocation(), "/a/x");
  EXPECT_EQ(router->currentBranch(), 0);
  ASSERT_EQ(router->branchDepth(0), 2);  // the sub-route stacks above its parent
  EXPECT_EQ(router->branchPages(0)[0]->objectName(), "a");
  EXPECT_EQ(topName(), "a/x");
}

// The typed text survives branch switches, so the pages are kept and not rebuilt.
TEST_F(RouterTest, ABranchKeepsItsPagesWhileAnotherIsShown) {
  router->push(QStringLiteral("/a/x"));
  auto* typed = qobject_cast<QLineEdit*>(router->currentPage());
  ASSERT_NE(typed, nullptr);
  typed->setText(QStringLiteral("draft"));

  router->goBranch(1);
  EXPECT_EQ(router->currentLocation(), "/b");
  EXPECT_FALSE(typed->isVisible()) << "only the current branch is visible";

  router->goBranch(0);
  EXPECT_EQ(router->currentLocation(), "/a/x");
  EXPECT_EQ(router->currentPage(), typed);
  EXPECT_EQ(typed->text(), "draft");
  EXPECT_TRUE(typed->isVisible());

  // The second branch was built once and is kept too.
  QWidget* b = router->branchPages(1).value(0);
  router->goBranch(1);
  EXPECT_EQ(router->currentPage(), b);
}

TEST_F(RouterTest, GoingToTheInitialLocationOfABranchDropsItsPushedPages) {
  router->push(QStringLiteral("/a/x"));
  router->push(QStringLiteral("/a/item/3"));
  QWidget* root = router->branchPages(0)[0];
  // true drops the pages pushed in branch 0 down to its root.
  router->goBranch(0, /*initialLocation=*/true);
  EXPECT_EQ(router->currentLocation(), "/a");
  EXPECT_EQ(router->branchDepth(0), 1);
  EXPECT_EQ(router->currentPage(), root) << "the root page itself is kept";
}

// Going to a sibling under the same parent keeps the parent page and replaces only the child.
TEST_F(RouterTest, GoReusesThePagesItAlreadyHasForTheSameLocations) {
  router->go(QStringLiteral("/a/x"));
  QWidget* root = router->branchPages(0)[0];
  router->go(QStringLiteral("/a/item/9"));
  ASSERT_EQ(router->branchDepth(0), 2);
  EXPECT_EQ(router->branchPages(0)[0], root);
  EXPECT_EQ(topParams(), "id=9");
}

// Popping every root page returns to the branch that was current (1), not to the initial one.
TEST_F(RouterTest, FullScreenPagesCoverTheShellAndPopBackToTheTabThatWasCurrent) {
  router->goBranch(1);
  router->push(QStringLiteral("/full/1"));
  router->push(QStringLiteral("/full/2"));
  EXPECT_EQ(router->rootDepth(), 2);
  EXPECT_EQ(visibleTop(), router->currentPage());
  EXPECT_FALSE(router->shell()->isVisible());
  EXPECT_TRUE(router->canPop());

  EXPECT_TRUE(router->pop());
  EXPECT_EQ(router->currentLocation(), "/full/1");
  EXPECT_TRUE(router->pop());
  EXPECT_EQ(router->currentLocation(), "/b");
  EXPECT_EQ(router->currentBranch(), 1);
  EXPECT_TRUE(router->shell()->isVisible());
  EXPECT_FALSE(router->canPop());
}

TEST_F(RouterTest, GoingToAShellLocationRemovesTheFullScreenPages) {
  router->push(QStringLiteral("/full/1"));
  QPointer<QWidget> full = router->currentPage();
  router->go(QStringLiteral("/b"));
  EXPECT_EQ(router->rootDepth(), 0);
  EXPECT_EQ(router->currentLocation(), "/b");
  EXPECT_FALSE(full->isVisible());
  // Runs the deferred deletions, after which the QPointer turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(full.isNull()) << "a page that left every stack is deleted";
}

TEST_F(RouterTest, PushAndPopWithinABranch) {
  router->push(QStringLiteral("/a/x"));
  // Pushing the same location twice still gives depth 3.
  router->push(QStringLiteral("/a/x"));  // a push always adds a page
  EXPECT_EQ(router->branchDepth(0), 3);
  EXPECT_TRUE(router->pop());
  EXPECT_TRUE(router->pop());
  EXPECT_EQ(router->currentLocation(), "/a");
  EXPECT_FALSE(router->pop());
  EXPECT_EQ(router->branchDepth(0), 1);
}

TEST_F(RouterTest, ReplaceSwapsTheTopPage) {
  router->push(QStringLiteral("/full/1"));
  router->replace(QStringLiteral("/full/2"));
  EXPECT_EQ(router->rootDepth(), 1);
  EXPECT_EQ(topParams(), "p=2");
  router->pop();
  // With nothing to pop, replace goes.
  router->replace(QStringLiteral("/b"));
  EXPECT_EQ(router->currentLocation(), "/b");
  EXPECT_FALSE(router->canPop());
}

// The redirect announces only its target, and the slot already sees the new page. goBranch to the
// current branch emits nothing, and the push keeps the branch, so branchChanged fires once.
TEST_F(RouterTest, AnnouncesEachChangeOnceAndAfterTheTreeChanged) {
  QSignalSpy locations(router.get(), &kit::Router::locationChanged);
  QSignalSpy branches(router.get(), &kit::Router::branchChanged);
  QString seenAtSignal;
  QObject::connect(router.get(), &kit::Router::locationChanged, router.get(),
          [&](const QString&) { seenAtSignal = router->currentPage()->objectName(); });
  router->go(QStringLiteral("/to-x"));
  router->goBranch(1);
  router->goBranch(1);  // no change, no signal
  router->push(QStringLiteral("/full/1"));
  ASSERT_EQ(locations.count(), 3);
  EXPECT_EQ(locations[0][0].toString(), "/a/x");
  EXPECT_EQ(locations[1][0].toString(), "/b");
  EXPECT_EQ(locations[2][0].toString(), "/full/1");
  EXPECT_EQ(seenAtSignal, "full");
  ASSERT_EQ(branches.count(), 1);
  EXPECT_EQ(branches[0][0].toInt(), 1);
}

// start() is never called, yet popping the full-screen page finds the initial branch page built
// underneath.
TEST(RouterStart, AFullScreenFirstLocationStillLeavesTheShellUnderneath) {
  kit::RouterConfig config;
  config.initialLocation = QStringLiteral("/a");
  config.branches = {kit::Route::page(QStringLiteral("/a"), page(QStringLiteral("a")))};
  config.routes = {kit::Route::page(QStringLiteral("/full"), page(QStringLiteral("full")))};
  kit::Router router(std::move(config));
  router.go(QStringLiteral("/full"));
  ASSERT_TRUE(router.canPop());
  router.pop();
  EXPECT_EQ(router.currentLocation(), "/a");
  EXPECT_EQ(router.currentPage()->objectName(), "a");
}

}  // namespace
