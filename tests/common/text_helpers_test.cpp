/*
 * Table-driven checks for four helpers: escaping text for a LIKE pattern, stripping markdown to
 * plain text, generating version-4 UUIDs, and reading the sync clock through a fake clock. Each
 * table row runs under SCOPED_TRACE, so a failed expectation names the input that caused it.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "common/like_escape.h"
#include "common/markdown_utils.h"
#include "common/uuid.h"
#include "kit/core/clock.h"

// Backslashes must be escaped before the wildcards. Otherwise the backslash added in front of %
// would be doubled again: "\%" comes out as three backslashes and a percent sign, where the
// reverse order would give four.
TEST(LikeEscape, EscapesBackslashFirstThenWildcards) {
  struct { QString in, out; } cases[] = {
      {"", ""},
      {"plain 文本", "plain 文本"},
      {"a%_b\\", "a\\%\\_b\\\\"},
      {"\\%", "\\\\\\%"},
      {"100%", "100\\%"},
      {"__init__", "\\_\\_init\\_\\_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.in));
    EXPECT_EQ(like_escape::escapeLike(c.in), c.out);
  }
}

// The rows set the edges of each rule. A heading needs at most six # and a following space, which
// may be any Unicode space, and more than three leading spaces turn it off. List and number
// markers need a following space and keep the indentation before them. "12." is stripped but
// "2024." and non-ASCII digits are not. A fence line is removed only before a plain \n. Single *
// emphasis does not span lines, but ** does. An image with empty alt text vanishes, while a link
// with empty text stays as written.
TEST(MarkdownUtils, StripMarkdown) {
  struct { QString in, out; } cases[] = {
      {"", ""},
      {"# Title", "Title"},
      {"   ### Title", "Title"},
      {"#Title", "#Title"},
      {"####### seven", "####### seven"},
      {"    # four spaces", "    # four spaces"},
      {QString::fromUtf8("#\u3000标题"), QString::fromUtf8("标题")},  // ideographic space
      {QString::fromUtf8("#\u00a0title"), "title"},                  // no-break space
      {"> quoted", "quoted"},
      {">> twice", "> twice"},
      {"> - item", "item"},
      {"> # Title", "# Title"},  // the heading rule ran before the quote was gone
      {"- item", "item"},
      {"  - item", "  item"},
      {"* star\n+ plus", "star\nplus"},
      {"-item", "-item"},
      {"1. one", "one"},
      {"  12. twelve", "  twelve"},
      {"2024. year", "2024. year"},
      {QString::fromUtf8("\u0661. arabic digit"), QString::fromUtf8("\u0661. arabic digit")},
      {"1.one", "1.one"},
      {"text\n```cpp\ncode\n```\nend", "text\n\ncode\n\nend"},
      {"```js\r\nnext", "```js\r\nnext"},  // a carriage return is not matched by the dot
      {QString::fromUtf8("```a\u2028b"), QString::fromUtf8("```a\u2028b")},
      {"see ![chart](a.png) and [site](b)", "see chart and site"},
      {"![](a.png)", ""},
      {"[](x)", "[](x)"},
      {"[页面](appendix://1234)", "页面"},
      {"**bold** and *it* and ~~gone~~ and `code`", "bold and it and gone and code"},
      {"__under__", "under"},
      {"*across\nlines*", "*across\nlines*"},
      {"**a\nb**", "a\nb"},
      {"# **Plan**\n- [link](u) *now*", "Plan\nlink now"},
      {"a\r\nb", "a\r\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.in));
    EXPECT_EQ(markdown_utils::stripMarkdown(c.in), c.out);
  }
}

// Position 19 is the first character of the fourth group (8+1+4+1+4+1). That is the variant
// nibble, and the pattern allows only 8, 9, a or b there. The 4 that starts the third group is the
// version nibble.
TEST(Uuid, VersionFourIdentities) {
  static const QRegularExpression shape(
      QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
  QSet<QString> seen;
  QSet<QChar> variants;
  QSet<QChar> firstDigits;
  for (int i = 0; i < 4000; ++i) {
    const QString id = uuid::generateUuidV4();
    // ASSERT stops the loop at the first malformed id and prints it, instead of reporting the same
    // fault thousands of times.
    ASSERT_TRUE(shape.match(id).hasMatch()) << qPrintable(id);
    seen.insert(id);
    variants.insert(id[19]);
    firstDigits.insert(id[0]);
  }
  // Any duplicate among the 4000 ids would shrink the set below 4000.
  EXPECT_EQ(seen.size(), 4000);
  // The random bits really vary: every variant digit and every leading digit
  // shows up (a given leading digit is missing with probability (15/16)^4000).
  EXPECT_EQ(variants, (QSet<QChar>{'8', '9', 'a', 'b'}));
  // All sixteen lowercase hex digits must turn up as a first character.
  EXPECT_EQ(firstDigits.size(), 16);
}

// syncNowMs is read while a ScopedFakeClock is in scope, so it reports the fake time, not the
// system time.
TEST(Uuid, SyncNowFollowsTheClockSeam) {
  kit::ScopedFakeClock clock(1'741'708'800'123);
  EXPECT_EQ(uuid::syncNowMs(), 1'741'708'800'123);
  // 123 ms plus 877 ms lands exactly on the next whole second, ending in 801'000, so the value is
  // passed through without rounding or truncation.
  clock->advance(877);
  EXPECT_EQ(uuid::syncNowMs(), 1'741'708'801'000);
}
