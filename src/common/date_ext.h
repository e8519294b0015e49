#pragma once
// How the whole system names days, weeks and months.
//
// Calendar days are QDate everywhere; the QDateTime overloads exist for the
// few places that hold a creation or completion time and need its day. A
// QDateTime receiver is read in its own zone (its date()), and every
// date-time result is the local start of that day.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace OrvantaDateExt {

// The local start of the receiver's day. QDate::startOfDay() is used so a
// day whose midnight falls in a daylight-saving gap still gets a valid value
// (the first instant of the day, 01:00 in such a zone).
QDate dateOnly(QDate day);
QDateTime dateOnly(const QDateTime& moment);

// The Monday of the receiver's week (weeks run Monday to Sunday).
QDate weekStart(QDate day);
QDateTime weekStart(const QDateTime& moment);

// "2025-03-12": the year without leading zeros, two-digit month and day.
QString dayKey(QDate day);
QString dayKey(const QDateTime& moment);

// "2025-03".
QString monthKey(QDate day);
QString monthKey(const QDateTime& moment);

bool isSameDay(QDate a, QDate b);
bool isSameDay(const QDateTime& a, const QDateTime& b);

bool isSameWeek(QDate a, QDate b);
bool isSameWeek(const QDateTime& a, const QDateTime& b);

// "周一" .. "周日".
QString weekdayLabel(QDate day);
QString weekdayLabel(const QDateTime& moment);

}  // namespace OrvantaDateExt

namespace date_ext {

// Reads a day key back. The three parts are whole numbers; out-of-range
// month and day roll over like a calendar constructor (2024-02-30 is
// 2024-03-01, 2024-13-01 is 2025-01-01, day 0 is the last of the previous
// month). Anything else, and any date too far out to be a date-time
// (beyond 100,000,000 days from 1970-01-01), gives nothing.
std::optional<QDate> tryParseDayKey(const QString& text);

// The stored form of a calendar day: whole seconds since the epoch of the
// day's local start. Throws std::invalid_argument for an invalid date, so a
// bad value never reaches a column as 0 (1970-01-01).
qint64 toStoredSeconds(QDate day);

// The local calendar day of a stored value; an invalid QDate when the value
// is outside what a date-time can hold.
QDate fromStoredSeconds(qint64 seconds);

}  // namespace date_ext
