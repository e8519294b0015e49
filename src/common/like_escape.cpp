/*
 * Puts a backslash before each backslash, percent sign and underscore so user text matches
 * literally in a LIKE pattern.
 */
#include "common/like_escape.h"

namespace like_escape {

QString escapeLike(const QString& text) {
  QString out;
  // Room for about one escape per four characters.
  out.reserve(text.size() + text.size() / 4);
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

}  // namespace like_escape
