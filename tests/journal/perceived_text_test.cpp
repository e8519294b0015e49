/*
 * Checks that perceived_text::count and perceived_text::left work on characters as the user sees
 * them rather than on UTF-16 units: a flag, a family emoji joined by zero-width joiners and a
 * letter with a combining mark each count as one, and left(text, n) keeps the first n such
 * characters without splitting any of them.
 */
#include <gtest/gtest.h>

#include "features/journal/perceived_text.h"

TEST(PerceivedText, CountsAndCutsWhatTheUserSeesAsOneCharacter) {
  struct Case {
    const char* name;
    QString text;
    int count;
    int limit;
    QString left;
  };
  const QString flag = QStringLiteral("🇯🇵");
  const QString family = QStringLiteral("👩‍👩‍👧");
  const QString combining = QStringLiteral("a\u0308");
  const Case cases[] = {
      {"plain", QStringLiteral("月索引abc"), 6, 4, QStringLiteral("月索引a")},
      {"two flags side by side", flag + flag, 2, 1, flag},
      {"family", family + QStringLiteral("x"), 2, 1, family},
      {"combining", combining + combining + combining, 3, 2, combining + combining},
      {"shorter than the limit", QStringLiteral("短"), 1, 50, QStringLiteral("短")},
      {"empty", QString(), 0, 3, QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(perceived_text::count(c.text), c.count) << c.name;
    EXPECT_EQ(perceived_text::left(c.text, c.limit), c.left) << c.name;
  }
}
