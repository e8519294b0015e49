// Renders the search page offscreen into the build folder's
// screenshots/search/ for review: the opening words, hits of all three kinds
// with their marks (and the keyboard's ring on one), no match, and a failure.
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "support/screenshot.h"
#include "search/search_planner.h"
#include "support/wait.h"

using namespace search_test;

namespace {

void save(QWidget* w, const QString& name) {
  EXPECT_TRUE(testing_support::settle());
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

}  // namespace

TEST(SearchScreenshots, PromptHitsNoMatchAndFailure) {
  SearchPlanner p;
  p.window->resize(720, 980);
  p.entry(QDate(2024, 5, 6),
          QStringLiteral("早上六点起床，沿着海边跑了五公里。路过灯塔的时候停下来拍了几张照片，海雾很重，灯塔的光一圈一圈扫过来。"
                         "回家后写完了周报，下午和小林讨论了新项目的排期。"));
  p.entry(QDate(2024, 4, 21), QStringLiteral("读完《灯塔》第三章。"));
  p.entry(QDate(2023, 11, 2),
          QStringLiteral("整理旧照片，翻出十年前在北方小城拍的一组黑白照片：码头、渔船、还有那座废弃的灯塔。想把它们扫描存档，"
                         "顺便给每张写一句话，记下当时为什么按下快门。"));
  const QDateTime morning(kToday, QTime(8, 0));
  const qint64 done = p.task(QStringLiteral("给灯塔拍一组日出照片"), QDate(2024, 5, 6), morning.addDays(-3), TaskPriority::A);
  await(p.tasks().completeTask(done));
  p.task(QStringLiteral("整理灯塔照片并打印两张挂在书房"), std::nullopt, morning.addDays(-4), TaskPriority::C);
  p.task(QStringLiteral("查灯塔开放时间"), QDate(2024, 5, 9), morning.addDays(-1));
  p.page(QDate(2024, 5, 6), QStringLiteral("灯塔摄影清单"),
         QStringLiteral("器材：三脚架、长焦镜头、备用电池。\n机位：东侧礁石，退潮时可以走近到灯塔脚下。"));
  p.page(QDate(2024, 4, 21), QStringLiteral("读书笔记"), QString());

  SearchPage* page = p.open();
  save(p.window.get(), QStringLiteral("prompt"));

  p.search(QStringLiteral("灯塔"));
  ASSERT_EQ(page->body(), SearchPage::Body::Results);
  save(p.window.get(), QStringLiteral("results"));

  // The ring Tab leaves on a hit.
  p.window->activateWindow();
  page->results()->setFocus(Qt::TabFocusReason);
  page->results()->setCurrentIndex(p.model()->index(1));
  ASSERT_TRUE(waitUntil([&] { return page->results()->hasFocus(); }));
  save(p.window.get(), QStringLiteral("results_keyboard"));

  // A narrow window: excerpts wrap to three lines and end in "…".
  p.window->resize(420, 980);
  save(p.window.get(), QStringLiteral("results_narrow"));
  p.window->resize(720, 980);

  p.search(QStringLiteral("不存在的词"));
  ASSERT_EQ(page->body(), SearchPage::Body::NoResults);
  save(p.window.get(), QStringLiteral("no_results"));

  p.sql(QStringLiteral("ALTER TABLE tasks RENAME TO gone"), QStringLiteral("tasks"));
  p.search(QStringLiteral("灯塔"));
  ASSERT_EQ(page->body(), SearchPage::Body::Failed);
  save(p.window.get(), QStringLiteral("failure"));
}
