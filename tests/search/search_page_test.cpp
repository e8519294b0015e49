// The search page: the pause before a search, which answer wins, the three
// sections and their rows, failures, and opening a hit by click, key and
// assistive technology.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include "search/search_planner.h"
#include "support/wait.h"

using namespace search_test;
using Body = SearchPage::Body;
using Kind = SearchRow::Kind;

namespace {

// Reduces rows to their kinds so a whole section layout can be compared in one assertion.
QList<Kind> kinds(const QList<SearchRow>& rows) {
  QList<Kind> out;
  for (const SearchRow& r : rows) out << r.kind;
  return out;
}

// Counts only the spans flagged as marked, so a text with two highlighted occurrences gives 2
// however many unmarked gaps lie between them.
int markedCount(const QList<search_text::Span>& spans) {
  return int(std::count_if(spans.begin(), spans.end(), [](const search_text::Span& s) { return s.marked; }));
}

}  // namespace

// The field takes focus on open, an empty field shows the prompt with the clear button hidden, and
// a search waits for a quiet pause of 300 ms after the last change.
TEST(SearchPage, SearchesOnlyAfterThePauseForTheWholeText) {
  SearchPlanner p;
  p.entry(kToday, "灯塔下的夜");
  p.entry(kToday.addDays(-1), "灯塔");
  SearchPage* page = p.open();
  EXPECT_EQ(page->window()->focusWidget(), page->field()) << "the field is focused on open";
  EXPECT_EQ(page->body(), Body::Prompt);
  EXPECT_FALSE(page->clearButton()->isVisibleTo(page));

  // Two characters, then a third within 300 ms: nothing until 300 ms after the last.
  p.typeSlowly("灯塔下", 150);
  // Any text shows the clear button, even before a search has run.
  EXPECT_TRUE(page->clearButton()->isVisibleTo(page));
  // typeSlowly committed at 0, 150 and 300 ms, so 299 more is one short of the pause after the
  // last character; a timer started by the first character and never restarted would already have
  // fired.
  p.clock->advance(299);
  EXPECT_EQ(page->body(), Body::Prompt);
  EXPECT_EQ(page->query(), "");
  // Created now, the spy counts only the model resets caused by this search, which should be
  // exactly one.
  QSignalSpy answers(p.model(), &QAbstractItemModel::modelReset);
  p.clock->advance(1);
  EXPECT_EQ(page->body(), Body::Searching);
  EXPECT_EQ(page->query(), "灯塔下");
  ASSERT_TRUE(p.settle());
  EXPECT_EQ(answers.count(), 1);
  // The heading carries the hit count; the older entry holds only the first two characters, so it
  // does not match the whole text.
  EXPECT_EQ(p.titles(), QStringList({"记事（1）", "2024年5月8日"}));

  // Blanks of any kind are no query: the opening words, no search.
  for (const QString& blank : {QStringLiteral("   "), QStringLiteral("\u3000 ")}) {
    page->field()->setText(blank);
    p.clock->advance(300);
    EXPECT_EQ(page->body(), Body::Prompt) << blank.toStdString();
    EXPECT_EQ(page->query(), "");
    // Zero rows shows the earlier hits are dropped, not just hidden behind the prompt.
    EXPECT_EQ(p.model()->rowCount(), 0);
  }
}

// With the database worker held, two searches queue up; only the answer for the text now in the
// field may reach the model, and clearing the field must outrank any answer still pending.
TEST(SearchPage, ALaterSearchWinsOverAnEarlierAnswerAndClearWinsOverBoth) {
  SearchPlanner p;
  p.entry(kToday, "灯火");
  p.entry(kToday.addDays(-1), "灯塔");
  SearchPage* page = p.open();
  QSignalSpy answers(p.model(), &QAbstractItemModel::modelReset);

  // "灯" is asked first and answers first, while "灯塔" is still on its way.
  p.holdWorker();
  // Each commit appends to the field, so the second pause queues a search for both characters
  // while the first is still waiting.
  p.commit("灯");
  p.clock->advance(300);
  p.commit("塔");
  p.clock->advance(300);
  EXPECT_EQ(page->body(), Body::Searching);
  p.release();
  ASSERT_TRUE(p.settle());
  // One reset means the answer for the single character was dropped rather than shown and then
  // replaced.
  EXPECT_EQ(answers.count(), 1);
  EXPECT_EQ(page->query(), "灯塔");
  EXPECT_EQ(p.titles(), QStringList({"记事（1）", "2024年5月7日"}));

  // "清空" right after typing: the opening words, and the typed search never shows.
  answers.clear();
  p.holdWorker();
  // Clearing the field here removes the earlier hits; that is the single reset expected at the
  // end.
  page->field()->clear();
  p.commit("灯");
  p.clock->advance(300);
  p.commit("火");
  // The click comes while the pause for the two-character text is still running, so that timer
  // must be cancelled; the 1000 ms advance would otherwise fire it, and release() then runs the
  // search queued for the first character, whose answer must be ignored.
  page->clearButton()->click();
  p.clock->advance(1000);
  p.release();
  EXPECT_EQ(page->field()->text(), "");
  EXPECT_EQ(page->body(), Body::Prompt);
  EXPECT_FALSE(page->clearButton()->isVisibleTo(page));
  EXPECT_EQ(p.model()->rowCount(), 0);
  EXPECT_EQ(answers.count(), 1) << "only the clearing of the earlier hits";
}

