#pragma once
// How days and times sit in the integer columns: whole seconds since the
// epoch, days as the seconds of their local start.
#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <chrono>
#include <optional>

#include "common/date_ext.h"

namespace stored_time {

namespace detail {
// Local-time conversion asks the C library, which checks the zone file on
// every call; a burst of rows converts the same few days thousands of times.
// The last answer is reused for one second, so a change of the system zone
// is still picked up almost at once.
template <class Key, class Value, class Convert>
Value remembered(const Key& key, Convert convert) {
  thread_local bool filled = false;
  thread_local Key lastKey{};
  thread_local Value lastValue{};
  thread_local std::chrono::steady_clock::time_point until{};
  const auto now = std::chrono::steady_clock::now();
  if (filled && key == lastKey && now < until) return lastValue;
  Value value = convert(key);  // may throw; nothing is remembered then
  filled = true;
  lastKey = key;
  lastValue = value;
  until = now + std::chrono::seconds(1);
  return value;
}
}  // namespace detail

inline qint64 ofDay(QDate day) {
  return detail::remembered<QDate, qint64>(day, [](QDate d) { return date_ext::toStoredSeconds(d); });
}
inline QDate toDay(qint64 seconds) {
  return detail::remembered<qint64, QDate>(seconds, [](qint64 s) { return date_ext::fromStoredSeconds(s); });
}
// The fraction of a second is dropped, as the column holds whole seconds.
inline qint64 ofTime(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000; }
inline QDateTime toTime(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

inline QVariant bindDay(const std::optional<QDate>& day) {
  return day ? QVariant::fromValue<qint64>(ofDay(*day)) : QVariant();
}
inline QVariant bindTime(const std::optional<QDateTime>& t) {
  return t ? QVariant::fromValue<qint64>(ofTime(*t)) : QVariant();
}

}  // namespace stored_time
