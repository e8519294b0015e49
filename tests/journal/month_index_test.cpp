// The month index: months stepped across years, the month choices, rows by
// date, opening a day and deleting a line without touching the journal.
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

#include "journal/journal_planner.h"
#include "support/wait.h"
#include "support/screenshot.h"

using namespace journal_test;
using month_index_detail::IndexListModel;

// The step may span more than a year: "2024-03" with -14 goes back twelve months to "2023-03" and
// two more to "2023-01".
TEST(MonthIndex, MonthsStepAcrossTheYear) {
  struct Case {
    const char* from;
    int step;
    const char* to;
  };
  const Case cases[] = {{"2024-01", -1, "2023-12"}, {"2024-12", 1, "2025-01"}, {"2024-05", 1, "2024-06"}, {"2024-03", -14, "2023-01"}};
  for (const Case& c : cases)
    EXPECT_EQ(MonthIndexPage::shiftedMonth(QString::fromLatin1(c.from), c.step), QString::fromLatin1(c.to)) << c.from;
  // The label drops the month's leading zero, so "05" shows as 5.
  EXPECT_EQ(MonthIndexPage::monthLabel(QStringLiteral("2024-05")), "2024年5月");
}

TEST(MonthIndex, ListsTheMonthByDateOpensADayAndDeletesALineOnly) {
  JournalPlanner p;
  // The later day is stored first, so the list's date order below cannot come from the order of
  // insertion.
  const qint64 late = await(p.journal().upsertEntry(QDate(2024, 3, 20), QStringLiteral("三月二十日的记事")));
  const qint64 early = await(p.journal().upsertEntry(QDate(2024, 3, 2), QStringLiteral("三月二日的记事")));
  await(p.journal().addToIndex(late, QStringLiteral("春分前的长谈")));
  await(p.journal().addToIndex(early, QStringLiteral("开学")));

  // The page is expected to open on 2024-05, which holds no index lines, so it starts empty while
  // the choices already offer March.
  p.router->go(QStringLiteral("/more/month-index"));
  auto* page = p.top<MonthIndexPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->month(), "2024-05");
  ASSERT_TRUE(waitUntil([&] { return page->view() == MonthIndexPage::View::Empty; }));
  // The choices run newest first, and the month on show is listed even though it has no lines.
  ASSERT_TRUE(waitUntil([&] { return page->monthChoices() == QStringList({"2024-05", "2024-03"}); }));

  // Two months back from 2024-05 is 2024-03, where both lines live.
  page->shiftMonth(-2);
  ASSERT_TRUE(waitUntil([&] { return page->view() == MonthIndexPage::View::List; }));
  ASSERT_EQ(page->model()->rowCount(), 2);
  // Row 0 is 2 March, although it was indexed second, so rows are ordered by day. Its spoken text
  // joins the day, the weekday and the summary.
  EXPECT_EQ(page->model()->index(0).data(Qt::AccessibleTextRole).toString(), "3月2日 周六 开学");
  EXPECT_EQ(page->model()->index(1).data(IndexListModel::SummaryRole).toString(), "春分前的长谈");

  // Enter on a row opens its day.
  page->list()->setFocus();
  page->list()->setCurrentIndex(page->model()->index(1));
  // Row 1 is the 20 March line, so Return must open that day rather than the first row.
  QTest::keyClick(page->list(), Qt::Key_Return);
  auto* journal = p.top<JournalEditorPage>();
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(journal->day(), QDate(2024, 3, 20));
  p.router->pop();
  // Popping returns to the same page object, not a rebuilt one, so `page` stays usable below.
  ASSERT_EQ(p.top<MonthIndexPage>(), page);

  // Delete asks first; the line goes, the journal stays, no undo.
  for (int row : {1, 0}) {
    // Row 1 is deleted first: once it is gone only row 0 remains, so taking them in this order
    // keeps each index valid.
    page->list()->setCurrentIndex(page->model()->index(row));
    QTest::keyClick(page->list(), Qt::Key_Delete);
    auto* box = p.dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "删除索引条目");
    if (row == 1) {
      EXPECT_EQ(box->accessibleDescription(), "「春分前的长谈」将从月索引中移除，记事原文不受影响。");
    }
    ASSERT_TRUE(testing_support::answerDialog(p.window.get(), QStringLiteral("删除索引条目"), QStringLiteral("删除")));
    ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已删除索引条目"); }));
    // No action on the snack bar means no undo is offered.
    EXPECT_TRUE(p.snackAction().isEmpty());
  }
  ASSERT_TRUE(waitUntil([&] { return page->view() == MonthIndexPage::View::Empty; }));
  // Only the index line went; the day's text is still stored.
  EXPECT_EQ(p.storedEntry(QDate(2024, 3, 20))->content, "三月二十日的记事");
  // The emptied month stays to choose while shown, and goes once left.
  ASSERT_TRUE(waitUntil([&] { return page->monthChoices() == QStringList({"2024-05", "2024-03"}); }));
  page->setMonth(QStringLiteral("2024-05"));
  // Once the page has moved off March, March leaves the choices because it no longer has lines.
  EXPECT_TRUE(waitUntil([&] { return page->monthChoices() == QStringList({"2024-05"}); }));
}