// Builds hits for all three sections: two of the three entries match, all three tasks match in
// different states, and the pages match by title only, by content only, or by title with no
// content written.
TEST(SearchPage, SectionsInOrderWithExcerptsMarksAndWhatEachHitSays) {
  SearchPlanner p;
  p.entry(QDate(2024, 3, 1), "春天的灯塔");
  p.entry(QDate(2024, 5, 2), "一\n二 灯塔 三 灯塔");
  p.entry(QDate(2024, 4, 9), "没有那个词");
  const QDateTime morning(kToday, QTime(8, 0));
  p.task("修灯塔", QDate(2024, 5, 8), morning.addDays(-2), TaskPriority::A);
  const qint64 undated = p.task("给灯塔拍照", std::nullopt, morning.addDays(-1), TaskPriority::C);
  const qint64 odd = p.task("灯塔日志", QDate(2024, 5, 6), morning.addDays(-3));
  await(p.tasks().completeTask(undated));
  // Writes a status code that no named state covers; the footnote then shows the stored text
  // itself and the glyph falls back to the open circle.
  p.sql(QStringLiteral("UPDATE tasks SET status = 'paused' WHERE id = %1").arg(odd), "tasks");
  const qint64 older = p.page(QDate(2024, 5, 1), "灯塔图纸", "");
  const qint64 newer = p.page(QDate(2024, 5, 1), "别的", "画了灯塔");
  const qint64 newest = p.page(QDate(2024, 5, 3), "灯塔", "内容里没有");
  SearchPage* page = p.open();
  p.search("灯塔");
  ASSERT_EQ(page->body(), Body::Results);

  const QList<SearchRow> rows = p.rows();
  // Sections come in a fixed order, each a heading followed by its hits: entries newest day first,
  // tasks latest-created first, and pages newest day first, with the later-created page first on a
  // shared day.
  EXPECT_EQ(kinds(rows), QList<Kind>({Kind::Heading, Kind::Journal, Kind::Journal, Kind::Heading, Kind::Task, Kind::Task,
                                      Kind::Task, Kind::Heading, Kind::Appendix, Kind::Appendix, Kind::Appendix}));
  ASSERT_EQ(rows.size(), 11);
  EXPECT_EQ(p.titles(), QStringList({"记事（2）", "2024年5月2日", "2024年3月1日", "任务（3）", "给灯塔拍照", "修灯塔", "灯塔日志",
                                     "附页（3）", "灯塔", "别的", "灯塔图纸"}));
  // Journal: line feeds as spaces, both occurrences marked, and where it leads.
  EXPECT_EQ(rows[1].excerpt, "一 二 灯塔 三 灯塔");
  EXPECT_EQ(markedCount(rows[1].excerptMarks), 2);
  EXPECT_EQ(rows[1].route, "/journal/2024-05-02");
  // Tasks: glyph, marked title, date · state · priority; they lead nowhere.
  EXPECT_EQ(rows[4].glyph, "✓");
  EXPECT_TRUE(rows[4].done);
  // The footnote joins the date or the unscheduled wording, the state and the priority; the third
  // task was given no priority, so it shows the default B.
  EXPECT_EQ(rows[4].footnote, "未排期 · 已完成 · C 级");
  EXPECT_EQ(rows[5].footnote, "2024年5月8日 · 待办 · A 级");
  EXPECT_EQ(rows[6].footnote, "2024年5月6日 · paused · B 级");
  EXPECT_EQ(rows[6].glyph, "○");
  EXPECT_EQ(markedCount(rows[5].titleMarks), 1);
  // An empty route is what leaves a task row inert when activated, as the last test shows.
  for (int i : {4, 5, 6}) EXPECT_TRUE(rows[i].route.isEmpty());
  // Appendix: matched by title only gets the content's beginning unmarked;
  // a blank content reads as not written yet.
  EXPECT_EQ(rows[8].excerpt, "内容里没有");
  EXPECT_EQ(markedCount(rows[8].excerptMarks), 0);
  EXPECT_EQ(markedCount(rows[8].titleMarks), 1);
  EXPECT_EQ(markedCount(rows[9].excerptMarks), 1);
  EXPECT_EQ(markedCount(rows[9].titleMarks), 0);
  EXPECT_EQ(rows[10].excerpt, "（还没有写下详情）");
  // The footnote gives the day the page was created under.
  EXPECT_EQ(rows[8].footnote, "来自 2024年5月3日 记事");
  EXPECT_EQ(rows[8].route, QStringLiteral("/appendix/%1").arg(newest));
  EXPECT_EQ(rows[9].route, QStringLiteral("/appendix/%1").arg(newer));
  EXPECT_EQ(rows[10].route, QStringLiteral("/appendix/%1").arg(older));

  // Assistive technology reads each row as it shows: headings as headings,
  // hits as list items, and only the hits that lead somewhere can be pressed.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->results());
  ASSERT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), rows.size());
  const QStringList names = {"记事（2）",
                             "2024年5月2日 一 二 灯塔 三 灯塔",
                             "2024年3月1日 春天的灯塔",
                             "任务（3）",
                             "给灯塔拍照 未排期 · 已完成 · C 级",
                             "修灯塔 2024年5月8日 · 待办 · A 级",
                             "灯塔日志 2024年5月6日 · paused · B 级",
                             "附页（3）",
                             "附页 灯塔 内容里没有 来自 2024年5月3日 记事",
                             "附页 别的 画了灯塔 来自 2024年5月1日 记事",
                             "附页 灯塔图纸 （还没有写下详情） 来自 2024年5月1日 记事"};
  for (int i = 0; i < rows.size(); ++i) {
    QAccessibleInterface* item = list->child(i);
    ASSERT_NE(item, nullptr);
    // indexOfChild must map each child back to its own row, so that moving through the list by
    // index stays consistent.
    EXPECT_EQ(list->indexOfChild(item), i);
    EXPECT_EQ(item->text(QAccessible::Name), names[i]) << i;
    EXPECT_EQ(item->role(), rows[i].kind == Kind::Heading ? QAccessible::Heading : QAccessible::ListItem) << i;
    const bool pressable = item->actionInterface() &&
                           item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction());
    // The press action is offered exactly when the row has a route, so headings and tasks expose
    // none.
    EXPECT_EQ(pressable, !rows[i].route.isEmpty()) << i;
  }
}

