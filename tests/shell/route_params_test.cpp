// Route parameter text to page arguments: nothing here ever fails.
#include "app/route_params.h"

#include <gtest/gtest.h>

namespace {

const QDate kToday(2024, 5, 9);  // a Thursday; its week starts Monday 6 May

TEST(RouteParams, JournalDateParsesDayKeysAndFallsBackToToday) {
  struct Case {
    const char* param;
    QDate expected;
  } cases[] = {
      {"2024-2-5", QDate(2024, 2, 5)},    // single-digit parts accepted
      {"2024-02-05", QDate(2024, 2, 5)},
      {"2024-02-30", QDate(2024, 3, 1)},  // parts past the month roll over
      {"abc", kToday},
      {"", kToday},                       // an absent parameter
      {"2024/02/05", kToday},
      {"2024-02", kToday},
      {"99999999999999999999-1-1", kToday},  // a number no date can hold
  };
  for (const Case& c : cases) EXPECT_EQ(route_params::journalDate(QString::fromLatin1(c.param), kToday), c.expected) << c.param;
}

TEST(RouteParams, WeekNoteStartIsTheMondayOfTheGivenOrCurrentWeek) {
  struct Case {
    const char* param;
    QDate expected;
  } cases[] = {
      {"2024-05-08", QDate(2024, 5, 6)},
      {"2024-05-06", QDate(2024, 5, 6)},   // a Monday is its own week start
      {"2024-05-12", QDate(2024, 5, 6)},   // Sunday closes the week
      {"2025-01-01", QDate(2024, 12, 30)}, // into the previous year
      {"x", QDate(2024, 5, 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(route_params::weekNoteStart(QString::fromLatin1(c.param), kToday), c.expected) << c.param;
  }
}

TEST(RouteParams, OnlyTheExactWordReviewAsksForTheReview) {
  EXPECT_TRUE(route_params::isReviewKind("review"));
  for (const char* other : {"Review", "plan", "", "review ", "REVIEW", "x"}) {
    EXPECT_FALSE(route_params::isReviewKind(QString::fromLatin1(other))) << other;
  }
}

TEST(RouteParams, IdsAreDecimalIntegersElseZero) {
  struct Case {
    const char* param;
    qint64 expected;
  } cases[] = {
      {"42", 42}, {"-3", -3}, {"+7", 7}, {"007", 7},
      {"abc", 0}, {"x1", 0}, {"1x", 0}, {"", 0}, {"0x1A", 0}, {"1.5", 0}, {" 4", 0},
      {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(route_params::idParam(QString::fromLatin1(c.param)), c.expected) << c.param;
}

}  // namespace