// The fake clock decides the press length: 499 ms still counts as a tap, and 500 ms is already a
// hold.
TEST(MonthIndex, AHeldPressAsksToDeleteAndAShortOneOpens) {
  JournalPlanner p;
  const qint64 entry = await(p.journal().upsertEntry(kToday, QStringLiteral("今天")));
  await(p.journal().addToIndex(entry, QStringLiteral("见客户")));
  p.router->go(QStringLiteral("/more/month-index"));
  auto* page = p.top<MonthIndexPage>();
  ASSERT_TRUE(waitUntil([&] { return page->view() == MonthIndexPage::View::List; }));
  // Settling lets the list lay out, so visualRect gives the row's real place on screen.
  EXPECT_TRUE(testing_support::settle());
  const QPoint onRow = page->list()->visualRect(page->model()->index(0)).center();

  QTest::mousePress(page->list()->viewport(), Qt::LeftButton, {}, onRow);
  // Only the planner's clock moves; the press itself lasts no real time.
  p.clock->advance(499);
  QTest::mouseRelease(page->list()->viewport(), Qt::LeftButton, {}, onRow);
  ASSERT_NE(p.top<JournalEditorPage>(), nullptr) << "a short press opens the day";
  p.router->pop();

  QTest::mousePress(page->list()->viewport(), Qt::LeftButton, {}, onRow);
  p.clock->advance(500);
  QTest::mouseRelease(page->list()->viewport(), Qt::LeftButton, {}, onRow);
  EXPECT_NE(p.dialog(), nullptr);
  EXPECT_EQ(p.top<MonthIndexPage>(), page) << "a held press does not open the day";
}

TEST(MonthIndex, TheDateColumnHoldsEveryDateOfTheYear) {
  JournalPlanner p;  // the program's fonts
  using month_index_detail::IndexRowDelegate;
  const QRect row(0, 0, 420, 64);
  const QFontMetrics metrics(IndexRowDelegate::dayFont());
  // Two-digit months and days such as 12-31 give the longest day texts; 1-1 covers the short end.
  for (const QDate date : {QDate(2024, 12, 31), QDate(2024, 11, 28), QDate(2024, 10, 10), QDate(2024, 1, 1)}) {
    SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
    const QString text = IndexListModel::dayText(date);
    // The day text must fit the delegate's date column for a 420×64 row.
    EXPECT_LE(metrics.horizontalAdvance(text), IndexRowDelegate::dayRect(row).width()) << text.toStdString();
  }

  // The last day of the year in the list, beside a long summary.
  const QDate last(2024, 12, 31);
  const qint64 entry = await(p.journal().upsertEntry(last, QStringLiteral("年终回顾")));
  await(p.journal().addToIndex(entry, QStringLiteral("和老王回顾这一年：项目、身体、读过的书，还有明年想做的三件事 🎉")));
  p.router->go(QStringLiteral("/more/month-index"));
  auto* index = p.top<MonthIndexPage>();
  ASSERT_NE(index, nullptr);
  // Seven steps forward from 2024-05 land on 2024-12, the month holding the entry.
  for (int i = 0; i < 7; ++i) index->shiftMonth(1);
  ASSERT_TRUE(waitUntil([&] { return index->view() == MonthIndexPage::View::List; }));
  ASSERT_TRUE(testing_support::settle());
  // The picture shows the widest date beside a summary too long for the row, emoji included.
  testing_support::saveScreenshot(p.window.get(), QStringLiteral(TAVRIN_SCREENSHOT_DIR), QStringLiteral("month_index_december"));
}
