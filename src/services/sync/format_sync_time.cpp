/*
 * Turns an optional sync time into short text relative to the injected clock: not yet synced, just
 * now, minutes ago, today with the clock time, or month and day with it.
 */
#include "services/sync/format_sync_time.h"

#include "kit/core/clock.h"

QString formatSyncTime(const std::optional<QDateTime>& time) {
  if (!time || !time->isValid()) return QStringLiteral("尚未同步");
  const QDateTime now = kit::Clock::current().now();
  const qint64 diffMs = time->msecsTo(now);
  if (diffMs < 60'000) return QStringLiteral("刚刚");  // a time ahead of ours counts as now
  // Whole minutes, truncated: a difference of 150000 ms shows 2.
  if (diffMs < 3'600'000) return QString::number(diffMs / 60'000) + QStringLiteral(" 分钟前");
  const QDateTime local = time->toLocalTime();
  const QString clock = local.toString(QStringLiteral("HH:mm"));
  if (local.date() == now.toLocalTime().date()) return QStringLiteral("今天 ") + clock;
  return QStringLiteral("%1月%2日 %3").arg(local.date().month()).arg(local.date().day()).arg(clock);
}
