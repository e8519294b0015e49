#include "app/route_params.h"

#include <limits>
#include <optional>

#include "common/date_ext.h"

namespace route_params {

namespace {

// Optional sign and ASCII digits only; a value that does not fit 64 bits is
// not a number here (no row can carry it).
std::optional<qint64> parseInteger(QStringView text) {
  if (text.isEmpty()) return std::nullopt;
  bool negative = false;
  qsizetype i = 0;
  if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
    negative = text[0] == QLatin1Char('-');
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int digit = c.unicode() - '0';
    // Accumulate negatively so the most negative value still fits.
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, digit, &value)) return std::nullopt;
  }
  if (negative) return value;
  if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
  return -value;
}

}  // namespace

QDate journalDate(const QString& param, QDate today) { return date_ext::tryParseDayKey(param).value_or(today); }

QDate weekNoteStart(const QString& param, QDate today) {
  return OrvantaDateExt::weekStart(date_ext::tryParseDayKey(param).value_or(today));
}

bool isReviewKind(const QString& param) { return param == QLatin1String("review"); }

qint64 idParam(const QString& param) { return parseInteger(param).value_or(0); }

}  // namespace route_params
