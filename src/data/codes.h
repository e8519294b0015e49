#pragma once
// The coded states of tasks and goals, as types.
//
// Rows and companions carry these enums; the texts stored in the columns and
// sent on the wire ("open", "A", "mid", ...) are spelled only in code()
// below, and the row reader, the companions' binding and the export convert
// through it. A row keeps a stored text this build does not know (a newer
// version may write one) as it is, in codes::Stored, so showing, exporting
// and syncing such a row loses nothing; writes always name a known code.
#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <ostream>
#include <string_view>

enum class TaskStatus { Open, Done, Forwarded, Cancelled, Undone };
// The text order of the codes is the rank order (A first).
enum class TaskPriority { A, B, C };
enum class GoalType { Mid, Long };

namespace codes {

constexpr std::string_view code(TaskStatus status) {
  switch (status) {
    case TaskStatus::Open: return "open";
    case TaskStatus::Done: return "done";
    case TaskStatus::Forwarded: return "forwarded";
    case TaskStatus::Cancelled: return "cancelled";
    case TaskStatus::Undone: return "undone";
  }
  return {};  // only for a value outside the enumerators
}

constexpr std::string_view code(TaskPriority priority) {
  switch (priority) {
    case TaskPriority::A: return "A";
    case TaskPriority::B: return "B";
    case TaskPriority::C: return "C";
  }
  return {};
}

constexpr std::string_view code(GoalType type) {
  switch (type) {
    case GoalType::Mid: return "mid";
    case GoalType::Long: return "long";
  }
  return {};
}

// Every value of a code type in order, and the one its column defaults to.
template <class E>
struct Traits;
template <>
struct Traits<TaskStatus> {
  static constexpr std::array values{TaskStatus::Open, TaskStatus::Done, TaskStatus::Forwarded, TaskStatus::Cancelled,
                                     TaskStatus::Undone};
  static constexpr TaskStatus fallback = TaskStatus::Open;
};
template <>
struct Traits<TaskPriority> {
  static constexpr std::array values{TaskPriority::A, TaskPriority::B, TaskPriority::C};
  static constexpr TaskPriority fallback = TaskPriority::B;
};
template <>
struct Traits<GoalType> {
  static constexpr std::array values{GoalType::Mid, GoalType::Long};
  static constexpr GoalType fallback = GoalType::Mid;
};

template <class E>
concept Code = requires { Traits<E>::values; };

template <Code E>
constexpr const auto& all() {
  return Traits<E>::values;
}

template <Code E>
QString text(E value) {
  const std::string_view c = code(value);
  return QString::fromLatin1(c.data(), qsizetype(c.size()));
}

template <Code E>
std::optional<E> parse(QStringView text) {
  for (E value : Traits<E>::values) {
    const std::string_view c = code(value);
    if (text == QLatin1String(c.data(), qsizetype(c.size()))) return value;
  }
  return std::nullopt;
}

// A code as a row holds it: one of E's values, or a text this build does
// not know, kept as it was stored. Compares equal to an enum value only when
// it is that value.
template <Code E>
class Stored {
 public:
  Stored() = default;  // the column's default
  Stored(E value) : value_(value) {}  // implicit: a row field is set from its enum
  static Stored fromText(const QString& text) {
    Stored s;
    if (auto known = parse<E>(text))
      s.value_ = *known;
    else
      s.foreign_ = text;
    return s;
  }

  bool isKnown() const { return !foreign_; }
  std::optional<E> known() const { return foreign_ ? std::nullopt : std::optional<E>(value_); }
  // The value, or the column's default for a text this build does not know.
  E orDefault() const { return foreign_ ? Traits<E>::fallback : value_; }
  QString text() const { return foreign_ ? *foreign_ : codes::text(value_); }

  bool operator==(const Stored&) const = default;
  bool operator==(E value) const { return !foreign_ && value_ == value; }

 private:
  E value_ = Traits<E>::fallback;
  std::optional<QString> foreign_;
};

}  // namespace codes

// Shows the code rather than its number in test failures and debug output.
template <codes::Code E>
std::ostream& operator<<(std::ostream& out, E value) {
  return out << codes::code(value);
}
namespace codes {
template <Code E>
std::ostream& operator<<(std::ostream& out, const Stored<E>& value) {
  return out << value.text().toStdString();
}
}  // namespace codes
