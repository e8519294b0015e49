#pragma once
// Small pieces every repository shares.
#include <QList>
#include <QString>
#include <QVariant>

#include "common/like_escape.h"
#include "common/uuid.h"
#include "kit/sql/database.h"
#include "kit/sql/value.h"

namespace repo_support {

// Search text without surrounding white space of any script (the
// ideographic space U+3000 included, which Chinese input produces).
inline QString trimSearch(const QString& text) { return text.trimmed(); }

// "%<text>%" with "%", "_" and "\" made literal for LIKE ... ESCAPE '\'.
inline QString containsPattern(const QString& trimmed) {
  return QLatin1Char('%') + like_escape::escapeLike(trimmed) + QLatin1Char('%');
}

template <class Row>
QList<Row> mapRows(const QList<kit::SqlRow>& rows) {
  QList<Row> out;
  out.reserve(rows.size());
  for (const kit::SqlRow& row : rows) out.append(Row::fromRow(row));
  return out;
}

template <class Row>
std::optional<Row> mapOptional(const std::optional<kit::SqlRow>& row) {
  return row ? std::optional<Row>(Row::fromRow(*row)) : std::nullopt;
}

inline QVariant id(qint64 v) { return QVariant::fromValue<qint64>(v); }

inline kit::Value<qint64> stampNow() { return kit::Value<qint64>(uuid::syncNowMs()); }

}  // namespace repo_support
