/*
 * Turns each field table into a kit::TableDescriptor, built once on first access and shared by
 * reference, and lists the nine in creation order along with their SQL names. describe walks a
 * field table's columns, mapping each field kind to a kit column kind and each client default to a
 * generator, and takes the key from the flagged column.
 */
#include "data/tables.h"

#include "common/uuid.h"
#include "data/row_fields.h"

namespace tables {

namespace {

// Code columns hold their code text. Days and times both map to DateTime, since both are stored as
// integer seconds. The return after the switch covers a value outside the listed enumerators.
kit::ColumnKind columnKind(fields::Kind kind) {
  switch (kind) {
    case fields::Kind::Text:
    case fields::Kind::Code: return kit::ColumnKind::Text;
    case fields::Kind::Integer: return kit::ColumnKind::Integer;
    case fields::Kind::Flag: return kit::ColumnKind::Boolean;
    case fields::Kind::Day:
    case fields::Kind::Time: return kit::ColumnKind::DateTime;
  }
  return kit::ColumnKind::Integer;
}

// Each generator runs anew per call, so every insert gets its own uuid or its own current
// milliseconds; None yields an empty function.
std::function<QVariant()> clientDefault(fields::ClientDefault d) {
  switch (d) {
    case fields::ClientDefault::None: return {};
    case fields::ClientDefault::NewUuid: return [] { return QVariant(uuid::generateUuidV4()); };
    case fields::ClientDefault::NowMs: return [] { return QVariant::fromValue<qint64>(uuid::syncNowMs()); };
  }
  return {};
}

// The descriptor of one table, as its field table describes it.
kit::TableDescriptor describe(const QString& name) {
  // t is dereferenced below, so the name must match a field table; each accessor passes one of the
  // nine names.
  const fields::TableInfo* t = fields::table(name);
  std::vector<kit::Column> columns;
  QString key;
  for (const fields::ColumnInfo& c : t->columns) {
    columns.push_back(
        kit::Column{c.sql, c.member, columnKind(c.kind), c.nullable, c.required, clientDefault(c.clientDefault)});
    // If no column were flagged, key would stay empty; if several were, the last would win.
    if (c.key) key = c.sql;
  }
  return kit::TableDescriptor(name, std::move(columns), key);
}

}  // namespace

const kit::TableDescriptor& governingValues() {
  // A function-local static is built on the first call under C++ thread-safe initialization, and
  // every later call returns the same object.
  static const kit::TableDescriptor t = describe(QStringLiteral("governing_values"));
  return t;
}

const kit::TableDescriptor& goals() {
  static const kit::TableDescriptor t = describe(QStringLiteral("goals"));
  return t;
}

const kit::TableDescriptor& tasks() {
  static const kit::TableDescriptor t = describe(QStringLiteral("tasks"));
  return t;
}

const kit::TableDescriptor& appointments() {
  static const kit::TableDescriptor t = describe(QStringLiteral("appointments"));
  return t;
}

const kit::TableDescriptor& journalEntries() {
  static const kit::TableDescriptor t = describe(QStringLiteral("journal_entries"));
  return t;
}

const kit::TableDescriptor& indexEntries() {
  static const kit::TableDescriptor t = describe(QStringLiteral("index_entries"));
  return t;
}

const kit::TableDescriptor& weeklyItems() {
  static const kit::TableDescriptor t = describe(QStringLiteral("weekly_items"));
  return t;
}

const kit::TableDescriptor& weeklyNotes() {
  static const kit::TableDescriptor t = describe(QStringLiteral("weekly_notes"));
  return t;
}

const kit::TableDescriptor& appendixPages() {
  static const kit::TableDescriptor t = describe(QStringLiteral("appendix_pages"));
  return t;
}

const QList<const kit::TableDescriptor*>& all() {
  // Each referenced table comes before the tables pointing at it, for example governing_values
  // before goals and journal_entries before index_entries.
  static const QList<const kit::TableDescriptor*> list{&governingValues(), &goals(),        &tasks(),
                                                       &appointments(),    &journalEntries(), &indexEntries(),
                                                       &weeklyItems(),     &weeklyNotes(),    &appendixPages()};
  return list;
}

const QStringList& allNames() {
  static const QStringList names = [] {
    QStringList out;
    for (const auto* t : all()) out << t->sqlName();
    return out;
  }();
  return names;
}

}  // namespace tables
