// Appendix pages: the list, the editor's rename, delete and undo, links to a
// deleted page, and the page a route id finds nothing for.
#include <QListView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "journal/journal_planner.h"

using namespace journal_test;
using appendix_list_detail::AppendixListModel;

TEST(AppendixList, RowsShowTheFirstWrittenLineAndTheSourceDayWithItsYear) {
  struct Case {
    const char* content;
    const char* firstLine;
  };
  // The cases cover the following: leading blank lines are skipped and the first written line is
  // trimmed; empty or whitespace-only content gives the placeholder; a Markdown heading line is
  // kept as written.
  const Case cases[] = {
      {"\n  \n  第一句话  \n第二句", "第一句话"},
      {"", "（还没有写下详情）"},
      {" \n\t\n", "（还没有写下详情）"},
      {"# 标题行\n正文", "# 标题行"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppendixListModel::firstLine(QString::fromUtf8(c.content)), QString::fromUtf8(c.firstLine)) << c.content;

  JournalPlanner p;
  // The oldest page is dated in another year, so its source text must carry the year.
  const AppendixPage older = await(p.appendix().createPage(QDate(2023, 12, 31), QStringLiteral("年终回顾")));
  const AppendixPage a = await(p.appendix().createPage(kToday, QStringLiteral("甲")));
  const AppendixPage b = await(p.appendix().createPage(kToday, QStringLiteral("乙")));
  // Two pages of one second: the higher id first.
  p.sql(QStringLiteral("UPDATE appendix_pages SET created_at = 1700000000 WHERE id IN (%1, %2)").arg(a.id).arg(b.id),
        QStringLiteral("appendix_pages"));
  // The oldest page gets the earliest timestamp, which puts it last in a newest-first list.
  p.sql(QStringLiteral("UPDATE appendix_pages SET created_at = 1600000000 WHERE id = %1").arg(older.id),
        QStringLiteral("appendix_pages"));
  p.router->go(QStringLiteral("/more/appendix"));
  auto* page = p.top<AppendixListPage>();
  ASSERT_NE(page, nullptr);
  // Rows load asynchronously, so the row count is polled rather than read once.
  ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 3; }));
  QStringList titles;
  for (int i = 0; i < 3; ++i) titles << page->model()->index(i).data(AppendixListModel::TitleRole).toString();
  EXPECT_EQ(titles, (QStringList{"乙", "甲", "年终回顾"}));
  // The list's source text includes the year, unlike the editor's source link checked further
  // down.
  EXPECT_EQ(page->model()->index(2).data(AppendixListModel::SourceRole).toString(), "来自 2023年12月31日 记事");
  // The accessible text joins the title, the source and the first line with spaces; here the empty
  // content gives the placeholder.
  EXPECT_EQ(page->model()->index(2).data(Qt::AccessibleTextRole).toString(),
            "年终回顾 来自 2023年12月31日 记事 （还没有写下详情）");

  // Live: a rename elsewhere shows at once; Enter on a row opens its page.
  await(p.appendix().rename(a.id, QStringLiteral("甲改")));
  // A rename leaves creation times alone, so the renamed page stays in row 1.
  ASSERT_TRUE(waitUntil([&] { return page->model()->index(1).data(AppendixListModel::TitleRole) == QStringLiteral("甲改"); }));
  page->list()->setFocus();
  page->list()->setCurrentIndex(page->model()->index(1));
  // Enter needs the list focused with a current row; it opens that row's page.
  QTest::keyClick(page->list(), Qt::Key_Return);
  ASSERT_NE(p.top<AppendixEditorPage>(), nullptr);
  EXPECT_EQ(p.top<AppendixEditorPage>()->pageId(), a.id);
}

TEST(AppendixEditor, RenamingTakesATrimmedNewTitleOnly) {
  struct Case {
    const char* name;
    const char* typed;
    const char* expect;
    bool written;
  };
  // The first case is a real change and is stored. The second differs only in spaces, and the
  // third is blank; neither may write, so updatedAt stays the same.
  const Case cases[] = {
      {"new title", "  新标题  ", "新标题", true},
      {"same title with spaces", "  谈话记录 ", "谈话记录", false},
      {"blank", "   ", "谈话记录", false},
  };
  for (const Case& c : cases) {
    JournalPlanner p;
    const AppendixPage created = await(p.appendix().createPage(kToday, QStringLiteral("谈话记录")));
    AppendixEditorPage* page = p.openAppendix(created.id);
    ASSERT_EQ(page->mode(), AppendixEditorPage::Mode::Editing) << c.name;
    EXPECT_EQ(page->shownTitle(), "谈话记录");
    // Moving the clock on makes any write change updatedAt, which is how the cases tell whether a
    // write happened.
    p.clock->advance(1000);  // a write now stamps a new time
    page->rename();
    auto* d = p.dialog<TextAnswerDialog>();
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->title(), "附页标题");
    EXPECT_EQ(d->field()->text(), "谈话记录");
    // The title has four characters, so position 4 is its end.
    EXPECT_EQ(d->field()->cursorPosition(), 4) << "caret at the end";
    p.answer(QString::fromUtf8(c.typed));
    ASSERT_TRUE(waitUntil([&] { return page->shownTitle() == QString::fromUtf8(c.expect); })) << c.name;
    const AppendixPage stored = p.storedPage(created.id);
    EXPECT_EQ(stored.title, QString::fromUtf8(c.expect)) << c.name;
    EXPECT_EQ(stored.updatedAt != created.updatedAt, c.written) << c.name;
  }
}

