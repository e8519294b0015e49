#pragma once
// How days and times sit in the integer columns: whole seconds since the
// epoch, days as the seconds of their local start.
#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <optional>

#include "common/date_ext.h"

namespace stored_time {

// Finding a day's local start consults the time-zone rules; the same few
// days are converted over and over (a day's list, a week), so remember the last.
inline qint64 ofDay(QDate day) {
  thread_local QDate lastDay;
  thread_local qint64 lastSeconds = 0;
  if (day.isValid() && day == lastDay) return lastSeconds;
  lastSeconds = date_ext::toStoredSeconds(day);
  lastDay = day;
  return lastSeconds;
}
inline QDate toDay(qint64 seconds) { return date_ext::fromStoredSeconds(seconds); }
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
