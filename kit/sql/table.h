#pragma once
// Static descriptions of tables, and the columns a partial write carries.
//
// A descriptor lists each column's SQL name, the member name the application
// knows it by, its kind, whether it may hold NULL, whether an insert must give
// it, and an optional client-side default. Writes go through a descriptor so
// they are checked before any SQL runs and announce their table.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/core/result.h"

namespace kit {

enum class ColumnKind { Text, Integer, Real, Boolean, DateTime, Blob };

struct Column {
  QString sqlName;
  QString memberName;
  ColumnKind kind = ColumnKind::Integer;
  bool nullable = false;
  bool required = false;  // an insert without it is refused
  // Supplies a value when an insert does not carry the column.
  std::function<QVariant()> clientDefault = {};
};

// A literal SQL expression as a column value (e.g. "sync_deleted + 1"),
// written into the statement text rather than bound. Only code may make one;
// user text is always a bound value.
struct SqlExpression {
  QString sql;
};

struct ColumnValue {
  QString column;                             // SQL name
  QVariant value;                             // bound value; a null QVariant is SQL NULL
  std::optional<SqlExpression> expression{};  // when set, used instead of value
};
using ColumnValues = QList<ColumnValue>;

// A write refused by the integrity check; names the offending columns by member name.
class InvalidDataError : public Failure {
 public:
  InvalidDataError(QString message, QStringList members) : Failure(std::move(message)), members_(std::move(members)) {}
  const QStringList& members() const { return members_; }

 private:
  QStringList members_;
};

class TableDescriptor {
 public:
  TableDescriptor(QString sqlName, std::vector<Column> columns, QString primaryKey = QStringLiteral("id"));

  const QString& sqlName() const { return sqlName_; }
  const QString& aliasedName() const { return sqlName_; }  // tables are never aliased
  const std::vector<Column>& columns() const { return columns_; }
  const Column* columnByName(const QString& sqlName) const;
  const QHash<QString, const Column*>& columnsByName() const;
  QStringList primaryKey() const { return {primaryKey_}; }

  // Throws InvalidDataError when a bare NULL targets a NOT NULL column, or
  // (inserting) a required column is missing, or a name is not a column.
  void validateIntegrity(const ColumnValues& values, bool isInserting) const;

  bool operator==(const TableDescriptor& other) const { return sqlName_ == other.sqlName_; }

 private:
  QString sqlName_;
  std::vector<Column> columns_;
  QString primaryKey_;
  mutable std::once_flag byNameOnce_;
  mutable QHash<QString, const Column*> byName_;
};

}  // namespace kit
