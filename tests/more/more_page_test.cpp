// The "more" tab inside the real shell: each row goes to its page in the
// fifth branch, the tab brings the menu back, the settings row's update dot
// follows the update state, and the guide is the same on every visit.
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include "features/guide/guide_page.h"
#include "features/more/more_page.h"
#include "features/values/goal_detail_page.h"
#include "features/values/values_page.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "services/app_update_controller.h"
#include "support/accessibility.h"
#include "support/root_view.h"
#include "support/wait.h"

namespace {

using testing_support::await;
using testing_support::waitUntil;

// The root view at a phone's width, with the update state a test gives.
struct Program : testing_support::RootView {
  // With no update state given, the update controller is left as the root view builds it. With
  // one, an override makes the controller start from that state.
  explicit Program(std::optional<AppUpdateState> update = std::nullopt) {
    testing_support::RootViewOptions options;
    options.size = QSize(460, 900);
    if (update) {
      options.overrides.push_back(
          kit::overrideWithValue(appUpdateControllerProvider, std::make_shared<AppUpdateController>(*update)));
    }
    start(std::move(options));
  }

  MorePage* more() const {
    // Index 4 is the fifth branch. Its first page is the menu, and the result is null while the
    // branch has no pages.
    const auto pages = router().branchPages(4);
    return pages.isEmpty() ? nullptr : qobject_cast<MorePage*>(pages.first());
  }
  // Presses the tab as assistive technology would. A button's Press is an
  // animated click: the tab goes down at once and acts when it comes up.
  void pressTab(const QString& name) const {
    // The button is found first so the wait below can watch its down state. press returns before
    // the animated click comes up and acts.
    auto* tab = qobject_cast<QAbstractButton*>(
        testing_support::widgetOf(testing_support::findAccessible(app.get(), QAccessible::PageTab, name)));
    ASSERT_NE(tab, nullptr) << name.toStdString();
    ASSERT_TRUE(testing_support::press(app.get(), QAccessible::PageTab, name)) << name.toStdString();
    // Once the tab is up its action has run, and settle then delivers whatever that action queued.
    ASSERT_TRUE(waitUntil([&] { return !tab->isDown(); }));
    ASSERT_TRUE(testing_support::settle());
  }
};

// Clicks the widget's centre; a null widget fails the test before rect() is reached.
void tap(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Every text the guide shows, in order.
QStringList guideTexts(QWidget* guide) {
  // Widgets with a plainText property report that property. Otherwise only plain-text QLabels
  // count, so rich-text labels are skipped. The order is whatever findChildren returns.
  QStringList out;
  for (QWidget* w : guide->findChildren<QWidget*>()) {
    if (w->property("plainText").isValid()) {
      out << w->property("plainText").toString();
    } else if (auto* label = qobject_cast<QLabel*>(w); label && label->textFormat() == Qt::PlainText) {
      out << label->text();
    }
  }
  return out;
}

}  // namespace

TEST(MorePageTest, TheMenuListsSixRowsAndEachGoesToItsRouteInTheFifthBranch) {
  Program p;
  p.router().go(QStringLiteral("/more"));
  MorePage* more = p.more();
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(p.router().currentPage(), more);
  QStringList routes;
  // rows() is static, so the six routes and their order are checked against the row table itself.
  for (const auto& row : MorePage::rows()) routes << row.route;
  EXPECT_EQ(routes, (QStringList{"/more/guide", "/more/month-index", "/more/appendix", "/more/search", "/more/values",
                                 "/more/settings"}));

  // For each route, the loop starts from the menu, taps its row, and checks the location. The
  // route must sit in branch 4 at depth 2 (menu plus page), with nothing pushed on the root stack.
  for (const QString& route : routes) {
    p.router().go(QStringLiteral("/more"));
    tap(more->rowFor(route));
    EXPECT_EQ(p.router().currentLocation(), route);
    EXPECT_EQ(p.router().currentBranch(), 4) << route.toStdString();
    EXPECT_EQ(p.router().branchDepth(4), 2) << route.toStdString();
    EXPECT_EQ(p.router().rootDepth(), 0);
  }
  // A go replaces the branch's location: a second row reached from the same
  // menu does not stack on the first.
  p.router().go(QStringLiteral("/more"));
  tap(more->rowFor(QStringLiteral("/more/guide")));
  // The guide is current here, yet tapping the kept menu's values row still leaves the depth at 2,
  // not 3.
  tap(more->rowFor(QStringLiteral("/more/values")));
  EXPECT_EQ(p.router().currentLocation(), "/more/values");
  EXPECT_EQ(p.router().branchDepth(4), 2);
  EXPECT_NE(qobject_cast<ValuesPage*>(p.router().currentPage()), nullptr);
}

TEST(MorePageTest, TappingTheTabAgainReturnsToTheMenu) {
  Program p;
  p.pressTab(QStringLiteral("更多"));
  MorePage* more = p.more();
  ASSERT_NE(more, nullptr);
  tap(more->rowFor(QStringLiteral("/more/guide")));
  ASSERT_NE(qobject_cast<GuidePage*>(p.router().currentPage()), nullptr);
  // Pressing the tab of the branch already showing returns it to its root at depth 1, keeping the
  // same MorePage object.
  p.pressTab(QStringLiteral("更多"));
  EXPECT_EQ(p.router().currentLocation(), "/more");
  EXPECT_EQ(p.router().branchDepth(4), 1);
  EXPECT_EQ(p.router().currentPage(), more) << "the same menu, not a new one";
  EXPECT_TRUE(more->isVisible());
}

TEST(MorePageTest, TheSettingsRowShowsTheUpdateDotOnlyWithUpdateInformation) {
  {
    Program p;
    p.router().go(QStringLiteral("/more"));
    EXPECT_FALSE(p.more()->showsUpdateDot());
    // By default the controller has no update information, so no dot is shown.
    EXPECT_FALSE(p.container->read(appUpdateControllerProvider).state().hasUpdateInfo());
  }
  AppUpdateState withInfo;
  // Only the version is set; that alone is enough for hasUpdateInfo and the dot.
  withInfo.info = AppUpdateInfo{QStringLiteral("1.1.0"), QString(), QString()};
  Program p(withInfo);
  p.router().go(QStringLiteral("/more"));
  EXPECT_TRUE(p.more()->showsUpdateDot());
  auto* dot = p.more()->rowFor(QStringLiteral("/more/settings"))->findChild<QWidget*>(QStringLiteral("updateDot"));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->size(), QSize(8, 8));
  // The dot is a child of the settings row only; other rows have no widget named updateDot.
  EXPECT_EQ(p.more()->rowFor(QStringLiteral("/more/guide"))->findChild<QWidget*>(QStringLiteral("updateDot")), nullptr);
}

