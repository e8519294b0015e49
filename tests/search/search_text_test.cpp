// Excerpts, marks and the labels of a hit.
#include <gtest/gtest.h>

#include "data/rows.h"
#include "features/journal/search_text.h"

using search_text::Span;

namespace {

// Short alias that keeps the long test strings readable.
QString times(const QString& piece, int n) { return piece.repeated(n); }
// The single ellipsis character that marks each cut in an excerpt.
const QString kDots = QString(search_text::kEllipsis);

}  // namespace

// Lengths are in UTF-16 units: the window starts 20 units before the first match and ends 60 units
// after its end, with an ellipsis on each side that was cut; with no match it is the first 80
// units. In the middle case the match sits at 100, so the excerpt runs from 80 to 161.
TEST(SearchText, ExcerptWindowsAroundTheFirstMatch) {
  const QString grin = QStringLiteral("😀");                      // two units
  const QString family = QStringLiteral("👨\u200d👩\u200d👧");     // one character of eight units
  const QString longE = QStringLiteral("e") + times(QStringLiteral("\u0301"), 25);  // one character of 26 units
  struct Case {
    const char* name;
    QString text;
    QString query;
    QString excerpt;
  };
  // With ten two-unit emoji before a match at 21, a start of 1 falls inside the first emoji and
  // moves to 2, leaving nine. In the last case a start of 5 lies inside the 26-unit character that
  // also holds the match start at 25, so the excerpt begins at 0 with no ellipsis. Matching is
  // case-sensitive, as the whole "Lamp post" excerpt shows.
  const std::vector<Case> cases = {
      {"hit at 20 starts at the beginning", times("a", 20) + "X" + "b", "X", times("a", 20) + "Xb"},
      {"hit at 21 starts at 1 after an ellipsis", times("a", 21) + "X" + "b", "X", kDots + times("a", 20) + "Xb"},
      {"hit in the middle of a long text", times("a", 100) + "X" + times("b", 100), "X",
       kDots + times("a", 20) + "X" + times("b", 60) + kDots},
      {"hit at the end", times("a", 100) + "X", "X", kDots + times("a", 20) + "X"},
      {"the first of several hits", "aXb" + times("c", 70) + "X" + times("d", 10), "X",
       "aXb" + times("c", 59) + kDots},
      {"line feeds become spaces", "one\ntwo\nX", "X", "one two X"},
      {"80 units without the query show whole", times("a", 80), "X", times("a", 80)},
      {"81 units without the query show 80 and an ellipsis", times("a", 81), "X", times("a", 80) + kDots},
      {"another case is no match", "Lamp post", "lamp", "Lamp post"},
      {"Chinese text", times("天", 30) + "灯塔" + times("夜", 70), "灯塔",
       kDots + times("天", 20) + "灯塔" + times("夜", 60) + kDots},
      // A cut inside a character moves inwards to its edge.
      {"emoji cut at the start", times(grin, 10) + "aXb", "X", kDots + times(grin, 9) + "aXb"},
      {"emoji cut at the end", "Xb" + times(grin, 40), "X", "Xb" + times(grin, 29) + kDots},
      {"emoji cut at 80 without the query", times("a", 79) + times(grin, 5), "X", times("a", 79) + kDots},
      {"joined emoji cut at the start", family + times("a", 13) + "X", "X", kDots + times("a", 13) + "X"},
      // ... but never into the match: the character holding its start stays whole.
      {"a cut never enters the match", longE + "Z", QStringLiteral("\u0301Z"), longE + "Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_text::snippet(c.text, c.query), c.excerpt) << c.name;
  }
}

TEST(SearchText, MarksEveryOccurrenceWithoutOverlap) {
  struct Case {
    const char* name;
    QString text;
    QString query;
    QList<Span> spans;
  };
  // Spans tile the text in order, and occurrences are taken left to right without overlap, so
  // "aaa" searched with "aa" marks the first two and leaves the last unmarked; an empty query
  // gives one unmarked span, and an empty text gives none.
  const std::vector<Case> cases = {
      {"twice, apart, the last ending the text", "灯塔下的灯塔", "灯塔", {{0, 2, true}, {2, 2, false}, {4, 2, true}}},
      {"a run of three searched with two", "aaa", "aa", {{0, 2, true}, {2, 1, false}}},
      {"in the middle", "xaay", "aa", {{0, 1, false}, {1, 2, true}, {3, 1, false}}},
      {"another case is not marked", "Lamp", "lamp", {{0, 4, false}}},
      {"no occurrence", "abc", "x", {{0, 3, false}}},
      {"an empty query", "abc", "", {{0, 3, false}}},
      {"an empty text", "", "a", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_text::highlightSpans(c.text, c.query), c.spans) << c.name;
  }
}

TEST(SearchText, TaskStatesDatesAndTheTaskLine) {
  struct Case {
    QString code;
    QString text;
    QString glyph;
  };
  // An unknown code such as "paused" shows as stored with the open glyph, and "undone" shares that
  // glyph too.
  const std::vector<Case> cases = {
      {"open", "待办", "○"},       {"done", "已完成", "✓"},   {"forwarded", "已顺延", "→"},
      {"cancelled", "已取消", "✗"}, {"undone", "未完成", "○"}, {"paused", "paused", "○"},
  };
  for (const Case& c : cases) {
    const auto status = codes::Stored<TaskStatus>::fromText(c.code);
    EXPECT_EQ(search_text::statusText(status), c.text) << c.code.toStdString();
    EXPECT_EQ(search_text::statusGlyph(status), c.glyph) << c.code.toStdString();
  }

  EXPECT_EQ(search_text::dateText(QDate(2024, 5, 8)), "2024年5月8日");
  EXPECT_EQ(search_text::dateText(QDate(2025, 12, 31)), "2025年12月31日");
  // taskLine joins the date (or the unscheduled wording when there is none), the state and the
  // priority letter with middle dots.
  Task task;
  task.status = TaskStatus::Done;
  task.priority = TaskPriority::A;
  task.date = QDate(2024, 5, 8);
  EXPECT_EQ(search_text::taskLine(task), "2024年5月8日 · 已完成 · A 级");
  task.date.reset();
  task.status = TaskStatus::Open;
  task.priority = TaskPriority::C;
  EXPECT_EQ(search_text::taskLine(task), "未排期 · 待办 · C 级");
}
