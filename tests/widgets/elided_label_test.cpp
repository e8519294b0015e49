/*
 * Checks that kit::ElidedLabel wraps text to a width, stops at its maximum line count with a
 * trailing ellipsis only when text is hidden, and reports heights that follow the shown lines and
 * the line height. Most checks call linesForWidth, isElidedAt and heightForWidth directly; the
 * painting test grabs real widgets and scans their pixels for ink. A 13 px font with line height
 * 1.5 gives 19.5 px lines, and the expected heights below are derived from that.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <functional>
#include <QVBoxLayout>

#include "kit/widgets/elided_label.h"
#include "widgets/widget_events.h"

namespace {

// A single character, so chopping one QChar from an elided line removes exactly the ellipsis.
const QString kEllipsis = QString(QChar(0x2026));

// A fixed pixel size keeps widths and line heights in whole, predictable pixels, independent of
// screen DPI.
QFont testFont() {
  QFont f(QStringLiteral("Noto Sans CJK SC"));
  f.setPixelSize(13);
  return f;
}

// Long enough to need at least four lines at 160 px, as asserted below, so any small maxLines
// hides part of it.
QString longChinese() {
  return QStringLiteral("今天要把周计划写完，然后整理书桌，给家里打个电话，再读二十页书，晚上早点睡觉，明天六点起床去跑步。");
}

}  // namespace

TEST(ElidedLabel, CutsTheLastAllowedLineOnlyWhenSomethingIsHidden) {
  kit::ElidedLabel label;
  label.setFont(testFont());
  const int width = 160;
  const QFontMetricsF fm(label.font());

  label.setText(longChinese());
  const QStringList all = label.linesForWidth(width);
  ASSERT_GE(all.size(), 4);
  EXPECT_EQ(all.join(QString()), longChinese());  // unlimited: everything, nothing cut
  EXPECT_FALSE(label.isElidedAt(width));

  struct Case {
    const char* name;
    QString text;
    int maxLines;
    int expectedLines;
    bool elided;
  };
  // "exactly two lines" is built from the first two unlimited lines, so it fills two lines to the
  // last character without hiding anything and must not get an ellipsis. The empty middle
  // paragraph still counts as a line of its own.
  const Case cases[] = {
      {"short", QStringLiteral("写周计划"), 2, 1, false},
      {"long, two lines", longChinese(), 2, 2, true},
      {"long, one line", longChinese(), 1, 1, true},
      {"exactly two lines", all[0] + all[1], 2, 2, false},
      {"hidden paragraph", QStringLiteral("第一行\n第二行\n第三行"), 2, 2, true},
      {"all paragraphs shown", QStringLiteral("第一行\n第二行"), 2, 2, false},
      {"empty middle paragraph", QStringLiteral("上\n\n下"), 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label.setText(c.text);
    label.setMaxLines(c.maxLines);
    const QStringList lines = label.linesForWidth(width);
    ASSERT_EQ(lines.size(), c.expectedLines);
    // The elided flag is checked twice, once from isElidedAt and once from the visible ellipsis,
    // so the two cannot disagree.
    EXPECT_EQ(label.isElidedAt(width), c.elided);
    EXPECT_EQ(lines.last().endsWith(kEllipsis), c.elided);
    // The half pixel allows for fractional glyph advances compared against the integer width.
    for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), width + 0.5) << qPrintable(line);
    // What is shown is the text itself, in order, up to the cut.
    // (wrapped lines join without a break, paragraphs with one)
    QString shown = lines.join(c.text.contains(QLatin1Char('\n')) ? QStringLiteral("\n") : QString());
    // For the hidden paragraph case the joined lines are the first line, a newline, then the
    // second line plus the ellipsis; chopping the ellipsis leaves a prefix of the source text.
    if (c.elided) shown.chop(1);
    EXPECT_TRUE(c.text.startsWith(shown)) << qPrintable(shown);
  }

  label.setText(QStringLiteral("第一行\n第二行\n第三行"));
  label.setMaxLines(2);
  // The ellipsis is appended after the whole second paragraph rather than replacing one of its
  // glyphs.
  EXPECT_EQ(label.linesForWidth(width), (QStringList{QStringLiteral("第一行"), QStringLiteral("第二行") + kEllipsis}));
}

TEST(ElidedLabel, WrapsBetweenWordsAndShowsMarkupAsText) {
  kit::ElidedLabel label;
  label.setFont(testFont());
  label.setText(QStringLiteral("<b>alpha</b> beta gamma delta epsilon"));
  const QFontMetricsF fm(label.font());
  // The width fits the first two words plus 2 px but not " gamma", so the first line must end
  // after "beta". The tags are measured as literal characters, which only works if markup is not
  // rendered.
  const int width = static_cast<int>(fm.horizontalAdvance(QStringLiteral("<b>alpha</b> beta")) + 2);
  const QStringList lines = label.linesForWidth(width);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("<b>alpha</b> beta"));
  // Every space-separated piece of every line must be a whole source word, so no line break falls
  // inside a word.
  const QStringList words = QStringLiteral("<b>alpha</b> beta gamma delta epsilon").split(QLatin1Char(' '));
  for (const QString& line : lines) {
    for (const QString& part : line.split(QLatin1Char(' '))) EXPECT_TRUE(words.contains(part)) << qPrintable(part);
  }
}

TEST(ElidedLabel, HeightFollowsShownLinesAndLineHeight) {
  kit::ElidedLabel label(longChinese());
  label.setFont(testFont());
  label.setLineHeight(1.5);  // 13 px font: 19.5 px lines
  label.setMaxLines(2);
  // Two shown lines at 19.5 px each give exactly 39.
  EXPECT_EQ(label.heightForWidth(160), 39);
  label.setMaxLines(0);
  // With no limit, the height is the rounded-up line count times 19.5; for example, 5 lines give
  // 97.5, which rounds up to 98.
  EXPECT_EQ(label.heightForWidth(160), qCeil(label.linesForWidth(160).size() * 19.5));
  label.setText(QString());
  // One line of 19.5 px, rounded up to 20.
  EXPECT_EQ(label.heightForWidth(160), 20);  // an empty label keeps one line
}

// Heights are remembered per width; each change that moves them must be seen
// at a width that was asked before.
TEST(ElidedLabel, ARememberedHeightFollowsEveryChangeThatMovesIt) {
  struct Case {
    const char* name;
    std::function<void(kit::ElidedLabel&)> change;
  };
  const Case cases[] = {
      {"text", [](kit::ElidedLabel& l) { l.setText(QStringLiteral("写周计划")); }},
      {"max lines", [](kit::ElidedLabel& l) { l.setMaxLines(5); }},
      {"line height", [](kit::ElidedLabel& l) { l.setLineHeight(2.0); }},
      {"margins", [](kit::ElidedLabel& l) { l.setContentsMargins(0, 6, 0, 6); }},
      {"font", [](kit::ElidedLabel& l) {
         QFont big = testFont();
         big.setPixelSize(20);
         l.setFont(big);
       }},
  };
  // Each case first asks at 160 px so a height is remembered at that width, then makes one change.
  // A fresh label with the same settings has never been asked, so its answer is computed from
  // scratch. Equality shows the remembered value was dropped, and the inequality shows the change
  // really moves the height, so the case is not vacuous.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::ElidedLabel label(longChinese());
    label.setFont(testFont());
    label.setMaxLines(3);
    const int before = label.heightForWidth(160);
    // A second ask at the same width must give the same height as the first.
    EXPECT_EQ(label.heightForWidth(160), before);
    c.change(label);
    kit::ElidedLabel fresh(label.text());
    fresh.setFont(label.font());
    fresh.setMaxLines(label.maxLines());
    fresh.setLineHeight(label.lineHeight());
    fresh.setContentsMargins(label.contentsMargins());
    EXPECT_EQ(label.heightForWidth(160), fresh.heightForWidth(160));
    EXPECT_NE(label.heightForWidth(160), before);
  }
}

TEST(ElidedLabel, PaintsNothingBelowTheLastAllowedLine) {
  QWidget page;
  page.setStyleSheet(QStringLiteral("background: #F7F2E7; color: #2B2620;"));
  page.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&page);
  QList<kit::ElidedLabel*> labels;
  for (int lines : {1, 2, 4}) {
    // Two long paragraphs, so even the 4-line label hides text.
    auto* label = new kit::ElidedLabel(longChinese() + QStringLiteral("\n第二段：") + longChinese(), &page);
    label->setFont(testFont());
    label->setLineHeight(1.5);
    label->setMaxLines(lines);
    // At 19.5 px per line, four lines take 78 px, so 110 px leaves empty room below the text for
    // any stray ink to show.
    label->setMinimumHeight(110);  // room the label must leave empty
    layout->addWidget(label);
    labels.append(label);
  }
  page.resize(240, 400);
  page.show();
  widget_events::screenshot(&page, QStringLiteral("elided_label"));

  for (kit::ElidedLabel* label : labels) {
    SCOPED_TRACE(label->maxLines());
    const QImage image = label->grab().toImage();
    // This is where ink must stop: 20, 39 and 78 px for 1, 2 and 4 lines.
    const int textBottom = qCeil(label->maxLines() * 19.5);
    // The bottom-right pixel lies in the empty room, so it gives the background colour.
    const QRgb paper = image.pixel(image.width() - 1, image.height() - 1);
    int inkAbove = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == paper) continue;
        // This assertion stops at the first pixel that differs from the background below the last
        // allowed line.
        ASSERT_LT(y, textBottom) << "ink at " << x << "," << y;
        ++inkAbove;
      }
    }
    // Requiring some ink above that line keeps a blank grab from passing the scan.
    EXPECT_GT(inkAbove, 0);
  }
}

TEST(ElidedLabel, ABiggerFontWrapsAgainAtTheSameWidth) {
  kit::ElidedLabel label(longChinese());
  label.setFont(testFont());
  const auto before = label.linesForWidth(200).size();
  QFont big = testFont();
  big.setPixelSize(26);
  label.setFont(big);
  // At the same 200 px width, doubling the pixel size must give more lines, so lines computed with
  // the old font are not reused.
  EXPECT_GT(label.linesForWidth(200).size(), before);
}

// Its own hint holds the text on one line, also where the last glyph's ink
// reaches past its advance ("k" of "milk"), which line breaking counts.
TEST(ElidedLabel, TheHintWidthHoldsAShortTextOnOneLine) {
  kit::ElidedLabel label;
  for (const int px : {13, 15, 16}) {
    QFont f = testFont();
    f.setPixelSize(px);
    label.setFont(f);
    for (const char* text : {"buy milk", "fix sink", "read book", "write report", "买牛奶", "Wolf"}) {
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(px) + " px");
      label.setText(QString::fromUtf8(text));
      // The hint width is the narrowest width the test offers, so any overhanging last glyph must
      // already be included in it.
      const int width = label.sizeHint().width();
      EXPECT_EQ(label.linesForWidth(width).size(), 1) << "at " << width;
      // At 1000 px none of these texts wrap, so equal heights show the height path also sees only
      // one line at the hint width.
      EXPECT_EQ(label.heightForWidth(width), label.heightForWidth(1000));
    }
  }
}
