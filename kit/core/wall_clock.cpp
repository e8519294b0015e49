#include "kit/core/wall_clock.h"

namespace kit {

std::optional<QDateTime> wallClockMoment(QDate date, QTime time, const QTimeZone& zone) {
  const QDateTime candidate(date, time, zone);
  if (!candidate.isValid()) return std::nullopt;
  const QDateTime local = candidate.toTimeZone(zone);
  if (local.date() != date || local.time() != time) return std::nullopt;
  // A reading shown twice is shown again an hour (or, in a few zones, half an
  // hour) after its first showing.
  for (int back : {3600, 1800}) {
    const QDateTime earlier = candidate.addSecs(-back).toTimeZone(zone);
    if (earlier.date() == date && earlier.time() == time) return earlier;
  }
  return candidate;
}

std::optional<QDateTime> firstShownMinute(QDate date, QTime time, const QTimeZone& zone) {
  if (!time.isValid()) return std::nullopt;
  for (int m = time.hour() * 60 + time.minute(); m < 24 * 60; ++m) {
    if (auto moment = wallClockMoment(date, QTime(m / 60, m % 60), zone)) return moment;
  }
  return std::nullopt;
}

}  // namespace kit
