#pragma once
// One field table per row type, and everything derived from it.
//
// A table (data/row_fields.h) lists each column once, in the order a fresh
// file has them: the row member, the companion member, the SQL name, the
// member name (the export key and the name integrity errors use), the SQL
// definition, the key on the sync wire (the bookkeeping columns have none:
// they travel in the record envelope), the table a reference points at, and
// whether an insert must give it. The member's C++ type says the rest: an
// optional is a nullable column; QString, qint64, bool, QDate (a calendar
// day), QDateTime (an instant) and a code enum are the kinds.
//
// From the tables come the row reader, the export form, equality, hashing
// and the text form of rows; the columns a companion writes and its text
// form; the table descriptors and the CREATE statements; and, through
// TableInfo, the sync payload. A column added to a table is therefore read,
// written, exported and synced everywhere at once.
#include <QDate>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/codes.h"
#include "data/stored_time.h"
#include "kit/sql/sql_row.h"
#include "kit/sql/table.h"
#include "kit/sql/value.h"

namespace fields {

enum class Kind { Text, Integer, Flag, Day, Time, Code };
// What an insert that does not carry the column gets, decided in the client
// (the SQL definition holds the database's own defaults).
enum class ClientDefault { None, NewUuid, NowMs };

template <class T>
struct Unwrap {
  using type = T;
  static constexpr bool nullable = false;
};
template <class T>
struct Unwrap<std::optional<T>> {
  using type = T;
  static constexpr bool nullable = true;
};
// A row keeps a code it does not know; a companion writes only known ones.
template <class E>
struct Unwrap<codes::Stored<E>> {
  using type = E;
  static constexpr bool nullable = false;
};
template <class T>
constexpr bool isStoredCode = false;
template <class E>
constexpr bool isStoredCode<codes::Stored<E>> = true;

template <class T>
constexpr Kind kindOf() {
  if constexpr (std::is_same_v<T, QString>)
    return Kind::Text;
  else if constexpr (std::is_same_v<T, qint64>)
    return Kind::Integer;
  else if constexpr (std::is_same_v<T, bool>)
    return Kind::Flag;
  else if constexpr (std::is_same_v<T, QDate>)
    return Kind::Day;
  else if constexpr (std::is_same_v<T, QDateTime>)
    return Kind::Time;
  else {
    static_assert(codes::Code<T>, "a field is text, an integer, a flag, a day, an instant or a code");
    return Kind::Code;
  }
}

template <class Row, class Companion, class T>
struct Field {
  using Type = T;
  using Base = typename Unwrap<T>::type;
  static constexpr Kind kind = kindOf<Base>();
  static constexpr bool nullable = Unwrap<T>::nullable;

  T Row::*row;
  kit::Value<Base> Companion::*companion;
  const char* sql;
  const char* member;
  const char* definition;
  const char* wire;              // payload key; nullptr: not in the payload
  const char* target = nullptr;  // referenced table; the payload carries the target's uuid
  const char* fallback = nullptr;  // text a payload without the key writes (default: empty)
  bool required = false;
  bool key = false;  // the row id: never written, always from the database
  ClientDefault clientDefault = ClientDefault::None;

  constexpr Field isRequired() const {
    Field f = *this;
    f.required = true;
    return f;
  }
  constexpr Field reference(const char* wireKey, const char* table) const {
    Field f = *this;
    f.wire = wireKey;
    f.target = table;
    return f;
  }
  constexpr Field offWire() const {
    Field f = *this;
    f.wire = nullptr;
    return f;
  }
  constexpr Field withFallback(const char* text) const {
    Field f = *this;
    f.fallback = text;
    return f;
  }
  constexpr Field defaultsTo(ClientDefault d) const {
    Field f = *this;
    f.clientDefault = d;
    return f;
  }
  constexpr Field rowId() const {
    Field f = *this;
    f.key = true;
    return f;
  }
};

// A column whose wire key is its member name.
template <class Row, class Companion, class T>
constexpr Field<Row, Companion, T> column(T Row::*row, kit::Value<typename Unwrap<T>::type> Companion::*companion,
                                          const char* sql, const char* member, const char* definition) {
  return Field<Row, Companion, T>{row, companion, sql, member, definition, member};
}

// Specialised per row type in data/row_fields.h: the SQL table name, the
// type names of the text forms, and `fields`, a tuple of Field.
template <class Row>
struct Table;

template <class Row>
constexpr std::size_t size() {
  return std::tuple_size_v<std::remove_cv_t<decltype(Table<Row>::fields)>>;
}

// f(field, index) for every field in column order.
template <class Row, class F>
void forEach(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<I>(Table<Row>::fields), I), ...);
  }(std::make_index_sequence<size<Row>()>());
}

// ---- what a table says without its row type: for the schema and the codec ----

