// Renders the Markdown preview with every element of the ink style, the
// ruled editor with text and with its hint, the weekly page with a full week
// and the week-note editor in both modes, into the build folder's
// screenshots/weekly/ for review.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "support/screenshot.h"
#include "common/theme/theme.h"
#include "common/widgets/markdown_preview.h"
#include "common/widgets/ruled_paper_editor.h"
#include "common/widgets/tap_area.h"
#include "features/weekly/week_note_editor_page.h"
#include <QToolButton>
#include "features/weekly/weekly_page.h"
#include "support/planner_fixture.h"
#include "support/wait.h"

namespace {

void save(QWidget* w, const QString& name) {
  // The directory must be a string literal, as QStringLiteral only accepts literals.
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

// Headings of all six levels, inline styles, a soft break, nested, numbered and task lists, a
// quote, a fenced code block, a rule and a table, so one shot shows every element style.
const char* const kEveryElement =
    "# 一级标题 Heading\n"
    "## 二级标题\n"
    "### 三级标题\n"
    "#### 四级标题\n"
    "##### 五级标题\n"
    "###### 六级标题\n"
    "\n"
    "段落文字，带 **粗体**、*斜体*、~~删除线~~、`行内代码` 与 [链接](https://example.com)。\n"
    "同一段的第二行，软换行显示为空格。\n"
    "\n"
    "- 列表项一\n"
    "- 列表项二\n"
    "  - 嵌套项\n"
    "\n"
    "1. 第一\n"
    "2. 第二\n"
    "\n"
    "- [ ] 未完成的任务\n"
    "- [x] 已完成的任务\n"
    "\n"
    "> 引用的文字，淡墨色，稍小。\n"
    "> 引用的第二行。\n"
    "\n"
    "```\n"
    "代码块 code block\n"
    "  缩进的一行\n"
    "```\n"
    "\n"
    "---\n"
    "\n"
    "| 列一 | 列二 |\n"
    "| --- | --- |\n"
    "| 甲 | 乙 |\n"
    "| 丙 | 丁 |\n";

}  // namespace

TEST(WeeklyScreenshots, PreviewAndRuledEditor) {
  theme::applyInkTheme(*qApp);

  MarkdownPreview preview;
  preview.setEmptyText(QStringLiteral("写下这周要做的事…"));
  preview.setMarkdown(QString::fromUtf8(kEveryElement));
  // Tall enough for every element to fit in a single shot.
  preview.resize(460, 1300);
  preview.show();
  EXPECT_TRUE(testing_support::settle());
  save(&preview, QStringLiteral("markdown_preview_elements"));

  // Whitespace only, so this shot shows the empty text in a smaller window.
  preview.setMarkdown(QStringLiteral("  \n "));
  preview.resize(460, 200);
  EXPECT_TRUE(testing_support::settle());
  save(&preview, QStringLiteral("markdown_preview_empty"));

  RuledPaperEditor editor(QStringLiteral("回顾这一周：做成了什么、有什么发现…"));
  editor.resize(460, 400);
  editor.show();
  EXPECT_TRUE(testing_support::settle());
  // Nothing has been set yet, so this shot shows the hint.
  save(&editor, QStringLiteral("ruled_editor_hint"));

  // The long second line wraps at this width and the blank line leaves an empty ruled line.
  editor.setText(QStringLiteral("周一：整理本周计划。\n周二：和团队对齐目标，写下三件最重要的事。这一行足够长，会在窄的窗口里折到下一行。\n\n周四：复盘。"));
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  // Focus and an active window make the caret show at the end of the text in the shot.
  editor.setFocus(Qt::TabFocusReason);
  editor.moveCursor(QTextCursor::End);
  EXPECT_TRUE(testing_support::settle());
  save(&editor, QStringLiteral("ruled_editor_text"));

  // Reached with Tab, the preview wears a ring; a link reached with Tab, a frame.
  MarkdownPreview links;
  links.setMarkdown(QStringLiteral("正文里有 [一个附页](appendix://A1B2) 和 [一个网页](https://example.com)。"));
  links.resize(460, 160);
  links.show();
  links.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&links));
  auto* view = links.findChild<QTextBrowser*>();
  // Clearing focus first makes the next setFocus a real change carrying the Tab reason that the
  // ring depends on.
  view->clearFocus();
  view->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(testing_support::settle());
  save(&links, QStringLiteral("markdown_preview_keyboard_focus"));
  // One Tab moves focus from the view onto the first link, for the framed-link shot.
  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_TRUE(testing_support::settle());
  save(&links, QStringLiteral("markdown_preview_link_focus"));
}

