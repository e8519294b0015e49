#pragma once
// One result row, read by column name.
//
// Files upgraded in place have their added columns at the end of each table,
// so the same SELECT * gives different positions on different devices; only
// names are stable. Values are qint64 (INTEGER), double (REAL), QString
// (TEXT), QByteArray (BLOB) or a null QVariant (NULL).
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <memory>
#include <optional>

#include "kit/core/result.h"

namespace kit {

// A failure of the SQL layer: SQLite's own refusal or a file that will not open.
class SqlError : public Failure {
 public:
  SqlError(QString message, int code = 0) : Failure(std::move(message)), code_(code) {}
  int code() const { return code_; }  // SQLite's extended result code, 0 when not from SQLite

 private:
  int code_;
};

class SqlRow {
 public:
  using Index = QHash<QString, int>;

  SqlRow() = default;
  SqlRow(std::shared_ptr<const Index> index, QVector<QVariant> values)
      : index_(std::move(index)), values_(std::move(values)) {}

  bool has(const QString& column) const { return index_ && index_->contains(column); }
  // The column's value; a null QVariant when the column is NULL or not in the row.
  QVariant value(const QString& column) const {
    if (!index_) return {};
    auto it = index_->constFind(column);
    return it == index_->constEnd() ? QVariant() : values_.at(*it);
  }
  bool isNull(const QString& column) const { return value(column).isNull(); }

  // Typed reads that refuse a missing or NULL value with an SqlError naming the column.
  qint64 integer(const QString& column) const;
  double real(const QString& column) const;
  QString text(const QString& column) const;
  std::optional<qint64> optInteger(const QString& column) const;
  std::optional<QString> optText(const QString& column) const;

  int size() const { return values_.size(); }
  QVariant at(int i) const { return values_.at(i); }
  QStringList columnNames() const;
  QVariantMap toMap() const;

 private:
  std::shared_ptr<const Index> index_;
  QVector<QVariant> values_;
};

}  // namespace kit
