// The ruled editor: rules that fill the view and scroll with the text, lines
// that sit on them through every kind of edit, plain text in and out, and
// change reports for text changes only.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "common/theme/theme.h"
#include "common/widgets/ruled_paper_editor.h"
#include "support/wait.h"

namespace {

// Passed to every editor as its hint; the last test expects it back as the accessible name.
const QString kHint = QStringLiteral("回顾这一周：做成了什么、有什么发现…");

// Types `text` a key at a time, Chinese included (QTest's key clicks take
// only ASCII).
void type(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    // Each character goes in as a press carrying the text, with key code 0, then a release;
    // sendEvent delivers both synchronously, so the text is in place when type returns.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

class RuledPaperEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theme::applyInkTheme(*qApp);
    editor.resize(320, 240);
    // Counts reports and keeps the text of the last one; OnlyTextChangesAreReported resets both
    // before each step.
    editor.setOnChanged([this](const QString& text) {
      ++changes;
      reported = text;
    });
    editor.show();
    // Shown and settled here, so grabs and layout positions in every test are of a laid-out
    // widget.
    EXPECT_TRUE(testing_support::settle());
  }

  QImage viewImage() {
    // Settling first lets repaints from a scroll or edit reach the grab; only the viewport is
    // grabbed, so its coordinates are text coordinates minus the scroll.
    EXPECT_TRUE(testing_support::settle());
    return editor.viewport()->grab().toImage();
  }

  QString lines(int count) {
    QStringList out;
    // Numbered lines one per block: lines(3) is "第1行\n第2行\n第3行".
    for (int i = 1; i <= count; ++i) out << QStringLiteral("第%1行").arg(i);
    return out.join(QLatin1Char('\n'));
  }

  RuledPaperEditor editor{kHint};
  int changes = 0;
  QString reported;
};

// Rows of the view in the rule-line colour at column x.
QList<int> ruleRows(const QImage& image, int x) {
  QList<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    // Only exact colour matches count, so antialiased glyph edges never pass as rules.
    if (QColor(image.pixel(x, y)) == theme::kRuleLine) rows << y;
  }
  return rows;
}

// Where the rules belong in a view scrolled by `scroll`: 12 + 32k in the
// text's coordinates, k from 1.
QList<int> expectedRows(int height, int scroll) {
  QList<int> rows;
  for (int k = 1;; ++k) {
    // There is no rule at 12 itself; for height 240 and scroll 45 the first k gives -1 and is
    // skipped, then 31, 63, … 223, and k = 9 gives 255 and stops.
    const int y = 12 + 32 * k - scroll;
    if (y >= height) break;
    if (y >= 0) rows << y;
  }
  return rows;
}

TEST_F(RuledPaperEditorTest, RulesFillTheViewAndScrollWithTheText) {
  editor.setText(QStringLiteral("短"));
  QImage image = viewImage();
  // Far enough right to miss the short text, yet still inside the span the rules are drawn over.
  const int x = image.width() - 20;  // right of the text
  EXPECT_EQ(ruleRows(image, x), expectedRows(image.height(), 0));
  // From 16 to the width - 16.
  EXPECT_EQ(QColor(image.pixel(16, 44)), theme::kRuleLine);
  EXPECT_NE(QColor(image.pixel(15, 44)), theme::kRuleLine);
  EXPECT_EQ(QColor(image.pixel(image.width() - 17, 44)), theme::kRuleLine);
  EXPECT_NE(QColor(image.pixel(image.width() - 16, 44)), theme::kRuleLine);

  // Forty lines of 32 px each overflow the 240 px view, so the bar gets a range.
  editor.setText(lines(40));
  QScrollBar* bar = editor.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // A scroll of 10 and 45 are not multiples of 32, so rules must shift by exact pixels, and the
  // maximum checks the bottom end.
  for (int scroll : {10, 45, bar->maximum()}) {
    bar->setValue(scroll);
    image = viewImage();
    EXPECT_EQ(ruleRows(image, image.width() - 20), expectedRows(image.height(), scroll)) << "scrolled by " << scroll;
  }
}