namespace {

// A week with everything the page shows: notes, appointments, tasks of
// every status, a rock planned on three days, goals under two values and a
// master-list task old enough for the say-no card.
void fillWeek(planner_test::Planner& p) {
  using planner_test::await;
  const QDate monday(2024, 5, 6);
  const QString week = QStringLiteral("2024-05-06");
  // Notes are written through the repository directly; the Monday is also kept as an ISO string
  // key for the week.
  WeekRepo& notes = p.container->read(weekRepoProvider);
  await(notes.upsertPlan(monday, QStringLiteral("## 本周三件事\n- **完成季度报告**\n- 跑步三次\n- 读完《置身事内》")));
  await(notes.upsertNote(monday, QStringLiteral("周一开局顺利，报告写了一半。")));
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 growth = p.addValue(QStringLiteral("成长"), 1);
  const qint64 run = p.addGoal(QStringLiteral("跑完半马"), health);
  const qint64 report = p.addGoal(QStringLiteral("季度述职"), growth);
  QList<qint64> rock;
  // The same task on days 0, 2 and 4 makes the rock; the first two are completed and the third
  // left open.
  for (int d : {0, 2, 4}) rock << p.addTask(QStringLiteral("长跑 5 公里"), monday.addDays(d), TaskPriority::A, 0, week, run);
  await(p.tasks().completeTask(rock[0]));
  await(p.tasks().completeTask(rock[1]));
  // One task in each status: completed, forwarded to the next day, cancelled, and marked undone.
  const qint64 a = p.addTask(QStringLiteral("写季度报告第二部分"), monday, TaskPriority::A, 1, std::nullopt, report);
  await(p.tasks().completeTask(a));
  const qint64 b = p.addTask(QStringLiteral("回复客户邮件"), monday, TaskPriority::B);
  await(p.tasks().forwardTask(b, monday.addDays(1)));
  const qint64 c = p.addTask(QStringLiteral("看电影"), monday.addDays(1), TaskPriority::C);
  await(p.tasks().cancelTask(c));
  const qint64 u = p.addTask(QStringLiteral("整理照片"), monday.addDays(1), TaskPriority::C, 1);
  await(p.tasks().markUndone(u));
  p.addTask(QStringLiteral("准备周会材料"), planner_test::kToday, TaskPriority::B);
  await(p.appointments().addAppointment(planner_test::kToday, 570, 630, QStringLiteral("部门周会"), report, week));
  await(p.appointments().addAppointment(planner_test::kToday, 1140, 1200, QStringLiteral("晚饭 · 老朋友")));
  const qint64 stale = p.addTask(QStringLiteral("学做面包"), std::nullopt);
  // created_at is in seconds, so wallMs / 1000 minus 20 × 86400 backdates the master-list task
  // twenty days.
  p.sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2").arg(p.clock->wallMs() / 1000 - 20 * 86400).arg(stale),
        QStringLiteral("tasks"));
}

void settle() {
  // Live queries land and the day rows' animations, if any, run out.
  planner_test::waitUntil([] { return false; }, 400);
}

}  // namespace

TEST(WeeklyScreenshots, WeeklyPageAndBothEditorModes) {
  planner_test::Options options;
  options.inkTheme = true;
  planner_test::Planner p(options);
  fillWeek(p);
  // The page is deleted explicitly once its shots are taken, before the editor pages are shown in
  // the same window.
  auto* page = new WeeklyPage(*p.ctx);
  p.window->resize(560, 2350);
  p.show(page);
  settle();
  save(p.window.get(), QStringLiteral("weekly_page"));

  // Index 1 is Tuesday and 6 the last row; tapping a header collapses that day before the window
  // is shortened to its top part.
  planner_test::tap(page->dayRows()[1]->header());  // Tuesday collapsed: its count instead of its lines
  planner_test::tap(page->dayRows()[6]->header());
  settle();
  p.window->resize(560, 900);
  settle();
  save(p.window.get(), QStringLiteral("weekly_page_top_collapsed"));
  delete page;

  auto* editor = new WeekNoteEditorPage(*p.ctx, QDate(2024, 5, 6), WeekNoteKind::Plan);
  p.show(editor);
  // Typing before the note has loaded could be overwritten when it arrives, so loading is awaited
  // first.
  ASSERT_TRUE(planner_test::waitUntil([&] { return editor->isLoaded(); }));
  editor->editor()->moveCursor(QTextCursor::End);
  QTest::keyClick(editor->editor(), Qt::Key_Return);
  QTest::keyClicks(editor->editor(), "- ");
  // Advancing the fake clock by the autosave interval triggers the save; the saved label shows
  // once it is done.
  p.clock->advance(WeekNoteEditorPage::kAutosaveMs);
  ASSERT_TRUE(planner_test::waitUntil([&] { return !editor->savedLabel().isEmpty(); }));
  settle();
  save(p.window.get(), QStringLiteral("week_note_editor"));
  // The mode button switches to preview, waited on before the shot.
  planner_test::tap(editor->modeButton());
  ASSERT_TRUE(planner_test::waitUntil([&] { return editor->isPreview(); }));
  settle();
  save(p.window.get(), QStringLiteral("week_note_preview"));
  delete editor;

  // The following week has no review note, so this shot shows the editor's empty state.
  auto* empty = new WeekNoteEditorPage(*p.ctx, QDate(2024, 5, 13), WeekNoteKind::Review);
  p.show(empty);
  ASSERT_TRUE(planner_test::waitUntil([&] { return empty->isLoaded(); }));
  settle();
  save(p.window.get(), QStringLiteral("week_note_editor_empty_review"));
}