TEST(AppendixEditor, DeleteStoresTheLastWordsFirstAndUndoBringsThePageBack) {
  JournalPlanner p;
  const AppendixPage created = await(p.appendix().createPage(kToday, QStringLiteral("会谈")));
  JournalEditorPage* journal = p.openJournal();
  AppendixEditorPage* page = p.openAppendix(created.id);
  typeAtEnd(page->editor(), QStringLiteral("最后一句"));  // less than 800 ms ago
  page->remove();
  ASSERT_TRUE(waitUntil([&] { return p.top<JournalEditorPage>() == journal; })) << "the editor closes";
  // Deferred deletes run here, so the closed editor is gone before the store is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  AppendixPage stored = p.storedPage(created.id);
  // The words typed just before deletion were saved even though the 800 ms autosave had not fired.
  EXPECT_EQ(stored.content, "最后一句");
  EXPECT_EQ(stored.syncDeleted, 1);
  EXPECT_EQ(p.snackText(), "附页已删除");
  EXPECT_EQ(p.snackAction(), "撤销");

  // A link to it now says it is gone and stays.
  appendix_editor::openAppendixByUuid(journal, *p.ctx, created.uuid);
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("附页已删除") && p.snackAction().isEmpty(); }));
  EXPECT_EQ(p.top<JournalEditorPage>(), journal);

  // Undo (the action bar came back after the message), then the link opens.
  p.snackBars->hideCurrent();
  // Once the link's message is hidden, the earlier deletion message comes back with its undo
  // action.
  ASSERT_EQ(p.snackAction(), "撤销");
  p.snackBars->triggerAction();
  ASSERT_TRUE(waitUntil([&] { return p.storedPage(created.id).syncDeleted == 0; }));
  EXPECT_EQ(p.top<JournalEditorPage>(), journal) << "undo does not reopen the page";
  appendix_editor::openAppendixByUuid(journal, *p.ctx, created.uuid);
  ASSERT_TRUE(waitUntil([&] {
    auto* reopened = p.top<AppendixEditorPage>();
    return reopened && reopened->mode() == AppendixEditorPage::Mode::Editing;
  }));
  EXPECT_EQ(p.top<AppendixEditorPage>()->editor()->text(), "最后一句");
}

TEST(AppendixEditor, AnIdThatFindsNoLivePageShowsTheDeletedScreen) {
  JournalPlanner p;
  const AppendixPage gone = await(p.appendix().createPage(kToday, QStringLiteral("旧页")));
  await(p.appendix().softDelete(gone.id));
  // Two ids are tried: one that is not a number and one of a soft-deleted page. Both must end in
  // Missing mode.
  for (const QString& location : {QStringLiteral("/appendix/x1"), QStringLiteral("/appendix/%1").arg(gone.id)}) {
    p.router->push(location);
    auto* page = p.top<AppendixEditorPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->mode() == AppendixEditorPage::Mode::Missing; })) << location.toStdString();
    EXPECT_EQ(page->missingLabel()->text(), "附页已删除");
    EXPECT_FALSE(page->modeToggle()->isVisible());
    EXPECT_FALSE(page->menuButton()->isVisible());
    EXPECT_FALSE(page->sourceLink()->isVisible());
    p.router->pop();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Leaving the missing screen must not write the editor's empty text over the deleted page.
  EXPECT_EQ(p.storedPage(gone.id).content, "") << "a missing page saves nothing on leaving";
}

TEST(AppendixEditor, AutosavesThePreviewModeAndTheHeaderLeadsToItsDay) {
  // The stored preference asks for preview mode from the start.
  JournalPlanner p({{QStringLiteral("editorPreviewMode.appendix"), true}});
  const AppendixPage blank = await(p.appendix().createPage(QDate(2024, 3, 7), QStringLiteral("空页")));
  AppendixEditorPage* page = p.openAppendix(blank.id);
  // The preference is ignored while the page is blank.
  EXPECT_EQ(page->mode(), AppendixEditorPage::Mode::Editing) << "a blank page opens in the editor";
  // The editor's source link omits the year.
  EXPECT_EQ(page->sourceLink()->text(), "来自 3月7日 记事");
  typeAtEnd(page->editor(), QStringLiteral("细节"));
  p.clock->advance(AutosaveDraft::kDelayMs);
  ASSERT_TRUE(waitUntil([&] { return p.storedPage(blank.id).content == QStringLiteral("细节"); }));
  // The saved label shows the time of the planner's clock.
  ASSERT_TRUE(waitUntil([&] { return page->savedLabel()->text() == QStringLiteral("已保存 10:00"); }));
  p.router->pop();

  page = p.openAppendix(blank.id);
  // Now that the page has content, the remembered preview mode applies.
  EXPECT_EQ(page->mode(), AppendixEditorPage::Mode::Preview);
  page->sourceLink()->click();
  auto* journal = p.top<JournalEditorPage>();
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(journal->day(), QDate(2024, 3, 7));
}
