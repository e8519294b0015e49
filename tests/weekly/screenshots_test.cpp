// Renders the Markdown preview with every element of the ink style and the
// ruled editor with text and with its hint, into the build folder's
// screenshots/weekly/ for review.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "common/theme/theme.h"
#include "common/widgets/markdown_preview.h"
#include "common/widgets/ruled_paper_editor.h"

namespace {

void save(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
  const QImage image = w->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/%1.png").arg(name)));
}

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
  preview.resize(460, 1300);
  preview.show();
  QApplication::processEvents();
  save(&preview, QStringLiteral("markdown_preview_elements"));

  preview.setMarkdown(QStringLiteral("  \n "));
  preview.resize(460, 200);
  QApplication::processEvents();
  save(&preview, QStringLiteral("markdown_preview_empty"));

  RuledPaperEditor editor(QStringLiteral("回顾这一周：做成了什么、有什么发现…"));
  editor.resize(460, 400);
  editor.show();
  QApplication::processEvents();
  save(&editor, QStringLiteral("ruled_editor_hint"));

  editor.setText(QStringLiteral("周一：整理本周计划。\n周二：和团队对齐目标，写下三件最重要的事。这一行足够长，会在窄的窗口里折到下一行。\n\n周四：复盘。"));
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  editor.setFocus(Qt::TabFocusReason);
  editor.moveCursor(QTextCursor::End);
  QApplication::processEvents();
  save(&editor, QStringLiteral("ruled_editor_text"));

  // Reached with Tab, the preview wears a ring; a link reached with Tab, a frame.
  MarkdownPreview links;
  links.setMarkdown(QStringLiteral("正文里有 [一个附页](appendix://A1B2) 和 [一个网页](https://example.com)。"));
  links.resize(460, 160);
  links.show();
  links.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&links));
  auto* view = links.findChild<QTextBrowser*>();
  view->clearFocus();
  view->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  save(&links, QStringLiteral("markdown_preview_keyboard_focus"));
  QTest::keyClick(view, Qt::Key_Tab);
  QApplication::processEvents();
  save(&links, QStringLiteral("markdown_preview_link_focus"));
}
