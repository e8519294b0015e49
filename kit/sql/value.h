#pragma once
// A present-or-absent column value for partial writes.
//
// "Absent" means the column is not written at all; "present NULL" writes SQL
// NULL. The two are easy to confuse and confusing them loses data (an update
// that meant "leave the goal" would clear it), so nothing converts implicitly:
// a default-constructed Value is absent, a value needs the explicit
// constructor (or kit::present), and NULL is spelled Value<T>::null().
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace kit {

template <class T>
class Value {
 public:
  Value() = default;  // absent
  explicit Value(T value) : present_(true), value_(std::move(value)) {}

  static Value absent() { return Value(); }
  static Value null() {
    Value v;
    v.present_ = true;
    return v;
  }
  // Present: the value, or NULL when the optional is empty.
  static Value ofNullable(std::optional<T> value) {
    Value v;
    v.present_ = true;
    v.value_ = std::move(value);
    return v;
  }

  bool present() const { return present_; }
  bool absentValue() const { return !present_; }
  bool isNull() const { return present_ && !value_.has_value(); }
  // The present value, NULL as an empty optional. Absent also gives empty;
  // check present() first where the difference matters.
  const std::optional<T>& get() const { return value_; }
  // The value of a present, non-NULL Value.
  const T& value() const { return *value_; }

  // Applies `f` to a present non-NULL value, keeping absent and NULL as they are.
  template <class F>
  auto map(F f) const -> Value<std::decay_t<decltype(f(std::declval<const T&>()))>> {
    using U = std::decay_t<decltype(f(std::declval<const T&>()))>;
    if (!present_) return Value<U>();
    if (!value_) return Value<U>::null();
    return Value<U>(f(*value_));
  }

  bool operator==(const Value& other) const = default;

  // "Value.absent()", "Value(NULL)" or "Value(<text>)"; for debugging only.
  QString toString() const {
    if (!present_) return QStringLiteral("Value.absent()");
    if (!value_) return QStringLiteral("Value(NULL)");
    return QStringLiteral("Value(%1)").arg(QVariant::fromValue(*value_).toString());
  }

 private:
  bool present_ = false;
  std::optional<T> value_;
};

// kit::present(5) reads better than kit::Value<qint64>(5) at call sites.
template <class T>
Value<std::decay_t<T>> present(T&& value) {
  return Value<std::decay_t<T>>(std::forward<T>(value));
}

}  // namespace kit
