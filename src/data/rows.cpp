/*
 * Defines the five operations declared for each row type in rows.h by forwarding each to the
 * matching generic function over that row's field table.
 */
#include "data/rows.h"

#include "data/row_fields.h"

// Every operation of a row type comes from its field table.
#define TAVRIN_ROW_FROM_FIELDS(Row)                                                                            \
  Row Row::fromRow(const kit::SqlRow& row, const QString& prefix) { return fields::readRow<Row>(row, prefix); } \
  nlohmann::ordered_json Row::toJson() const { return fields::toJson(*this); }                                  \
  QString Row::toString() const { return fields::rowText(*this); }                                               \
  bool Row::operator==(const Row& other) const { return fields::equal(*this, other); }                           \
  size_t qHash(const Row& row, size_t seed) { return fields::hash(row, seed); }

// One line per row type. A type declared in rows.h without a line here would have these members
// declared but never defined, which fails at link time.
TAVRIN_ROW_FROM_FIELDS(GoverningValue)
TAVRIN_ROW_FROM_FIELDS(Goal)
TAVRIN_ROW_FROM_FIELDS(Task)
TAVRIN_ROW_FROM_FIELDS(Appointment)
TAVRIN_ROW_FROM_FIELDS(JournalEntry)
TAVRIN_ROW_FROM_FIELDS(IndexEntry)
TAVRIN_ROW_FROM_FIELDS(WeeklyItem)
TAVRIN_ROW_FROM_FIELDS(WeeklyNote)
TAVRIN_ROW_FROM_FIELDS(AppendixPage)

#undef TAVRIN_ROW_FROM_FIELDS
