/*
 * Checks `host::nextOccurrence` against a table of daily and weekly reminders in several zones,
 * including daylight-saving gaps and repeated hours. Starting times are given as local wall-clock
 * text and answers are compared as UTC instants. It also checks that a `ScheduledNotification`
 * survives a JSON round trip and that damaged entries are refused.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "host/plugins/notification_schedule.h"

using host::ScheduledNotification;

namespace {

// Relies on the struct's defaults for the repeat mode and every field not set here.
ScheduledNotification daily(int hour, int minute) {
  ScheduledNotification n;
  n.id = 1;
  n.hour = hour;
  n.minute = minute;
  return n;
}

ScheduledNotification weekly(int weekday, int hour, int minute) {
  auto n = daily(hour, minute);
  n.repeat = ScheduledNotification::Repeat::Weekly;
  n.weekday = weekday;
  return n;
}

struct Case {
  const char* name;
  const char* zone;
  ScheduledNotification notification;
  const char* from;  // local wall-clock time in the zone, with milliseconds
  bool inclusive;
  const char* expectedUtc;  // empty: no occurrence
};

// The text is parsed without a zone and then re-attached to `zone`, so it means wall-clock time
// there, not on the test machine.
QDateTime local(const char* text, const QTimeZone& zone) {
  const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss.zzz");
  return QDateTime(parsed.date(), parsed.time(), zone);
}

class NextOccurrenceTest : public ::testing::TestWithParam<Case> {};

TEST_P(NextOccurrenceTest, IsTheNextLocalWallClockInstance) {
  const Case& c = GetParam();
  const QTimeZone zone(c.zone);
  ASSERT_TRUE(zone.isValid()) << c.zone;
  const QDateTime from = local(c.from, zone);
  ASSERT_TRUE(from.isValid()) << c.from;
  // With `inclusive`, an occurrence exactly at `from` counts. At 07:30:00.000 that gives the same
  // day. At 07:30:20 the minute has begun, so the next day is given.
  const QDateTime next = host::nextOccurrence(c.notification, from, zone, c.inclusive);
  if (QByteArray(c.expectedUtc).isEmpty()) {
    EXPECT_FALSE(next.isValid()) << next.toString(Qt::ISODate).toStdString();
    return;
  }
  const QDateTime expected = QDateTime::fromString(QString::fromLatin1(c.expectedUtc), Qt::ISODate);
  // Compared as UTC instants, so any offset in either value does not matter.
  EXPECT_EQ(next.toUTC(), expected.toUTC())
      << "got " << next.toString(Qt::ISODateWithMs).toStdString() << " in " << c.zone;
}

// Berlin is UTC+2 in summer, so 07:30 is 05:30Z. On the spring-forward night, 02:30 does not exist
// and fires at 03:00 (01:00Z). On the fall-back night, 02:30 fires once at the first pass, 00:30Z.
// Weekdays 0 and 8 and hour 24 yield no occurrence.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextOccurrenceTest,
    ::testing::Values(
        Case{"minute_before", "Europe/Berlin", daily(7, 30), "2024-05-06 07:29:00.000", true, "2024-05-06T05:30:00Z"},
        Case{"exactly_now_counts", "Europe/Berlin", daily(7, 30), "2024-05-06 07:30:00.000", true, "2024-05-06T05:30:00Z"},
        Case{"just_fired_moves_on", "Europe/Berlin", daily(7, 30), "2024-05-06 07:30:00.000", false, "2024-05-07T05:30:00Z"},
        Case{"later_in_same_minute", "Europe/Berlin", daily(7, 30), "2024-05-06 07:30:20.000", true, "2024-05-07T05:30:00Z"},
        Case{"minute_after", "Europe/Berlin", daily(7, 30), "2024-05-06 07:31:00.000", true, "2024-05-07T05:30:00Z"},
        Case{"weekly_coming_wednesday", "Europe/Berlin", weekly(3, 20, 0), "2024-05-06 10:00:00.000", true, "2024-05-08T18:00:00Z"},
        Case{"weekly_passed_today", "Europe/Berlin", weekly(3, 20, 0), "2024-05-08 21:00:00.000", true, "2024-05-15T18:00:00Z"},
        Case{"weekly_sunday_after_spring_forward", "Europe/Berlin", weekly(7, 20, 0), "2024-03-25 09:00:00.000", true, "2024-03-31T18:00:00Z"},
        Case{"daily_across_spring_forward", "Europe/Berlin", daily(7, 30), "2024-03-30 08:00:00.000", true, "2024-03-31T05:30:00Z"},
        Case{"gap_fires_first_valid_minute", "Europe/Berlin", daily(2, 30), "2024-03-30 12:00:00.000", true, "2024-03-31T01:00:00Z"},
        Case{"gap_in_new_york", "America/New_York", daily(2, 15), "2024-03-09 12:00:00.000", true, "2024-03-10T07:00:00Z"},
        Case{"repeated_hour_first_occurrence", "Europe/Berlin", daily(2, 30), "2024-10-26 12:00:00.000", true, "2024-10-27T00:30:00Z"},
        Case{"repeated_hour_counts_once", "Europe/Berlin", daily(2, 30), "2024-10-27 02:30:00.000", false, "2024-10-28T01:30:00Z"},
        Case{"zone_without_daylight_saving", "Asia/Shanghai", daily(7, 30), "2024-03-31 07:29:00.000", true, "2024-03-30T23:30:00Z"},
        Case{"weekday_zero_refused", "Europe/Berlin", weekly(0, 8, 0), "2024-05-06 07:00:00.000", true, ""},
        Case{"weekday_eight_refused", "Europe/Berlin", weekly(8, 8, 0), "2024-05-06 07:00:00.000", true, ""},
        Case{"hour_24_refused", "Europe/Berlin", daily(24, 0), "2024-05-06 07:00:00.000", true, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ScheduledNotificationTest, JsonRoundTripKeepsEveryFieldAndRefusesDamagedEntries) {
  auto n = weekly(5, 21, 45);
  n.id = 2;
  n.title = QStringLiteral("周计划时间");
  n.body = QStringLiteral("回顾这一周");
  n.payload = QStringLiteral("weekly");
  // The round trip must compare equal on every field.
  EXPECT_EQ(ScheduledNotification::fromJson(n.toJson()), n);

  auto noRepeat = n.toJson();
  noRepeat.remove("repeat");
  auto badWeekday = n.toJson();
  badWeekday.insert("weekday", 9);
  auto noHour = n.toJson();
  noHour.remove("hour");
  // A missing repeat, a weekday of 9 or a missing hour each make `fromJson` return no value.
  for (const auto& damaged : {noRepeat, badWeekday, noHour}) EXPECT_FALSE(ScheduledNotification::fromJson(damaged));
}

}  // namespace
