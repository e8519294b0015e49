#pragma once
// A minimal push stream: a live query, a watched preference, anything that
// publishes successive values. A Stream is a recipe; listen() starts one
// subscription, and dropping the returned Subscription stops it (a live query
// stops re-running). Values are delivered on the thread the source chooses,
// which for every source in this program is the UI thread.
#include <functional>
#include <memory>
#include <utility>

#include "kit/core/result.h"

namespace kit {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto fn = std::exchange(cancel_, nullptr)) fn();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class T>
class Stream {
 public:
  using DataFn = std::function<void(const T&)>;
  using ErrorFn = std::function<void(const Error&)>;
  using Source = std::function<Subscription(DataFn, ErrorFn)>;

  Stream() = default;
  explicit Stream(Source source) : source_(std::move(source)) {}

  bool isValid() const { return static_cast<bool>(source_); }

  Subscription listen(DataFn onData, ErrorFn onError = {}) const {
    if (!source_) return {};
    return source_(std::move(onData), onError ? std::move(onError) : ErrorFn([](const Error&) {}));
  }

  // A stream of f(value) for each value of this one.
  template <class F>
  auto map(F f) const -> Stream<std::decay_t<decltype(f(std::declval<const T&>()))>> {
    using U = std::decay_t<decltype(f(std::declval<const T&>()))>;
    auto source = source_;
    return Stream<U>([source, f](typename Stream<U>::DataFn onData, typename Stream<U>::ErrorFn onError) {
      if (!source) return Subscription();
      return source([f, onData](const T& value) { onData(f(value)); }, onError);
    });
  }

  // A stream that emits one value and stays open (a constant for tests and overrides).
  static Stream just(T value) {
    return Stream([value](DataFn onData, ErrorFn) {
      onData(value);
      return Subscription([] {});
    });
  }

 private:
  Source source_;
};

}  // namespace kit
