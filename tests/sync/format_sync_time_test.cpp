/*
 * Pins a fake clock to one fixed instant and checks the label formatSyncTime gives for each case.
 * The cases are no time at all, times less than a minute either side of now, minutes ago, earlier
 * today, and earlier days.
 */
#include <gtest/gtest.h>

#include "kit/core/clock.h"
#include "services/sync/format_sync_time.h"

TEST(FormatSyncTime, TextByDistanceFromNow) {
  const QDateTime now(QDate(2024, 5, 20), QTime(11, 30));
  // The clock is set from the same `now` the cases are built from, so each addSecs offset is
  // measured against exactly this instant.
  kit::ScopedFakeClock clock(now.toMSecsSinceEpoch());
  struct Case {
    std::optional<QDateTime> time;
    QString text;
  };
  // The case 90 seconds ahead reads as just now. The midnight case and the previous-day 23:59 case
  // mark where the today form gives way to the month-day form.
  const Case cases[] = {
      {std::nullopt, QStringLiteral("尚未同步")},
      {now.addSecs(-59), QStringLiteral("刚刚")},
      {now.addSecs(90), QStringLiteral("刚刚")},  // a clock ahead of ours
      {now.addSecs(-61), QStringLiteral("1 分钟前")},
      {now.addSecs(-59 * 60), QStringLiteral("59 分钟前")},
      {QDateTime(QDate(2024, 5, 20), QTime(9, 5)), QStringLiteral("今天 09:05")},
      {QDateTime(QDate(2024, 5, 20), QTime(0, 0)), QStringLiteral("今天 00:00")},
      {QDateTime(QDate(2024, 3, 3), QTime(8, 7)), QStringLiteral("3月3日 08:07")},
      {QDateTime(QDate(2024, 5, 19), QTime(23, 59)), QStringLiteral("5月19日 23:59")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(formatSyncTime(c.time), c.text);
  }
}
