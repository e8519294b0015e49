// The Markdown preview: what it renders (and refuses to), the ink styles on
// the rendered text, and where each kind of link goes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "common/theme/theme.h"
#include "common/widgets/markdown_preview.h"
#include "engine/channel.h"
#include "kit/core/result.h"
#include "support/wait.h"

namespace {

using testing_support::waitUntil;

QTextBrowser* viewOf(MarkdownPreview& preview) { return preview.findChild<QTextBrowser*>(); }

// The format of the first character of `text` in the rendered document.
QTextCharFormat formatAt(MarkdownPreview& preview, const QString& text) {
  // The view's document is searched directly, so this works without the preview being shown; find
  // returns a null cursor when `text` is absent, and the failure is recorded while a default
  // format is returned so the following expectations fail instead of crashing.
  QTextDocument* doc = viewOf(preview)->document();
  const QTextCursor found = doc->find(text);
  if (found.isNull()) {
    ADD_FAILURE() << "not rendered: " << text.toStdString();
    return {};
  }
  QTextCursor at(doc);
  // A cursor's charFormat is the format of the character just before its position, so placing it
  // one past the match start yields the format of the match's first character rather than whatever
  // precedes it.
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

// A point on the first character of `text` in the view.
QPoint pointOn(QTextBrowser* view, const QString& text) {
  const QTextCursor found = view->document()->find(text);
  if (found.isNull()) {
    ADD_FAILURE() << "not rendered: " << text.toStdString();
    return {};
  }
  QTextCursor second(view->document());
  // The same one-past-the-start trick: cursorRect here is the caret between the first and second
  // characters of the match.
  second.setPosition(found.selectionStart() + 1);
  const QRect caret = view->cursorRect(second);
  // Stepping 4 pixels left of that caret lands inside the first glyph, at the line's vertical
  // centre; for a caret at x 120 the point is x 116, which anchorAt and clicks then hit.
  return {caret.left() - 4, caret.center().y()};
}

double pixelsOf(const QTextCharFormat& f) {
  const QFont font = f.font();
  // pixelSize is positive only for fonts sized in pixels; point sizes are converted at 96 DPI, so
  // 11.25 pt becomes 11.25 × 96 / 72 = 15 px, letting cases compare one unit either way.
  return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

// Lets everything queued so far run: a link opens on the turn after its tap.
void drain() {
  bool reached = false;
  // A zero-delay timer queues behind everything already posted, so once it has fired, every
  // earlier event, including a link's deferred open, has run.
  QTimer::singleShot(0, [&] { reached = true; });
  // A fatal assertion here leaves only drain, not the calling test; the caller still reports the
  // failure.
  ASSERT_TRUE(waitUntil([&] { return reached; }));
}

class MarkdownPreviewTest : public ::testing::Test {
 protected:
  // The ink theme is applied before anything is rendered so the colour and font checks see the
  // themed formats.
  void SetUp() override {
    theme::applyInkTheme(*qApp);
    // Blank Markdown renders this empty text, which the first test compares against.
    preview.setEmptyText(QStringLiteral("写下这周要做的事…"));
    // A fixed size keeps layout, and so the points pointOn computes, the same from run to run.
    preview.resize(460, 700);
  }

  void show() {
    // Only tests that click, type or grab need the widget shown; settle must report success for
    // the geometry to be trusted.
    preview.show();
    EXPECT_TRUE(testing_support::settle());
  }

  MarkdownPreview preview;
};

TEST_F(MarkdownPreviewTest, BlankTextShowsTheEmptyTextInFadedInk) {
  const QString blanks[] = {QString(), QStringLiteral("   "), QStringLiteral("\n\t\n"), QStringLiteral("\u3000 \n")};
  for (const QString& blank : blanks) {
    // Real content goes in first each time, so every blank case proves the old content is replaced
    // and not just that nothing was ever rendered.
    preview.setMarkdown(QStringLiteral("# 旧的内容"));
    preview.setMarkdown(blank);
    // The message streams the offending blank, since the four cases differ only in invisible
    // characters, the last being an ideographic space.
    EXPECT_EQ(viewOf(preview)->document()->toPlainText(), QStringLiteral("写下这周要做的事…")) << blank.toStdString();
    EXPECT_EQ(formatAt(preview, QStringLiteral("写下")).foreground().color(), theme::kFadedInk);
    EXPECT_NEAR(pixelsOf(formatAt(preview, QStringLiteral("写下"))), 15, 0.01);
  }
  // The empty text follows a later change while the text is blank.
  preview.setEmptyText(QStringLiteral("回顾这一周：做成了什么、有什么发现…"));
  // Changing the empty text alone re-renders while the Markdown is blank; no second setMarkdown is
  // needed.
  EXPECT_EQ(viewOf(preview)->document()->toPlainText(), QStringLiteral("回顾这一周：做成了什么、有什么发现…"));
  preview.setMarkdown(QStringLiteral("  有字  "));
  // Surrounding spaces do not survive into the rendered plain text.
  EXPECT_EQ(viewOf(preview)->document()->toPlainText(), QStringLiteral("有字"));
}

TEST_F(MarkdownPreviewTest, RawHtmlStaysTextAndASoftBreakIsASpace) {
  preview.setMarkdown(QStringLiteral("<b>粗</b> 和 <img src=\"/etc/hosts\"> 和 <span style=\"color:red\">红</span>\n"
                                     "第二行\n\n另一段"));
  QTextDocument* doc = viewOf(preview)->document();
  // Tags come back as literal text, the single newline inside the paragraph becomes a space, and
  // the blank line starts a new block, which toPlainText joins with one newline.
  EXPECT_EQ(doc->toPlainText(), QStringLiteral("<b>粗</b> 和 <img src=\"/etc/hosts\"> 和 <span style=\"color:red\">红</span> "
                                               "第二行\n另一段"));
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      // No fragment anywhere is an image, so the img tag loaded nothing; the weight check shows
      // the b tag made nothing bold.
      EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
      EXPECT_EQ(it.fragment().charFormat().fontWeight(), QFont::Normal) << it.fragment().text().toStdString();
    }
  }
}

TEST_F(MarkdownPreviewTest, ElementsTakeTheInkStyles) {
  preview.setMarkdown(QStringLiteral("# 大标题\n\n###### 小标题\n\n正文 **粗体** *斜体* ~~划掉~~ `代码` [链接](https://example.com)\n\n"
                                     "> 引用的话\n\n| 表头 |\n| --- |\n| 表身 |\n"));
  // One row per rendered element: `serif` says whether the serif CJK family must be among the
  // fonts, `px` is the size after pixelsOf, and `also` checks whatever is particular to that
  // element.
  struct Case {
    const char* text;
    bool serif;
    double px;
    QColor color;
    std::function<bool(const QTextCharFormat&)> also;
  };
  // Accepts every format, for elements with nothing beyond family, size and colour to check.
  const auto any = [](const QTextCharFormat&) { return true; };
  const Case cases[] = {
      {"大标题", true, 24, theme::kInk, any},
      {"小标题", true, 14, theme::kInk, any},
      {"正文", false, 15, theme::kInk, any},
      {"粗体", false, 15, theme::kInk, [](const QTextCharFormat& f) { return f.fontWeight() == 700; }},
      {"斜体", false, 15, theme::kInk, [](const QTextCharFormat& f) { return f.fontItalic(); }},
      {"划掉", false, 15, theme::kFadedInk, [](const QTextCharFormat& f) { return f.fontStrikeOut(); }},
      {"代码", false, 13.5, theme::kInk,
       [](const QTextCharFormat& f) {
         // Inline code must sit on the raised-paper background and name Menlo among its families;
         // an exact colour match is required.
         return f.background().color() == theme::kRaisedPaper && f.fontFamilies().toStringList().contains(QStringLiteral("Menlo"));
       }},
      {"链接", false, 15, theme::kSealRed,
       [](const QTextCharFormat& f) { return f.fontUnderline() && f.underlineColor() == theme::kSealRed; }},
      {"引用的话", false, 14.5, theme::kFadedInk, any},
      {"表身", false, 13.5, theme::kInk, any},
  };
  for (const Case& c : cases) {
    const QTextCharFormat f = formatAt(preview, QString::fromUtf8(c.text));
    // The serif family is expected on headings only; every other element must not list it.
    EXPECT_EQ(f.fontFamilies().toStringList().contains(QStringLiteral("Noto Serif CJK SC")), c.serif) << c.text;
    EXPECT_NEAR(pixelsOf(f), c.px, 0.01) << c.text;
    EXPECT_EQ(f.foreground().color(), c.color) << c.text;
    EXPECT_TRUE(c.also(f)) << c.text;
  }
  // Paragraph lines are 1.8 times the text size.
  const QTextBlock paragraph = viewOf(preview)->document()->find(QStringLiteral("正文")).block();
  // Paragraph line height is fixed, not proportional: 1.8 × 15 px gives the 27 checked below.
  EXPECT_EQ(paragraph.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
  EXPECT_NEAR(paragraph.blockFormat().lineHeight(), 27, 0.01);
}

TEST_F(MarkdownPreviewTest, LinksGoToTheAppendixCallbackOrTheOpenerOrNowhere) {
  QStringList appendixUuids;
  QStringList opened;
  // The shared channel stands for the platform opener; this handler records each requested url and
  // answers at once with true.
  auto& opener = engine::channel(QStringLiteral("url_launcher"));
  opener.setMethodHandler(QStringLiteral("launch"), [&](const QVariant& arguments) {
    opened << arguments.toMap().value(QStringLiteral("url")).toString();
    return kit::readyFuture(QVariant(true));
  });
  // Appendix links go to this callback with the part after the scheme, and never to the opener.
  preview.setOnAppendixLink([&](const QString& uuid) { appendixUuids << uuid; });
  struct Case {
    const char* text;
    const char* target;
    const char* appendix;  // what the callback gets, if anything
    const char* opens;     // what the opener gets, if anything
  };
  // Appendix ids and web or mail targets pass through unchanged, uppercase host and path included;
  // the file, script, relative and space-containing targets reach neither side.
  const Case cases[] = {
      {"附页甲", "appendix://3F2A9C1E-ABCD-4E5F-8A6B-0123456789AB", "3F2A9C1E-ABCD-4E5F-8A6B-0123456789AB", nullptr},
      {"网页乙", "https://Example.com/Path?q=1", nullptr, "https://Example.com/Path?q=1"},
      {"网页丙", "http://example.com", nullptr, "http://example.com"},
      {"邮件丁", "mailto:someone@example.com", nullptr, "mailto:someone@example.com"},
      {"文件戊", "file:///etc/passwd", nullptr, nullptr},
      {"脚本己", "javascript:alert(1)", nullptr, nullptr},
      {"相对庚", "notes/page.md", nullptr, nullptr},
      {"坏的辛", "http://exa mple.com", nullptr, nullptr},
  };
  QString markdown;
  // The angle brackets let the target contain a space, as the last case needs, and the blank line
  // puts each link in its own paragraph.
  for (const Case& c : cases) markdown += QStringLiteral("[%1](<%2>)\n\n").arg(QString::fromUtf8(c.text), QString::fromUtf8(c.target));
  preview.setMarkdown(markdown);
  show();
  QTextBrowser* view = viewOf(preview);

  for (const Case& c : cases) {
    // Both recorders are cleared per case so each expectation sees only the click just made.
    appendixUuids.clear();
    opened.clear();
    const QPoint onLink = pointOn(view, QString::fromUtf8(c.text));
    // The point must resolve to this link's anchor before clicking, so a wrong outcome cannot come
    // from clicking beside the link.
    ASSERT_EQ(view->anchorAt(onLink), QString::fromUtf8(c.target)) << c.text;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLink);
    // The link opens on the turn after the click, so the queue is drained before checking.
    drain();
    EXPECT_EQ(appendixUuids, c.appendix ? QStringList{QString::fromUtf8(c.appendix)} : QStringList{}) << c.text;
    EXPECT_EQ(opened, c.opens ? QStringList{QString::fromUtf8(c.opens)} : QStringList{}) << c.text;
  }

  // An opener that fails, or none at all, is passed over in silence.
  opener.setMethodHandler(QStringLiteral("launch"), [](const QVariant&) {
    // A failed future stands for an opener that cannot open; the clicks below pass only if they
    // return without an exception escaping.
    return kit::failedFuture<QVariant>(engine::PlatformException(QStringLiteral("无法打开")));
  });
  const QPoint web = pointOn(view, QStringLiteral("网页丙"));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, web);
  drain();
  // With no handler registered the click must still go through quietly.
  opener.removeMethodHandler(QStringLiteral("launch"));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, web);
  drain();

  // Without a callback an appendix link does nothing.
  MarkdownPreview plain;
  plain.setMarkdown(QStringLiteral("[附页](appendix://abc)"));
  plain.resize(300, 200);
  plain.show();
  EXPECT_TRUE(testing_support::settle());
  QTextBrowser* plainView = viewOf(plain);
  QTest::mouseClick(plainView->viewport(), Qt::LeftButton, {}, pointOn(plainView, QStringLiteral("附页")));
  drain();
  EXPECT_TRUE(appendixUuids.isEmpty());
}

