// Week dates: calendar arithmetic (run in Berlin, which changes its clocks),
// ISO week numbers across year ends, and the labels the weekly screens show.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "common/week_utils.h"

namespace {

TEST(WeekUtils, AddDaysMovesByCalendarDays) {
  struct Case {
    QDate from;
    int days;
    QDate want;
  };
  const Case cases[] = {
      {{2025, 1, 31}, 1, {2025, 2, 1}},    {{2024, 2, 28}, 1, {2024, 2, 29}},  {{2024, 3, 1}, -1, {2024, 2, 29}},
      {{2025, 12, 29}, 6, {2026, 1, 4}},   {{2026, 1, 5}, -7, {2025, 12, 29}}, {{2025, 3, 24}, 7, {2025, 3, 31}},
      {{2025, 10, 26}, 0, {2025, 10, 26}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(week_utils::addDays(c.from, c.days), c.want) << c.from.toString(Qt::ISODate).toStdString() << " + " << c.days;
  }
}

TEST(WeekUtils, AddingAWeekToAMidnightLandsOnMidnightAcrossClockChanges) {
  // The weeks of 30 March and 26 October 2025 are an hour short and an hour
  // long in Berlin; a week of seconds would land at 01:00 or 23:00.
  struct Case {
    QDateTime from;
    int days;
    QDate want;
  };
  const Case cases[] = {
      {QDate(2025, 3, 24).startOfDay(), 7, {2025, 3, 31}},
      {QDate(2025, 3, 31).startOfDay(), -7, {2025, 3, 24}},
      {QDate(2025, 10, 20).startOfDay(), 7, {2025, 10, 27}},
      {QDateTime(QDate(2025, 3, 30), QTime(15, 30)), 1, {2025, 3, 31}},  // time of day dropped
  };
  ASSERT_NE(QDate(2025, 3, 24).startOfDay().addSecs(7 * 86400).time(), QTime(0, 0)) << "the zone has no clock change";
  for (const Case& c : cases) {
    const QDateTime got = week_utils::addDays(c.from, c.days);
    EXPECT_EQ(got, c.want.startOfDay()) << c.from.toString(Qt::ISODate).toStdString() << " + " << c.days;
    EXPECT_EQ(got.time(), QTime(0, 0));
  }
}

TEST(WeekUtils, IsoWeekNumberTakesTheYearOfTheThursday) {
  struct Case {
    QDate day;
    int week;
  };
  const Case cases[] = {
      {{2025, 12, 29}, 1},  // its Thursday is 1 January 2026
      {{2026, 1, 4}, 1},    {{2026, 12, 31}, 53}, {{2027, 1, 3}, 53},  // a Sunday still in week 53 of 2026
      {{2027, 1, 4}, 1},    {{2021, 1, 3}, 53},   {{2024, 12, 30}, 1}, {{2024, 5, 8}, 19},
      {{2020, 12, 31}, 53}, {{2025, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(week_utils::isoWeekNumber(c.day), c.week) << c.day.toString(Qt::ISODate).toStdString();
  }
}

TEST(WeekUtils, EveryDayOfAWeekHasTheWeeksNumber) {
  // Forty years of Mondays: the six days after each share its number, which
  // is the calendar's own ISO number.
  for (QDate monday(2000, 1, 3); monday.year() < 2040; monday = monday.addDays(7)) {
    const int week = week_utils::isoWeekNumber(monday);
    ASSERT_EQ(week, monday.weekNumber()) << monday.toString(Qt::ISODate).toStdString();
    for (int i = 1; i < 7; ++i) {
      ASSERT_EQ(week_utils::isoWeekNumber(monday.addDays(i)), week) << monday.addDays(i).toString(Qt::ISODate).toStdString();
    }
  }
}

TEST(WeekUtils, WeekRangeLabelNamesMondayAndSunday) {
  struct Case {
    QDate day;
    const char* label;
  };
  const Case cases[] = {
      {{2027, 4, 28}, "4月26日 – 5月2日"},
      {{2025, 3, 16}, "3月10日 – 3月16日"},   // a Sunday belongs to the week before
      {{2025, 1, 1}, "12月30日 – 1月5日"},    // across the year end
      {{2024, 5, 6}, "5月6日 – 5月12日"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(week_utils::weekRangeLabel(c.day), QString::fromUtf8(c.label)) << c.day.toString(Qt::ISODate).toStdString();
  }
  EXPECT_TRUE(week_utils::weekRangeLabel(QDate(2027, 4, 28)).contains(QStringLiteral(" \u2013 ")));
}

TEST(WeekUtils, MinuteLabelWritesTwoDigitHoursAndMinutes) {
  const std::pair<int, const char*> cases[] = {{0, "00:00"}, {540, "09:00"}, {61, "01:01"}, {605, "10:05"}, {1439, "23:59"}};
  for (const auto& [minute, label] : cases) {
    EXPECT_EQ(week_utils::minuteLabel(minute), QString::fromLatin1(label)) << minute;
  }
}

}  // namespace