TEST(MorePageTest, TheGuideIsTheSameOnEveryVisitAndLeavesGuideSeenAlone) {
  Program p;
  p.router().go(QStringLiteral("/more/guide"));
  auto* first = qobject_cast<GuidePage*>(p.router().currentPage());
  ASSERT_NE(first, nullptr);
  // The texts captured on this first visit are compared with those of the GuidePage found on the
  // second visit.
  const QStringList texts = guideTexts(first);
  p.router().go(QStringLiteral("/more"));
  p.router().go(QStringLiteral("/more/guide"));
  auto* second = qobject_cast<GuidePage*>(p.router().currentPage());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(guideTexts(second), texts);
  // Viewing the guide from the menu must not write the guideSeen preference at all, not even
  // false.
  EXPECT_FALSE(p.prefs->getBool(QStringLiteral("guideSeen")).has_value());

  QStringList sections;
  // Section titles are found by object name and read through their plainText property.
  for (QWidget* w : second->findChildren<QWidget*>(QStringLiteral("guideSectionTitle")))
    sections << w->property("plainText").toString();
  EXPECT_EQ(sections, (QStringList{"一、先想清楚：什么对你最重要", "二、每天早晨：10 分钟计划", "三、紧急与重要，是两回事",
                                   "四、每周日晚：写下周计划", "五、随手记，月索引帮你找回来",
                                   "六、没想好哪天做的事，放进待安排任务", "七、一天的完整节奏", "八、你的数据放在哪"}));
  EXPECT_TRUE(texts.contains("每天找一段不被打扰的时间（建议早晨），点开「今日」页顶部的晨间计划，四步走完：\n\n"
                             "① 处置昨天没做完的事——顺延、或干脆取消\n② 看一眼本周计划——今天要为哪件推进？\n"
                             "③ 从待安排任务里挑出今天要做的\n④ 给每件事标优先级"));
  EXPECT_TRUE(texts.contains("从今天的第一个 A1 开始。"));

  // The pyramid's bars narrow towards the top.
  second->resize(460, 900);
  ASSERT_TRUE(testing_support::settle());
  QList<int> widths;
  for (QWidget* bar : second->findChildren<QWidget*>(QStringLiteral("pyramidBar"))) widths << bar->width();
  ASSERT_EQ(widths.size(), 4);
  const int full = widths[3];
  EXPECT_NEAR(widths[0], full * 0.5, 1);
  EXPECT_NEAR(widths[1], full * 0.66, 1);
  EXPECT_NEAR(widths[2], full * 0.82, 1);
}

TEST(MorePageTest, AGoalPathThatIsNotANumberOpensTheGoneGoal) {
  Program p;
  // "abc" is not a number, so goalId is 0 and the page ends on the Missing view. Pushing on the
  // root puts the page over the tabs, making the root depth 1.
  p.router().push(QStringLiteral("/goal/abc"));
  auto* page = qobject_cast<GoalDetailPage*>(p.router().currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->goalId(), 0);
  ASSERT_TRUE(waitUntil([&] { return page->view() == GoalDetailPage::View::Missing; }));
  EXPECT_EQ(page->messageLabel()->text(), "目标不存在或已删除");
  EXPECT_EQ(p.router().rootDepth(), 1) << "full screen over the tabs";
}
