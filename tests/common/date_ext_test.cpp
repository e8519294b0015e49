#include <gtest/gtest.h>

#include <QTimeZone>
#include <limits>

#include "common/date_ext.h"

namespace dx = OrvantaDateExt;

namespace {

struct DayCase {
  QDate day;
  QDate weekStart;
  const char* dayKey;
  const char* monthKey;
  const char* weekday;
};

}  // namespace

TEST(DateExt, KeysWeekStartsAndLabels) {
  const DayCase cases[] = {
      {QDate(2025, 3, 16), QDate(2025, 3, 10), "2025-03-16", "2025-03", "周日"},
      {QDate(2025, 3, 10), QDate(2025, 3, 10), "2025-03-10", "2025-03", "周一"},
      {QDate(2025, 4, 1), QDate(2025, 3, 31), "2025-04-01", "2025-04", "周二"},
      {QDate(2025, 1, 1), QDate(2024, 12, 30), "2025-01-01", "2025-01", "周三"},
      {QDate(2024, 2, 29), QDate(2024, 2, 26), "2024-02-29", "2024-02", "周四"},
      {QDate(2025, 3, 14), QDate(2025, 3, 10), "2025-03-14", "2025-03", "周五"},
      {QDate(2025, 3, 15), QDate(2025, 3, 10), "2025-03-15", "2025-03", "周六"},
      {QDate(987, 6, 5), QDate(987, 6, 5).addDays(1 - QDate(987, 6, 5).dayOfWeek()), "987-06-05", "987-06", nullptr},
      // Weeks that contain a daylight-saving change in New York and in Sao Paulo.
      {QDate(2025, 3, 9), QDate(2025, 3, 3), "2025-03-09", "2025-03", "周日"},
      {QDate(2024, 11, 3), QDate(2024, 10, 28), "2024-11-03", "2024-11", "周日"},
      {QDate(2018, 11, 4), QDate(2018, 10, 29), "2018-11-04", "2018-11", "周日"},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.dayKey);
    EXPECT_EQ(dx::weekStart(c.day), c.weekStart);
    EXPECT_EQ(dx::weekStart(c.day).dayOfWeek(), 1);
    EXPECT_EQ(dx::dayKey(c.day), QString::fromUtf8(c.dayKey));
    EXPECT_EQ(dx::monthKey(c.day), QString::fromUtf8(c.monthKey));
    if (c.weekday) {
      EXPECT_EQ(dx::weekdayLabel(c.day), QString::fromUtf8(c.weekday));
    }

    // The date-time forms answer the same for any time of the day, and their
    // results are the local start of the day, also in a week with a change.
    const QDateTime evening = c.day.startOfDay().addSecs(20 * 3600 + 59 * 60);
    ASSERT_EQ(evening.date(), c.day);
    EXPECT_EQ(dx::weekStart(evening), c.weekStart.startOfDay());
    EXPECT_EQ(dx::dateOnly(evening), c.day.startOfDay());
    EXPECT_EQ(dx::dayKey(evening), QString::fromUtf8(c.dayKey));
    EXPECT_EQ(dx::monthKey(evening), QString::fromUtf8(c.monthKey));
  }
}

TEST(DateExt, DateOnlyIsLocalMidnightOrTheDaysFirstInstant) {
  // Every day of a stretch that holds changes in all three test zones.
  for (QDate d(2018, 1, 1); d <= QDate(2025, 12, 31); d = d.addDays(1)) {
    const QDateTime noon(d, QTime(12, 34, 56, 789));
    const QDateTime start = dx::dateOnly(noon);
    ASSERT_TRUE(start.isValid()) << qPrintable(d.toString(Qt::ISODate));
    ASSERT_EQ(start.date(), d);
    ASSERT_EQ(start.timeSpec(), Qt::LocalTime);
    if (QDateTime(d, QTime(0, 0)).isValid()) {
      ASSERT_EQ(start.time(), QTime(0, 0)) << qPrintable(d.toString(Qt::ISODate));
    } else {
      ASSERT_LT(start.time(), QTime(2, 0));  // midnight fell in a gap
    }
  }
}

TEST(DateExt, SameDayAndSameWeek) {
  const QDateTime lateWed(QDate(2025, 3, 12), QTime(23, 59, 59));
  const QDateTime earlyWed(QDate(2025, 3, 12), QTime(0, 0));
  const QDateTime earlyThu(QDate(2025, 3, 13), QTime(0, 0));
  EXPECT_TRUE(dx::isSameDay(lateWed, earlyWed));
  EXPECT_FALSE(dx::isSameDay(lateWed, earlyThu));
  EXPECT_TRUE(dx::isSameDay(QDate(2025, 3, 12), QDate(2025, 3, 12)));

  struct { QDate a, b; bool same; } weeks[] = {
      {QDate(2025, 3, 16), QDate(2025, 3, 17), false},  // Sunday and the next Monday
      {QDate(2025, 3, 10), QDate(2025, 3, 16), true},   // Monday and its Sunday
      {QDate(2024, 12, 30), QDate(2025, 1, 5), true},   // across a new year
      {QDate(2025, 3, 10), QDate(2024, 3, 11), false},  // same weekday, other year
  };
  for (const auto& w : weeks) {
    SCOPED_TRACE(qPrintable(w.a.toString(Qt::ISODate) + " " + w.b.toString(Qt::ISODate)));
    EXPECT_EQ(dx::isSameWeek(w.a, w.b), w.same);
    EXPECT_EQ(dx::isSameWeek(w.b, w.a), w.same);
    EXPECT_EQ(dx::isSameWeek(QDateTime(w.a, QTime(23, 30)), QDateTime(w.b, QTime(0, 5))), w.same);
  }
}

