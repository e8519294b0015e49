#pragma once
// Failures, results and the one safe way to attach work to a future.
//
// Store and service calls report refusals as exceptions carrying the Chinese
// text the user sees. An exception that escapes a slot or a continuation ends
// the program, so views never call QFuture::then directly: they go through
// kit::onSettled, which hands them a Result and swallows nothing silently.
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace kit {

// Base of every failure the app reports in words. message() is user-facing.
class Failure : public std::exception {
 public:
  explicit Failure(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
  const QString& message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

// A refused store operation ("记录不存在", a task that cannot be forwarded...).
class StateError : public Failure {
 public:
  using Failure::Failure;
};

// What a settled failure looks like to a view: the text and the original
// exception, so a caller can still tell an UnauthorizedException apart.
struct Error {
  QString message;
  std::exception_ptr exception;

  template <class E>
  const E* as() const {
    if (!exception) return nullptr;
    try {
      std::rethrow_exception(exception);
    } catch (const E& e) {
      return &e;  // lives as long as `exception`
    } catch (...) {
      return nullptr;
    }
  }
};

// Turns any exception (including Qt's wrapper for exceptions thrown inside
// QtConcurrent) into an Error with the best message available.
Error errorFrom(std::exception_ptr exception);

template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : state_(std::move(error)) {}  // NOLINT
  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// Collects a settled future into a Result. The future must be finished.
template <class T>
Result<T> collect(QFuture<T> future) {
  try {
    if constexpr (std::is_void_v<T>) {
      future.waitForFinished();  // rethrows a stored exception
      if (future.isCanceled()) return Error{QStringLiteral("操作已取消"), {}};
      return Result<void>();
    } else {
      future.waitForFinished();
      if (future.isCanceled() || future.resultCount() == 0) return Error{QStringLiteral("操作已取消"), {}};
      return Result<T>(future.result());
    }
  } catch (...) {
    return errorFrom(std::current_exception());
  }
}

// Runs `handler(Result<T>)` on `context`'s thread once `future` settles, but only
// if `context` still exists (the "still shown" check). Exceptions thrown by the
// handler itself are caught and dropped, since nothing above a continuation
// could handle them; handlers report their own failures to the user.
template <class T, class Handler>
void onSettled(QFuture<T> future, QObject* context, Handler&& handler) {
  QPointer<QObject> guard(context);
  auto fn = std::function<void(Result<T>)>(std::forward<Handler>(handler));
  // The continuation itself must not throw, or Qt would store the exception
  // in a future nobody reads; it receives the finished future and collects.
  // A watcher parented to the context dies with it, so a closed view is never
  // called back; it also reports cancellation, which then() would not.
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [guard, watcher, fn = std::move(fn)] {
    watcher->deleteLater();
    if (!guard) return;
    Result<T> result = collect(watcher->future());
    try {
      fn(std::move(result));
    } catch (...) {
    }
  });
  watcher->setFuture(future);
}

// A future that has already failed with `failure`.
template <class T, class E>
QFuture<T> failedFuture(const E& failure) {
  QPromise<T> promise;
  promise.start();
  promise.setException(std::make_exception_ptr(failure));
  promise.finish();
  return promise.future();
}

template <class T>
QFuture<std::decay_t<T>> readyFuture(T&& value) {
  QPromise<std::decay_t<T>> promise;
  promise.start();
  promise.addResult(std::forward<T>(value));
  promise.finish();
  return promise.future();
}

inline QFuture<void> readyFuture() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

namespace attempt_detail {
template <class T>
struct IsFuture : std::false_type {};
template <class T>
struct IsFuture<QFuture<T>> : std::true_type {
  using Value = T;
};
}  // namespace attempt_detail

// Runs `fn` now and hands back its future, so a call that throws before it
// could return one (a provider that fails to build, a refused argument)
// reaches the caller's onSettled like any other failure instead of escaping
// the slot:
//
//   kit::onSettled(kit::attempt([&] { return repo.updateGoal(id, change); }), this, ...);
//
// `fn` may return a future, a plain value or nothing; the last two come back
// as a future that has already succeeded.
template <class F>
auto attempt(F&& fn) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    try {
      fn();
      return readyFuture();
    } catch (...) {
      return QtFuture::makeExceptionalFuture(std::current_exception());
    }
  } else if constexpr (attempt_detail::IsFuture<R>::value) {
    using T = typename attempt_detail::IsFuture<R>::Value;
    try {
      return fn();
    } catch (...) {
      return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
  } else {
    using T = std::decay_t<R>;
    try {
      return readyFuture(T(fn()));
    } catch (...) {
      return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
  }
}

}  // namespace kit
