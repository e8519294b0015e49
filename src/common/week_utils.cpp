/*
 * Date helpers for the weekly screens; each function reads only its arguments. isoWeekNumber moves
 * the day onto its own week's Thursday, which fixes the week's year. For example, a Sunday (day of
 * week 7) goes back 3 days; a Thursday that is day 8 of its year gives (8 - 1) / 7 + 1 = 2.
 */
#include "common/week_utils.h"

#include "common/date_ext.h"

namespace week_utils {

QDate addDays(QDate day, qint64 days) { return day.addDays(days); }

QDateTime addDays(const QDateTime& moment, qint64 days) { return moment.date().addDays(days).startOfDay(); }

int isoWeekNumber(QDate day) {
  const QDate thursday = day.addDays(4 - day.dayOfWeek());
  return (thursday.dayOfYear() - 1) / 7 + 1;
}

QString weekRangeLabel(QDate day) {
  const QDate monday = OrvantaDateExt::weekStart(day);
  const QDate sunday = monday.addDays(6);
  return QStringLiteral("%1月%2日 – %3月%4日").arg(monday.month()).arg(monday.day()).arg(sunday.month()).arg(sunday.day());
}

QString minuteLabel(int minuteOfDay) {
  return QStringLiteral("%1:%2").arg(minuteOfDay / 60, 2, 10, QLatin1Char('0')).arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace week_utils