// Each text is stored as an entry, a task title and a page's content, so every query should hit
// one row per section; without escaping, "0%" would also match "1000 done", "e_c" would match
// "snakeXcase", and a backslash taken as an escape would turn "k\s" into "ks", which "backslash"
// contains.
TEST(SearchPage, LikeWildcardsAndBackslashMatchOnlyThemselves) {
  SearchPlanner p;
  const QStringList texts = {"100% done", "1000 done", "snake_case", "snakeXcase", "back\\slash", "backslash"};
  for (int i = 0; i < texts.size(); ++i) {
    p.entry(QDate(2024, 1, 1).addDays(i), texts[i]);
    // The minute differs per task, so their order by creation is fixed.
    p.task(texts[i], std::nullopt, QDateTime(kToday, QTime(8, i)));
    p.page(QDate(2024, 1, 1), QStringLiteral("页 %1").arg(i), texts[i]);
  }
  SearchPage* page = p.open();
  struct Case {
    QString query;
    QString only;
  };
  for (const Case& c : std::vector<Case>{{"0%", "100% done"}, {"e_c", "snake_case"}, {"k\\s", "back\\slash"}}) {
    p.search(c.query);
    ASSERT_EQ(page->body(), Body::Results) << c.query.toStdString();
    const QList<SearchRow> rows = p.rows();
    ASSERT_EQ(kinds(rows),
              QList<Kind>({Kind::Heading, Kind::Journal, Kind::Heading, Kind::Task, Kind::Heading, Kind::Appendix}))
        << c.query.toStdString();
    EXPECT_EQ(rows[1].excerpt, c.only);
    EXPECT_EQ(rows[3].title, c.only);
    EXPECT_EQ(rows[5].excerpt, c.only);
  }
  // A query made only of those characters matches nothing, and the no-results text repeats it as
  // typed.
  p.search("%_\\");
  EXPECT_EQ(page->body(), Body::NoResults);
  EXPECT_EQ(page->noResultsLabel()->text(),
            "没有找到与「%_\\」相关的内容。\n\n搜索按子串匹配，词在句中间也能命中：\n试试更短的关键词。");
}