TEST_F(MarkdownPreviewTest, TabReachesEachLinkAndEnterFollowsIt) {
  QStringList appendixUuids;
  preview.setOnAppendixLink([&](const QString& uuid) { appendixUuids << uuid; });
  preview.setMarkdown(QStringLiteral("开头 [第一页](appendix://First-UUID) 中间 [第二页](appendix://Second-UUID) 结尾"));
  show();
  QTextBrowser* view = viewOf(preview);
  // Key events reach the view only once its window is active and it holds focus, so both are
  // asserted before any key is sent.
  preview.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
  view->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(view->hasFocus());

  // The first Tab lands on the first link, the second on the second; Return follows the link in
  // focus.
  QTest::keyClick(view, Qt::Key_Tab);
  QTest::keyClick(view, Qt::Key_Tab);
  QTest::keyClick(view, Qt::Key_Return);
  drain();
  EXPECT_EQ(appendixUuids, QStringList{QStringLiteral("Second-UUID")});
  // Shift+Tab steps back to the first link, and the keypad Enter key follows it just as Return
  // does.
  QTest::keyClick(view, Qt::Key_Tab, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Enter);
  drain();
  EXPECT_EQ(appendixUuids, (QStringList{QStringLiteral("Second-UUID"), QStringLiteral("First-UUID")}));
}

TEST_F(MarkdownPreviewTest, TextCannotBeSelectedAndTheViewHasAName) {
  preview.setMarkdown(QStringLiteral("一段可以读、但不能选中的文字。"));
  show();
  QTextBrowser* view = viewOf(preview);
  const QPoint from = pointOn(view, QStringLiteral("一段"));
  const QPoint to = pointOn(view, QStringLiteral("文字"));
  // A press, drag and release across the whole sentence must leave no selection on the view's
  // cursor.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view->viewport(), to);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
  EXPECT_FALSE(view->textCursor().hasSelection());

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(accessible, nullptr);
  // Screen readers get this fixed name, not the rendered text.
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("正文预览"));
}

}  // namespace