struct ColumnInfo {
  QString sql;
  QString member;
  QString definition;
  std::string wire;  // the payload key; empty: not in the payload
  QString target;    // empty: not a reference
  QString fallback;  // what a payload without the key writes into a text column
  Kind kind = Kind::Integer;
  bool nullable = false;
  bool required = false;
  bool key = false;
  ClientDefault clientDefault = ClientDefault::None;
};

struct TableInfo {
  QString name;
  std::vector<ColumnInfo> columns;

  const ColumnInfo* column(const QString& sql) const;
  // "CREATE TABLE IF NOT EXISTS <name> (<sql> <definition>, ...)".
  QString createStatement() const;
};

template <class Row>
TableInfo info() {
  TableInfo t{QString::fromLatin1(Table<Row>::name), {}};
  forEach<Row>([&](const auto& f, std::size_t) {
    using F = std::decay_t<decltype(f)>;
    ColumnInfo c;
    c.sql = QString::fromLatin1(f.sql);
    c.member = QString::fromLatin1(f.member);
    c.definition = QString::fromLatin1(f.definition);
    if (f.wire) c.wire = f.wire;
    if (f.target) c.target = QString::fromLatin1(f.target);
    if constexpr (F::kind == Kind::Code)
      c.fallback = codes::text(codes::Traits<typename F::Base>::fallback);
    else
      c.fallback = f.fallback ? QString::fromLatin1(f.fallback) : QStringLiteral("");
    c.kind = F::kind;
    c.nullable = F::nullable;
    c.required = f.required;
    c.key = f.key;
    c.clientDefault = f.clientDefault;
    t.columns.push_back(std::move(c));
  });
  return t;
}

// The nine tables in creation order (defined with the tables).
const std::vector<TableInfo>& all();
const TableInfo* table(const QString& name);

// ---- values, one overload set per kind ----

namespace detail {

template <class T>
T readValue(const kit::SqlRow& row, const QString& name) {
  if constexpr (std::is_same_v<T, QString>)
    return row.text(name);
  else if constexpr (std::is_same_v<T, qint64>)
    return row.integer(name);
  else if constexpr (std::is_same_v<T, bool>)
    return row.integer(name) != 0;
  else if constexpr (std::is_same_v<T, QDate>)
    return stored_time::toDay(row.integer(name));
  else if constexpr (std::is_same_v<T, QDateTime>)
    return stored_time::toTime(row.integer(name));
  else
    static_assert(isStoredCode<T>, "a row holds a code as codes::Stored, which keeps codes it does not know");
}

template <class T>
T read(const kit::SqlRow& row, const QString& name) {
  if constexpr (Unwrap<T>::nullable) {
    if (row.isNull(name)) return std::nullopt;
    return readValue<typename Unwrap<T>::type>(row, name);
  } else if constexpr (isStoredCode<T>) {
    return T::fromText(row.text(name));
  } else {
    return readValue<T>(row, name);
  }
}

template <class T>
QVariant bind(const T& v) {
  if constexpr (std::is_same_v<T, QString>)
    return v;
  else if constexpr (std::is_same_v<T, qint64>)
    return QVariant::fromValue<qint64>(v);
  else if constexpr (std::is_same_v<T, bool>)
    return QVariant::fromValue<qint64>(v ? 1 : 0);
  else if constexpr (std::is_same_v<T, QDate>)
    return QVariant::fromValue<qint64>(stored_time::ofDay(v));
  else if constexpr (std::is_same_v<T, QDateTime>)
    return QVariant::fromValue<qint64>(stored_time::ofTime(v));
  else
    return codes::text(v);
}

using Json = nlohmann::ordered_json;

template <class T>
Json json(const T& v) {
  if constexpr (Unwrap<T>::nullable) {
    return v ? json(*v) : Json(nullptr);
  } else if constexpr (isStoredCode<T>) {
    return v.text().toStdString();
  } else if constexpr (std::is_same_v<T, QString>) {
    return v.toStdString();
  } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, bool>) {
    return v;
  } else if constexpr (std::is_same_v<T, QDate>) {
    // A day outside what a date-time can hold exports as null rather than
    // aborting the whole export.
    return v.isValid() ? Json(stored_time::ofDay(v) * 1000) : Json(nullptr);
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    return v.isValid() ? Json(stored_time::ofTime(v) * 1000) : Json(nullptr);
  } else {
    return std::string(codes::code(v));
  }
}

template <class T>
QString text(const T& v) {
  if constexpr (Unwrap<T>::nullable)
    return v ? text(*v) : QStringLiteral("null");
  else if constexpr (isStoredCode<T>)
    return v.text();
  else if constexpr (std::is_same_v<T, QString>)
    return v;
  else if constexpr (std::is_same_v<T, qint64>)
    return QString::number(v);
  else if constexpr (std::is_same_v<T, bool>)
    return v ? QStringLiteral("true") : QStringLiteral("false");
  else if constexpr (std::is_same_v<T, QDate> || std::is_same_v<T, QDateTime>)
    return v.toString(Qt::ISODate);
  else
    return codes::text(v);
}

