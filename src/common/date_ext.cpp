#include "common/date_ext.h"

#include <array>
#include <stdexcept>

namespace {

// Qt numbers years with no year 0 (1 BC is -1); keys use the astronomical
// numbering (1 BC is 0) so a key is plain arithmetic on the year.
qint64 astronomicalYear(QDate day) {
  const int year = day.year();
  return year < 0 ? year + 1 : year;
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date in astronomical years,
// month 1..12 (the usual era-based civil-calendar computation).
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day) {
  year -= month <= 2 ? 1 : 0;
  const qint64 era = floorDiv(year, 400);
  const qint64 yearOfEra = year - era * 400;
  const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The widest span a date-time is guaranteed to hold, in days either side of
// the epoch; parsed keys beyond it are treated as not a date.
constexpr qint64 kMaxDaysFromEpoch = 100'000'000;
constexpr qint64 kEpochJulianDay = 2440588;
// Parts this large cannot land inside that span (with day parts capped at
// 4 * kMaxDaysFromEpoch, about 1.1 million years); refusing them up front keeps
// the arithmetic far from overflow.
constexpr qint64 kYearBound = 2'000'000;

}  // namespace

namespace OrvantaDateExt {

QDate dateOnly(QDate day) { return day; }
QDateTime dateOnly(const QDateTime& moment) { return moment.date().startOfDay(); }

QDate weekStart(QDate day) {
  if (!day.isValid()) return day;
  return day.addDays(-(day.dayOfWeek() - 1));
}
QDateTime weekStart(const QDateTime& moment) { return weekStart(moment.date()).startOfDay(); }

QString monthKey(QDate day) {
  if (!day.isValid()) return {};
  return QString::number(astronomicalYear(day)) + QLatin1Char('-') + twoDigits(day.month());
}
QString monthKey(const QDateTime& moment) { return monthKey(moment.date()); }

QString dayKey(QDate day) {
  if (!day.isValid()) return {};
  return monthKey(day) + QLatin1Char('-') + twoDigits(day.day());
}
QString dayKey(const QDateTime& moment) { return dayKey(moment.date()); }

bool isSameDay(QDate a, QDate b) { return a == b; }
bool isSameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

bool isSameWeek(QDate a, QDate b) { return weekStart(a) == weekStart(b); }
bool isSameWeek(const QDateTime& a, const QDateTime& b) { return isSameWeek(a.date(), b.date()); }

QString weekdayLabel(QDate day) {
  static const std::array<QString, 7> names = {
      QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
      QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
  if (!day.isValid()) return {};
  return QStringLiteral("周") + names[day.dayOfWeek() - 1];
}
QString weekdayLabel(const QDateTime& moment) { return weekdayLabel(moment.date()); }

}  // namespace OrvantaDateExt

namespace date_ext {

std::optional<QDate> tryParseDayKey(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() != 3) return std::nullopt;
  std::array<qint64, 3> numbers{};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    numbers[i] = parts[i].toLongLong(&ok, 10);  // fails on overflow as well as on non-digits
    if (!ok) return std::nullopt;
  }
  const auto [year, month, day] = numbers;
  // Bounding year and day first keeps every sum below from overflowing.
  if (year > kYearBound || year < -kYearBound) return std::nullopt;
  if (day > 4 * kMaxDaysFromEpoch || day < -4 * kMaxDaysFromEpoch) return std::nullopt;
  if (month > 12 * kYearBound || month < -12 * kYearBound) return std::nullopt;
  const qint64 yearCarry = floorDiv(month - 1, 12);
  const qint64 normYear = year + yearCarry;
  const qint64 normMonth = month - 1 - yearCarry * 12 + 1;
  const qint64 days = daysFromCivil(normYear, normMonth, 1) + (day - 1);
  if (days > kMaxDaysFromEpoch || days < -kMaxDaysFromEpoch) return std::nullopt;
  return QDate::fromJulianDay(kEpochJulianDay + days);
}

qint64 toStoredSeconds(QDate day) {
  if (!day.isValid()) throw std::invalid_argument("toStoredSeconds: invalid date");
  return day.startOfDay().toSecsSinceEpoch();
}

QDate fromStoredSeconds(qint64 seconds) {
  // Beyond this the local-time conversion has nothing sound to say.
  constexpr qint64 kMaxSeconds = (kMaxDaysFromEpoch + 1) * 86400;
  if (seconds > kMaxSeconds || seconds < -kMaxSeconds) return QDate();
  const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds);
  return moment.isValid() ? moment.date() : QDate();
}

}  // namespace date_ext