TEST(DateExt, TryParseDayKey) {
  const QString max = QString::number(std::numeric_limits<qint64>::max());
  const QString min = QString::number(std::numeric_limits<qint64>::min());
  struct { QString text; std::optional<QDate> expected; } cases[] = {
      {"2025-03-12", QDate(2025, 3, 12)},
      {"2025-3-7", QDate(2025, 3, 7)},
      {"987-06-05", QDate(987, 6, 5)},
      // Out-of-range parts roll over like a calendar constructor.
      {"2024-02-30", QDate(2024, 3, 1)},
      {"2023-02-29", QDate(2023, 3, 1)},
      {"2024-13-01", QDate(2025, 1, 1)},
      {"2024-00-10", QDate(2023, 12, 10)},
      {"2024-03-00", QDate(2024, 2, 29)},
      {"2025-01-100", QDate(2025, 4, 10)},
      {"2025-25-01", QDate(2027, 1, 1)},
      // Not a day key.
      {"", std::nullopt},
      {"2025-03", std::nullopt},
      {"2025-03-12-01", std::nullopt},
      {"2025/03/12", std::nullopt},
      {"2025-ab-12", std::nullopt},
      {"2025--12", std::nullopt},
      {"2025-03-1.5", std::nullopt},
      {"2025-03-", std::nullopt},
      // Numbers no date can hold give nothing rather than a wrapped value.
      {"99999999999999999999-01-01", std::nullopt},
      {max + "-01-01", std::nullopt},
      {"2025-" + max + "-01", std::nullopt},
      {"2025-01-" + max, std::nullopt},
      {"2025-01-" + min.mid(1), std::nullopt},
      {"2025-01-99999999999", std::nullopt},
      {"300000-01-01", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.text));
    EXPECT_EQ(date_ext::tryParseDayKey(c.text), c.expected);
  }
}

TEST(DateExt, DayKeyRoundTrips) {
  for (QDate d(1899, 12, 25); d <= QDate(2101, 1, 7); d = d.addDays(1)) {
    ASSERT_EQ(date_ext::tryParseDayKey(dx::dayKey(d)), d) << qPrintable(dx::dayKey(d));
  }
}

TEST(DateExt, StoredSecondsAreTheLocalStartOfTheDay) {
  const QByteArray zone = qgetenv("TZ");
  // Known values per test zone, computed independently of Qt.
  struct { const char* zone; QDate day; qint64 seconds; } anchors[] = {
      {"Asia/Shanghai", QDate(2025, 3, 12), 1741708800},
      {"America/New_York", QDate(2025, 3, 12), 1741752000},
      {"America/New_York", QDate(2025, 1, 15), 1736917200},
      {"America/Sao_Paulo", QDate(2025, 3, 12), 1741748400},
      {"America/Sao_Paulo", QDate(2018, 11, 4), 1541300400},  // starts at 01:00
  };
  int checked = 0;
  for (const auto& a : anchors) {
    if (zone != a.zone) continue;
    SCOPED_TRACE(a.zone);
    EXPECT_EQ(date_ext::toStoredSeconds(a.day), a.seconds);
    EXPECT_EQ(date_ext::fromStoredSeconds(a.seconds), a.day);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "run with TZ set to one of the test zones";

  // Across many years and every change: each day round-trips, and the day's
  // stored value lies inside that day (later seconds still give the same day).
  qint64 previous = std::numeric_limits<qint64>::min();
  for (QDate d(1995, 1, 1); d <= QDate(2035, 12, 31); d = d.addDays(1)) {
    const qint64 s = date_ext::toStoredSeconds(d);
    ASSERT_GT(s, previous) << qPrintable(d.toString(Qt::ISODate));
    ASSERT_EQ(date_ext::fromStoredSeconds(s), d) << qPrintable(d.toString(Qt::ISODate));
    ASSERT_EQ(date_ext::fromStoredSeconds(s - 1), d.addDays(-1)) << qPrintable(d.toString(Qt::ISODate));
    previous = s;
  }
}

TEST(DateExt, StoredSecondsRefuseWhatNoDateHolds) {
  EXPECT_THROW(date_ext::toStoredSeconds(QDate()), std::invalid_argument);
  EXPECT_FALSE(date_ext::fromStoredSeconds(std::numeric_limits<qint64>::max()).isValid());
  EXPECT_FALSE(date_ext::fromStoredSeconds(std::numeric_limits<qint64>::min()).isValid());
  EXPECT_EQ(dx::dayKey(QDate()), QString());
  EXPECT_EQ(dx::weekdayLabel(QDate()), QString());
}