template <class T>
size_t hash(const T& v, size_t seed) {
  if constexpr (Unwrap<T>::nullable)
    return v ? hash(*v, qHash(1, seed)) : qHash(0, seed);
  else if constexpr (std::is_same_v<T, QDateTime>)
    return qHash(v.toMSecsSinceEpoch(), seed);  // instants
  else if constexpr (isStoredCode<T>)
    return qHash(v.text(), seed);
  else if constexpr (std::is_enum_v<T>)
    return qHash(static_cast<int>(v), seed);
  else
    return qHash(v, seed);
}

// The SQL names of a table's columns, made once.
template <class Row>
const std::array<QString, size<Row>()>& sqlNames() {
  static const auto names = [] {
    std::array<QString, size<Row>()> out;
    forEach<Row>([&](const auto& f, std::size_t i) { out[i] = QString::fromLatin1(f.sql); });
    return out;
  }();
  return names;
}

// Counts the members of an aggregate: the largest number of initialisers
// that brace-initialisation accepts.
struct AnyValue {
  template <class T>
  operator T&() const&& noexcept;
};
template <class T, std::size_t... I>
constexpr bool initializableWith(std::index_sequence<I...>) {
  return requires { T{(void(I), AnyValue{})...}; };
}
template <class T, std::size_t N = 0>
constexpr std::size_t memberCount() {
  if constexpr (initializableWith<T>(std::make_index_sequence<N + 1>()))
    return memberCount<T, N + 1>();
  else
    return N;
}

}  // namespace detail

// A row type and its companion have exactly one member per field.
template <class Row>
constexpr bool covers() {
  return detail::memberCount<Row>() == size<Row>() &&
         detail::memberCount<typename Table<Row>::Companion>() == size<Row>();
}

// ---- rows ----

// Reads every column by its SQL name, with "prefix." in front when a prefix
// is given; a NOT NULL column that is missing or NULL fails the read.
template <class Row>
Row readRow(const kit::SqlRow& row, const QString& prefix) {
  Row out;
  const auto& names = detail::sqlNames<Row>();
  forEach<Row>([&](const auto& f, std::size_t i) {
    using T = typename std::decay_t<decltype(f)>::Type;
    if (prefix.isEmpty())
      out.*(f.row) = detail::read<T>(row, names[i]);
    else
      out.*(f.row) = detail::read<T>(row, prefix + QLatin1Char('.') + names[i]);
  });
  return out;
}

template <class Row>
nlohmann::ordered_json toJson(const Row& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  forEach<Row>([&](const auto& f, std::size_t) { out[f.member] = detail::json(r.*(f.row)); });
  return out;
}

// "Type(name: value, ...)", for debugging only.
template <class Row>
QString rowText(const Row& r) {
  QString out = QString::fromLatin1(Table<Row>::rowType) + QLatin1Char('(');
  forEach<Row>([&](const auto& f, std::size_t i) {
    if (i) out += QStringLiteral(", ");
    out += QLatin1String(f.member) + QStringLiteral(": ") + detail::text(r.*(f.row));
  });
  return out + QLatin1Char(')');
}

template <class Row>
bool equal(const Row& a, const Row& b) {
  bool same = true;
  forEach<Row>([&](const auto& f, std::size_t) { same = same && a.*(f.row) == b.*(f.row); });
  return same;
}

// One ordered combination over all fields, so equal rows hash alike.
template <class Row>
size_t hash(const Row& r, size_t seed) {
  size_t result = seed;
  forEach<Row>([&](const auto& f, std::size_t) {
    result = QtPrivate::QHashCombine()(result, detail::hash(r.*(f.row), 0));
  });
  return result;
}

// ---- companions ----

// The present fields under their SQL names, in column order; never the id.
template <class Companion>
kit::ColumnValues toColumns(const Companion& c) {
  using Row = typename Companion::Row;
  kit::ColumnValues out;
  const auto& names = detail::sqlNames<Row>();
  forEach<Row>([&](const auto& f, std::size_t i) {
    if (f.key) return;
    const auto& v = c.*(f.companion);
    if (!v.present()) return;
    out.append(kit::ColumnValue{names[i], v.get() ? detail::bind(*v.get()) : QVariant()});
  });
  return out;
}

// "TypeCompanion(name: Value(...), ...)", for debugging only.
template <class Companion>
QString companionText(const Companion& c) {
  using Row = typename Companion::Row;
  QString out = QString::fromLatin1(Table<Row>::companionType) + QLatin1Char('(');
  forEach<Row>([&](const auto& f, std::size_t i) {
    if (i) out += QStringLiteral(", ");
    const auto& v = c.*(f.companion);
    QString shown;
    if (!v.present())
      shown = QStringLiteral("Value.absent()");
    else if (!v.get())
      shown = QStringLiteral("Value(NULL)");
    else
      shown = QStringLiteral("Value(%1)").arg(detail::text(*v.get()));
    out += QLatin1String(f.member) + QStringLiteral(": ") + shown;
  });
  return out + QLatin1Char(')');
}

}  // namespace fields
