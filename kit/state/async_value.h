#pragma once
// The state of a value that arrives later: loading, data or error. A reload
// keeps the previous value (loading or error "with previous"), so a list that
// re-queries does not flash empty.
#include <optional>
#include <utility>

#include "kit/core/result.h"

namespace kit {

template <class T>
class AsyncValue {
 public:
  enum class Phase { Loading, Data, Error };

  AsyncValue() = default;  // loading, no value

  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.value_ = std::move(previous);
    return v;
  }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.phase_ = Phase::Data;
    v.value_ = std::move(value);
    return v;
  }
  static AsyncValue error(Error error, std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.phase_ = Phase::Error;
    v.error_ = std::move(error);
    v.value_ = std::move(previous);
    return v;
  }

  Phase phase() const { return phase_; }
  bool isLoading() const { return phase_ == Phase::Loading; }
  bool hasError() const { return phase_ == Phase::Error; }
  bool hasValue() const { return value_.has_value(); }

  // Precondition: hasValue().
  const T& value() const { return *value_; }
  const T* valueIfAny() const { return value_ ? &*value_ : nullptr; }
  T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  const std::optional<T>& optionalValue() const { return value_; }

  // Precondition: hasError().
  const Error& error() const { return *error_; }

  // The same state, keeping this value as "previous" for a reload.
  AsyncValue asReloading() const { return loading(value_); }

 private:
  Phase phase_ = Phase::Loading;
  std::optional<T> value_;
  std::optional<Error> error_;
};

}  // namespace kit