TEST_F(RuledPaperEditorTest, LinesSitOnTheRulesInInkThroughEveryEdit) {
  editor.setText(QStringLiteral("第一行\n第二行"));
  QTextCursor cursor = editor.textCursor();
  cursor.movePosition(QTextCursor::End);
  editor.setTextCursor(cursor);
  QTest::keyClick(&editor, Qt::Key_Return);
  type(&editor, QStringLiteral("typed"));
  auto* mime = new QMimeData;
  mime->setHtml(QStringLiteral("<h1 style=\"color:red\">标题</h1><p><b>粗</b>体</p>"));
  mime->setText(QStringLiteral("标题\n粗体"));
  // The clipboard takes ownership of the mime data; it carries styled HTML and plain text
  // together.
  QApplication::clipboard()->setMimeData(mime);
  // The paste may bring in the red heading and bold; the per-fragment checks below require that
  // neither survives.
  editor.paste();
  cursor.movePosition(QTextCursor::Start);
  editor.setTextCursor(cursor);
  type(&editor, QStringLiteral("前"));
  EXPECT_EQ(editor.text(), QStringLiteral("前第一行\n第二行\ntyped标题\n粗体"));

  // And once more after everything was deleted.
  RuledPaperEditor emptied(kHint);
  emptied.resize(320, 240);
  emptied.show();
  emptied.setText(QStringLiteral("要删掉的"));
  emptied.selectAll();
  QTest::keyClick(&emptied, Qt::Key_Delete);
  type(&emptied, QStringLiteral("重写"));
  EXPECT_EQ(emptied.text(), QStringLiteral("重写"));

  for (RuledPaperEditor* e : {&editor, &emptied}) {
    QTextDocument* doc = e->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // Line n of the text spans 12 + 32n to 12 + 32(n + 1), just above rule n + 1.
    int linesBefore = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      ASSERT_GT(b.layout()->lineCount(), 0) << b.text().toStdString();
      const QRectF box = layout->blockBoundingRect(b);
      // Each block starts below all lines before it, wrapped ones included: after two one-line
      // blocks the third starts at 12 + 64 = 76.
      EXPECT_EQ(box.top(), 12 + 32 * linesBefore) << b.text().toStdString();
      EXPECT_EQ(box.left(), 20);
      // Wrapped lines count too, so a block laid out over two lines pushes the next one down by
      // 64.
      linesBefore += b.layout()->lineCount();
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        // No colour of its own, so it shows in the field's ink.
        EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush)) << it.fragment().text().toStdString();
        EXPECT_EQ(f.font().pixelSize(), 16) << it.fragment().text().toStdString();
        EXPECT_EQ(f.fontWeight(), QFont::Normal) << it.fragment().text().toStdString();
      }
    }
    // Four one-line blocks give 12 + 128 + 32 = 172: the top inset, 32 per line and a 32 px bottom
    // inset.
    EXPECT_EQ(doc->size().height(), 12 + 32 * linesBefore + 32);  // the bottom inset below the last line
  }
  EXPECT_EQ(editor.palette().color(QPalette::Text), theme::kInk);
}

TEST_F(RuledPaperEditorTest, TheCaretIsSealRedAndTwoPixelsWide) {
  editor.setText(QStringLiteral("一行字"));
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  editor.setFocus(Qt::TabFocusReason);
  editor.moveCursor(QTextCursor::End);
  // The caret rectangle is in viewport coordinates, the same as the grabbed image.
  const QRect caret = editor.cursorRect();
  // Grabbed before the loop runs again, so the caret has not blinked yet.
  const QImage image = editor.viewport()->grab().toImage();
  const int y = caret.center().y();
  // Exactly two columns, x and x + 1, are seal red on the caret's middle row; the columns on
  // either side are not.
  EXPECT_EQ(QColor(image.pixel(caret.x(), y)), theme::kSealRed);
  EXPECT_EQ(QColor(image.pixel(caret.x() + 1, y)), theme::kSealRed);
  EXPECT_NE(QColor(image.pixel(caret.x() + 2, y)), theme::kSealRed);
  EXPECT_NE(QColor(image.pixel(caret.x() - 1, y)), theme::kSealRed);

  editor.clearFocus();
  // After losing focus no caret is drawn, even at the spot just checked.
  EXPECT_NE(QColor(viewImage().pixel(caret.x(), y)), theme::kSealRed);
}

TEST_F(RuledPaperEditorTest, TextComesOutAsItWentIn) {
  // Covers empty text, a non-breaking space that must not become a plain space, only newlines, a
  // trailing newline and Markdown or HTML that must stay literal.
  const QString texts[] = {QString(), QStringLiteral("一\n二"), QStringLiteral("不\u00A0断"), QStringLiteral("\n\n"),
                           QStringLiteral("末尾\n"), QStringLiteral("\t缩进 **粗** <b>")};
  for (const QString& text : texts) {
    editor.setText(text);
    EXPECT_EQ(editor.text(), text) << text.toStdString();
  }
}

