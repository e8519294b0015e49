/*
 * Implements SqlRow's typed reads and its column views. Each typed read goes through value(),
 * which returns a null QVariant both for SQL NULL and for a column the row does not have. The
 * strict reads throw SqlError naming the column in either case. The opt reads turn either case
 * into nullopt. columnNames and toMap are rebuilt from the shared name-to-position index.
 */
#include "kit/sql/sql_row.h"

namespace kit {

namespace {
[[noreturn]] void missing(const QString& column) {
  throw SqlError(QStringLiteral("数据库返回的行缺少字段：%1").arg(column));
}
}  // namespace

qint64 SqlRow::integer(const QString& column) const {
  QVariant v = value(column);
  if (v.isNull()) missing(column);
  return v.toLongLong();
}

double SqlRow::real(const QString& column) const {
  QVariant v = value(column);
  if (v.isNull()) missing(column);
  return v.toDouble();
}

QString SqlRow::text(const QString& column) const {
  QVariant v = value(column);
  if (v.isNull()) missing(column);
  return v.toString();
}

std::optional<qint64> SqlRow::optInteger(const QString& column) const {
  QVariant v = value(column);
  if (v.isNull()) return std::nullopt;
  return v.toLongLong();
}

std::optional<QString> SqlRow::optText(const QString& column) const {
  QVariant v = value(column);
  if (v.isNull()) return std::nullopt;
  return v.toString();
}

QStringList SqlRow::columnNames() const {
  // Sized to the value count, with each name written at its index position. A default-constructed
  // row has no values and no index, so it gives an empty list.
  QStringList names(values_.size());
  if (index_)
    for (auto it = index_->constBegin(); it != index_->constEnd(); ++it) names[it.value()] = it.key();
  return names;
}

QVariantMap SqlRow::toMap() const {
  QVariantMap map;
  if (index_)
    for (auto it = index_->constBegin(); it != index_->constEnd(); ++it) map.insert(it.key(), values_.at(it.value()));
  return map;
}

}  // namespace kit
