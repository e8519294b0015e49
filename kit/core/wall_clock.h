#pragma once
// Times of day as a zone's clocks show them, for anything that fires at a
// reading of the wall clock (a reminder at 07:30) rather than after a span.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <optional>

namespace kit {

// The moment `date` shows `time` on the zone's clocks, or nothing when the
// clocks skip it. When the clocks go back the same reading happens twice;
// this is the first.
std::optional<QDateTime> wallClockMoment(QDate date, QTime time, const QTimeZone& zone);

// The first minute at or after `time` on `date` that the zone's clocks show,
// or nothing when the rest of that day is skipped (or `time` is no time).
std::optional<QDateTime> firstShownMinute(QDate date, QTime time, const QTimeZone& zone);

}  // namespace kit