TEST_F(RuledPaperEditorTest, OnlyTextChangesAreReported) {
  struct Step {
    const char* name;
    std::function<void()> act;
    int changes;
    QString text;
  };
  // Returns a cursor over the whole document without moving the editor's own cursor.
  const auto selectAll = [this] {
    QTextCursor c = editor.textCursor();
    c.select(QTextCursor::Document);
    return c;
  };
  // Each step gives the number of reports it must cause and the text afterwards: setText and
  // format-only edits report nothing, and each typed key reports once.
  const Step steps[] = {
      {"setText", [&] { editor.setText(QStringLiteral("周一计划")); }, 0, QStringLiteral("周一计划")},
      {"move the caret", [&] { editor.moveCursor(QTextCursor::End); }, 0, QStringLiteral("周一计划")},
      {"type one key", [&] { QTest::keyClick(&editor, Qt::Key_X); }, 1, QStringLiteral("周一计划x")},
      {"type two keys", [&] { type(&editor, QStringLiteral("ab")); }, 2, QStringLiteral("周一计划xab")},
      {"new line", [&] { QTest::keyClick(&editor, Qt::Key_Return); }, 1, QStringLiteral("周一计划xab\n")},
      {"backspace", [&] { QTest::keyClick(&editor, Qt::Key_Backspace); }, 1, QStringLiteral("周一计划xab")},
      {"bold on the selection",
       [&] {
         QTextCharFormat bold;
         bold.setFontWeight(QFont::Bold);
         selectAll().mergeCharFormat(bold);
       },
       0, QStringLiteral("周一计划xab")},
      {"centre the paragraph",
       [&] {
         QTextBlockFormat centred;
         centred.setAlignment(Qt::AlignHCenter);
         selectAll().mergeBlockFormat(centred);
       },
       0, QStringLiteral("周一计划xab")},
      {"resize", [&] {
         editor.resize(200, 300);
         EXPECT_TRUE(testing_support::settle());
       },
       0, QStringLiteral("周一计划xab")},
      {"paste", [&] {
         QApplication::clipboard()->setText(QStringLiteral("贴"));
         editor.paste();
       },
       1, QStringLiteral("周一计划xab贴")},
      {"undo", [&] { editor.undo(); }, 1, QStringLiteral("周一计划xab")},
      {"redo", [&] { editor.redo(); }, 1, QStringLiteral("周一计划xab贴")},
      {"paste lines in the middle", [&] {
         QTextCursor c = editor.textCursor();
         c.setPosition(2);
         editor.setTextCursor(c);
         QApplication::clipboard()->setText(QStringLiteral("甲\n乙"));
         editor.paste();
       },
       1, QStringLiteral("周一甲\n乙计划xab贴")},
      {"paste over the same text", [&] {
         QTextCursor c = editor.textCursor();
         c.setPosition(2);
         // Selects the 甲 at position 2 and pastes 甲 over it; the text is unchanged, so no report
         // is expected.
         c.setPosition(3, QTextCursor::KeepAnchor);
         editor.setTextCursor(c);
         QApplication::clipboard()->setText(QStringLiteral("甲"));
         editor.paste();
       },
       0, QStringLiteral("周一甲\n乙计划xab贴")},
      {"replace across the line break", [&] {
         QTextCursor c = editor.textCursor();
         c.setPosition(3);
         // Positions 3 to 5 cover the line break and 乙; replacing them with a non-breaking space
         // and 丙 joins the two lines into one.
         c.setPosition(5, QTextCursor::KeepAnchor);
         editor.setTextCursor(c);
         QApplication::clipboard()->setText(QStringLiteral("\u00A0丙"));
         editor.paste();
       },
       1, QStringLiteral("周一甲\u00A0丙计划xab贴")},
      {"type at the start", [&] {
         editor.moveCursor(QTextCursor::Start);
         type(&editor, QStringLiteral("新"));
       },
       1, QStringLiteral("新周一甲\u00A0丙计划xab贴")},
      {"delete to the end", [&] {
         QTextCursor c = editor.textCursor();
         c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
         // Editing through a copy of the cursor still changes the document; the caret sits after 新
         // here, so everything after it is removed in one report.
         c.removeSelectedText();
       },
       1, QStringLiteral("新")},
      {"setText empty", [&] { editor.setText(QString()); }, 0, QString()},
  };
  for (const Step& step : steps) {
    changes = 0;
    // The placeholder shows when a step that should report did not.
    reported = QStringLiteral("<none>");
    step.act();
    EXPECT_EQ(changes, step.changes) << step.name;
    EXPECT_EQ(editor.text(), step.text) << step.name;
    // The reported text is only checked when a report was expected, as the placeholder would
    // otherwise fail the comparison.
    if (step.changes > 0) {
      EXPECT_EQ(reported, step.text) << step.name;
    }
  }
}

TEST_F(RuledPaperEditorTest, HintShowsOnlyWhileEmptyAndNamesTheField) {
  // The hint runs past the first characters of the first line.
  const auto hintVisible = [this] {
    const QImage image = viewImage();
    // The paper colour is sampled left of the text at x 20, inside the first line's band.
    const QColor paper(image.pixel(5, 28));
    // The scan covers the first line's band from x 60, so the caret or a single typed letter near
    // the left edge cannot count as the hint; any pixel off the paper colour does.
    for (int y = 14; y < 44; ++y) {
      for (int x = 60; x < 250; ++x) {
        if (QColor(image.pixel(x, y)) != paper) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(hintVisible());
  QTest::keyClick(&editor, Qt::Key_A);
  EXPECT_FALSE(hintVisible());
  QTest::keyClick(&editor, Qt::Key_Backspace);
  EXPECT_TRUE(hintVisible());

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&editor);
  ASSERT_NE(accessible, nullptr);
  // The field is announced as editable text whose name is the hint.
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_EQ(accessible->text(QAccessible::Name), kHint);
}

}  // namespace
