// Renders the journal screens offscreen into the build folder's
// screenshots/journal/ for review: the editor, its preview, the toolbar over
// a selection with the index dialog, the month index with lines, the
// appendix list and an appendix page. Each picture is checked for having
// been drawn at all.
#include <QDir>
#include <gtest/gtest.h>

#include "support/screenshot.h"
#include "journal/journal_planner.h"
#include "support/wait.h"

using namespace journal_test;

namespace {

// Settling first lets pending layout and painting finish before the widget is grabbed.
void save(QWidget* w, const QString& name) {
  EXPECT_TRUE(testing_support::settle());
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

// The day's text ends mid-sentence; the appendix link appended below completes it.
const QString kDay = QStringLiteral(
    "## 与老王的午餐\n"
    "聊了下半年的**合作**方向，他更看重长期的信任。\n\n"
    "- 先做一个小项目试水\n"
    "- 每月复盘一次\n\n"
    "> 慢慢来，比较快。\n\n"
    "详情见 ");

}  // namespace

TEST(JournalScreenshots, EditorPreviewToolbarIndexAndAppendixPages) {
  JournalPlanner p;
  p.window->resize(460, 860);
  // Three appendix pages on different days fill the list; the last one has a title and no content.
  const AppendixPage lunch = await(p.appendix().createPage(kToday, QStringLiteral("午餐谈话纪要")));
  await(p.appendix().updateContent(lunch.id, QStringLiteral("\n一、合作的节奏\n二、试水项目的范围\n三、每月复盘")));
  const AppendixPage book = await(p.appendix().createPage(QDate(2024, 4, 21), QStringLiteral("《原则》读书笔记")));
  await(p.appendix().updateContent(book.id, QStringLiteral("痛苦 + 反思 = 进步")));
  await(p.appendix().createPage(QDate(2023, 12, 31), QStringLiteral("年终回顾")));
  const QString text = kDay + QStringLiteral("[午餐谈话纪要](appendix://") + lunch.uuid + QStringLiteral(")。");
  const qint64 today = await(p.journal().upsertEntry(kToday, text));
  for (const auto& [day, summary] : std::initializer_list<std::pair<QDate, const char*>>{
           {QDate(2024, 5, 2), "确定了今年的三个价值观"},
           {QDate(2024, 5, 6), "第一次晨跑五公里"},
           {kToday, "与老王谈合作，约定每月复盘"},
           {QDate(2024, 5, 19), "读完《原则》，写了一页长长的读书笔记，准备下周和团队分享其中的三条"}}) {
    // Today already has an entry, so its id is reused; the other days get a placeholder text so
    // they can carry index lines.
    const qint64 entry = day == kToday ? today : await(p.journal().upsertEntry(day, QStringLiteral("……")));
    await(p.journal().addToIndex(entry, QString::fromUtf8(summary)));
  }

  JournalEditorPage* editor = p.openJournal();
  ASSERT_NE(editor, nullptr);
  // The typed newline makes the draft dirty, and moving the clock by the autosave delay starts the
  // save that fills the saved label.
  typeAtEnd(editor->editor(), QStringLiteral("\n"));
  p.clock->advance(AutosaveDraft::kDelayMs);
  ASSERT_TRUE(waitUntil([&] { return !editor->savedLabel()->text().isEmpty(); }));
  save(p.window.get(), QStringLiteral("journal_editor"));

  // The window and the editor take focus so the selection is drawn as it is while the user works
  // in the editor.
  editor->activateWindow();
  editor->editor()->setFocus();
  select(editor->editor(), QStringLiteral("他更看重长期的信任"));
  save(p.window.get(), QStringLiteral("journal_toolbar_selection"));
  editor->addToIndex();
  ASSERT_NE(p.dialog<TextAnswerDialog>(), nullptr);
  save(p.window.get(), QStringLiteral("journal_index_dialog"));
  // Rejecting closes the index dialog without adding a line.
  p.dialog()->reject();
  ASSERT_TRUE(p.dialogClosed());

  editor->toggleMode();
  ASSERT_TRUE(waitUntil([&] { return editor->mode() == JournalEditorPage::Mode::Preview; }));
  save(p.window.get(), QStringLiteral("journal_preview"));

  AppendixEditorPage* appendix = p.openAppendix(lunch.id);
  ASSERT_EQ(appendix->mode(), AppendixEditorPage::Mode::Editing);
  save(p.window.get(), QStringLiteral("appendix_editor"));
  // Id 0 is expected to match no page, which puts the editor in its Missing state.
  p.router->push(QStringLiteral("/appendix/0"));
  ASSERT_TRUE(waitUntil([&] { return p.top<AppendixEditorPage>()->mode() == AppendixEditorPage::Mode::Missing; }));
  save(p.window.get(), QStringLiteral("appendix_missing"));

  p.router->go(QStringLiteral("/more/month-index"));
  auto* index = p.top<MonthIndexPage>();
  ASSERT_TRUE(waitUntil([&] { return index->view() == MonthIndexPage::View::List; }));
  save(p.window.get(), QStringLiteral("month_index"));
  // June holds no index lines, so the page turns empty.
  index->shiftMonth(1);
  ASSERT_TRUE(waitUntil([&] { return index->view() == MonthIndexPage::View::Empty; }));
  save(p.window.get(), QStringLiteral("month_index_empty"));

  p.router->go(QStringLiteral("/more/appendix"));
  auto* list = p.top<AppendixListPage>();
  ASSERT_TRUE(waitUntil([&] { return list->view() == AppendixListPage::View::List; }));
  save(p.window.get(), QStringLiteral("appendix_list"));
}
