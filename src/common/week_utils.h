#pragma once
// Date arithmetic and labels of the weekly screens, the weekly planning flow
// and the month calendar.
//
// Days move by calendar fields, never by 24-hour spans: a week that holds a
// daylight-saving change is 167 or 169 hours long, and a span would land an
// hour off midnight (or on the wrong day). Weeks run Monday to Sunday.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace week_utils {

// The day `days` calendar days away (negative goes back); 31 January + 1 is
// 1 February. The date-time form reads the receiver's own day and answers the
// local start of the day it lands on, so adding 7 to a midnight is again a
// midnight of the same weekday, across a daylight-saving change too.
QDate addDays(QDate day, qint64 days);
QDateTime addDays(const QDateTime& moment, qint64 days);

// The ISO 8601 week number: the week belongs to the year of its Thursday, so
// 29 December 2025 is in week 1 (of 2026) and 31 December 2026 in week 53.
// Every day of one Monday-to-Sunday week gets the same number.
int isoWeekNumber(QDate day);

// "4月26日 – 5月2日": the Monday and the Sunday of the day's week, numbers
// without leading zeros, joined by a space, an en dash (U+2013) and a space.
QString weekRangeLabel(QDate day);

// "09:00" for 540: hours and minutes of a minute of the day, two digits each.
QString minuteLabel(int minuteOfDay);

}  // namespace week_utils
