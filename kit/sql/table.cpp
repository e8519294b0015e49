/*
 * Describes a table's columns and checks a partial write against them before any SQL runs. The
 * name lookup is built once, on first use, and holds pointers into columns_. validateIntegrity
 * first makes a cheap pass that only decides whether the write passes. On a refusal it makes a
 * second pass that builds the message and the list of offending members.
 */
#include "kit/sql/table.h"

#include <QSet>

namespace kit {

TableDescriptor::TableDescriptor(QString sqlName, std::vector<Column> columns, QString primaryKey)
    : sqlName_(std::move(sqlName)), columns_(std::move(columns)), primaryKey_(std::move(primaryKey)) {}

const QHash<QString, const Column*>& TableDescriptor::columnsByName() const {
  // call_once builds the map a single time even when two callers race. The stored pointers stay
  // valid because columns_ is not changed after construction.
  std::call_once(byNameOnce_, [this] {
    for (const Column& c : columns_) byName_.insert(c.sqlName, &c);
  });
  return byName_;
}

const Column* TableDescriptor::columnByName(const QString& sqlName) const {
  return columnsByName().value(sqlName, nullptr);
}

void TableDescriptor::validateIntegrity(const ColumnValues& values, bool isInserting) const {
  // The common case passes; only a refusal pays for building its message.
  const auto& byName = columnsByName();
  bool ok = true;
  for (const ColumnValue& v : values) {
    const Column* column = byName.value(v.column, nullptr);
    // A value given as an expression is exempt from the NULL check, since its result is only known
    // when the SQL runs.
    if (!column || (!v.expression && v.value.isNull() && !column->nullable)) ok = false;
  }
  if (ok && isInserting) {
    for (const Column& column : columns_) {
      if (!column.required) continue;
      bool carried = false;
      // A column carried twice counts once here.
      for (const ColumnValue& v : values) carried = carried || v.column == column.sqlName;
      if (!carried) ok = false;
    }
  }
  if (ok) return;

  QStringList problems;
  QStringList members;
  QSet<QString> carried;
  for (const ColumnValue& v : values) {
    // Unknown names have no member name, so they are reported by the name given, and they come
    // before the column-order problems.
    if (!byName.contains(v.column)) {
      problems << QStringLiteral("%1（不是 %2 的列）").arg(v.column, sqlName_);
      members << v.column;
      continue;
    }
    carried.insert(v.column);
  }
  // Column order, so the message reads the same way as the table.
  for (const Column& column : columns_) {
    if (carried.contains(column.sqlName)) {
      // Every value for the column is checked, so the same NULL column given twice is reported
      // twice.
      for (const ColumnValue& v : values) {
        if (v.column != column.sqlName) continue;
        if (!v.expression && v.value.isNull() && !column.nullable) {
          problems << QStringLiteral("%1（不能为空）").arg(column.memberName);
          members << column.memberName;
        }
      }
    } else if (isInserting && column.required) {
      problems << QStringLiteral("%1（缺失）").arg(column.memberName);
      members << column.memberName;
    }
  }
  throw InvalidDataError(QStringLiteral("数据无效：%1").arg(problems.join(QStringLiteral("，"))), members);
}

}  // namespace kit
