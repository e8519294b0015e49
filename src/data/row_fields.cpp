/*
 * Gives run-time access to the compile-time field tables: a list of the nine table descriptions
 * built on first use, lookups by table name and by column SQL name, and the CREATE TABLE text of a
 * table.
 */
#include "data/row_fields.h"

namespace fields {

const std::vector<TableInfo>& all() {
  static const std::vector<TableInfo> tables{info<GoverningValue>(), info<Goal>(),       info<Task>(),
                                             info<Appointment>(),    info<JournalEntry>(), info<IndexEntry>(),
                                             info<WeeklyItem>(),     info<WeeklyNote>(),   info<AppendixPage>()};
  return tables;
}

const TableInfo* table(const QString& name) {
  // The returned pointer points into the static list, so it stays valid for the whole run; nullptr
  // means no table has that name.
  for (const TableInfo& t : all())
    if (t.name == name) return &t;
  return nullptr;
}

const ColumnInfo* TableInfo::column(const QString& sql) const {
  for (const ColumnInfo& c : columns)
    if (c.sql == sql) return &c;
  return nullptr;
}

QString TableInfo::createStatement() const {
  QStringList parts;
  // Columns join in listed order. For example, columns a TEXT and b INTEGER in table t give CREATE
  // TABLE IF NOT EXISTS t (a TEXT, b INTEGER).
  for (const ColumnInfo& c : columns) parts << c.sql + QLatin1Char(' ') + c.definition;
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + name + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) +
         QLatin1Char(')');
}

}  // namespace fields