// A store error ends the search in a failure view with the progress indicator hidden, and the page
// answers again on the next attempt.
TEST(SearchPage, AFailedSearchSaysSoInsteadOfSpinningAndTheNextOneAnswers) {
  struct Case {
    const char* name;
    QString query;
    QString table;  // renamed away while searching, when set
    QString words;  // in the failure shown
  };
  // The long query is 20,000 copies of a character that takes three bytes in UTF-8, about 60,000
  // bytes, which is over the store's limit.
  const std::vector<Case> cases = {
      {"one of the three queries fails", "灯塔", "appendix_pages", "appendix_pages"},
      // The store refuses a LIKE pattern of more than 50,000 bytes.
      {"a pasted text too long to match", QStringLiteral("灯").repeated(20000), QString(), "LIKE"},
  };
  for (const Case& c : cases) {
    SearchPlanner p;
    p.entry(kToday, "灯塔");
    SearchPage* page = p.open();
    // Renaming the pages table makes only that query fail while the entries still answer, so one
    // failed query is enough to fail the whole search.
    if (!c.table.isEmpty()) p.sql(QStringLiteral("ALTER TABLE %1 RENAME TO gone").arg(c.table), c.table);
    p.search(c.query);
    ASSERT_EQ(page->body(), Body::Failed) << c.name;
    EXPECT_TRUE(page->failureLabel()->isVisibleTo(page)) << c.name;
    EXPECT_TRUE(page->failureLabel()->text().startsWith("搜索失败：")) << c.name;
    // The failure shown carries the store's own words: here the missing table's name, or the LIKE
    // pattern error.
    EXPECT_TRUE(page->failureLabel()->text().contains(c.words)) << page->failureLabel()->text().toStdString();
    EXPECT_FALSE(page->findChild<QWidget*>("searchProgress")->isVisibleTo(page)) << c.name;

    if (!c.table.isEmpty()) {
      // Once the store can answer again, "重试" asks again.
      p.sql(QStringLiteral("ALTER TABLE gone RENAME TO %1").arg(c.table), c.table);
      // Retry repeats the query still in the field, with no retyping.
      page->findChild<QPushButton*>("searchRetry")->click();
      ASSERT_TRUE(p.settle());
    } else {
      p.search("灯塔");
    }
    EXPECT_EQ(page->body(), Body::Results) << c.name;
    EXPECT_EQ(p.titles(), QStringList({"记事（1）", "2024年5月8日"})) << c.name;
  }
}

// Every way of activating a row must send a journal hit and a page hit to their screens and must
// leave a task row where it is.
TEST(SearchPage, AHitOpensByClickKeyAndPressTasksStay) {
  SearchPlanner p;
  p.entry(QDate(2024, 5, 2), "灯塔");
  p.task("修灯塔", kToday, QDateTime(kToday, QTime(8, 0)));
  const qint64 pageId = p.page(QDate(2024, 5, 1), "灯塔图纸", "");
  SearchPage* page = p.open();
  p.search("灯塔");
  ASSERT_EQ(page->body(), Body::Results);
  // Six rows: three headings, each with one hit.
  ASSERT_EQ(p.model()->rowCount(), 6);
  SearchResultsView* view = page->results();

  using Activate = std::function<void(int row)>;
  const std::vector<std::pair<const char*, Activate>> ways = {
      {"click",
       [&](int row) {
         // Clicks the centre of the row's rectangle, which is given in viewport coordinates.
         QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(p.model()->index(row)).center());
       }},
      {"Enter",
       [&](int row) {
         view->setCurrentIndex(p.model()->index(row));
         QTest::keyClick(view, Qt::Key_Return);
       }},
      {"Space",
       [&](int row) {
         view->setCurrentIndex(p.model()->index(row));
         QTest::keyClick(view, Qt::Key_Space);
       }},
      {"Press",
       [&](int row) {
         QAccessibleInterface* item = QAccessible::queryAccessibleInterface(view)->child(row);
         // Rows without an action interface are left alone; settling lets any navigation queued by
         // the press run before the location is read.
         if (item->actionInterface()) item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         EXPECT_TRUE(testing_support::settle());
       }},
  };
  struct Target {
    int row;
    QString location;
  };
  const std::vector<Target> targets = {
      {1, "/journal/2024-05-02"}, {3, "/daily"}, {5, QStringLiteral("/appendix/%1").arg(pageId)}};
  for (const auto& [way, activate] : ways) {
    for (const Target& t : targets) {
      // Each activation starts from the same place: the pop below undoes any navigation, and a
      // task row pushes nothing, so canPop is false and nothing is popped.
      ASSERT_EQ(p.router->currentLocation(), "/daily");
      activate(t.row);
      EXPECT_EQ(p.router->currentLocation(), t.location) << way << " on row " << t.row;
      if (p.router->canPop()) p.router->pop();
    }
  }
  // The page keeps its hits for the way back.
  EXPECT_EQ(page->body(), Body::Results);
  EXPECT_EQ(page->query(), "灯塔");
}
