#pragma once
// Chaining futures onto an object that may go away first.
//
// QFuture::then(context, ...) asserts that its context still exists when the
// parent settles, which is exactly what a shutting-down container cannot
// promise for an answer still on the wire. These helpers watch through a
// QFutureWatcher owned by the context instead: when the context goes first,
// the step is skipped and the resulting future ends cancelled.
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <memory>
#include <type_traits>

namespace kit {
namespace chain_detail {

template <class T>
struct FutureTraits : std::false_type {
  using Value = T;
};
template <class T>
struct FutureTraits<QFuture<T>> : std::true_type {
  using Value = T;
};

template <class R>
void fulfil(QPromise<R>& promise, QFuture<R> inner) {
  // Already settled when called.
  try {
    if constexpr (std::is_void_v<R>) {
      inner.waitForFinished();
    } else {
      inner.waitForFinished();
      if (!inner.isCanceled() && inner.resultCount() > 0) promise.addResult(inner.result());
    }
    if (inner.isCanceled()) promise.future().cancel();
  } catch (...) {
    promise.setException(std::current_exception());
  }
  promise.finish();
}

template <class R, class V>
void deliver(const std::shared_ptr<QPromise<R>>& promise, V&& value) {
  if constexpr (FutureTraits<std::decay_t<V>>::value) {
    QFuture<R> inner = std::forward<V>(value);
    inner.then([promise](QFuture<R> settled) { fulfil(*promise, settled); });
  } else {
    promise->addResult(std::forward<V>(value));
    promise->finish();
  }
}

template <class T, class F>
auto invoke(F& fn, QFuture<T>& f) {
  if constexpr (std::is_void_v<T>) {
    return fn();
  } else {
    return fn(f.result());
  }
}

}  // namespace chain_detail

// Runs `fn(value)` on `context`'s thread once `future` succeeds; a failure
// skips it and passes on. `fn` may return a value, nothing, or a future,
// which is waited for in turn.
template <class T, class F>
auto then(QFuture<T> future, QObject* context, F fn) {
  using R0 = decltype(chain_detail::invoke<T>(fn, future));
  using R = typename chain_detail::FutureTraits<R0>::Value;
  auto promise = std::make_shared<QPromise<R>>();
  promise->start();
  QFuture<R> out = promise->future();
  auto settled = std::make_shared<bool>(false);
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QObject::destroyed, [promise, settled] {
    if (*settled) return;
    *settled = true;
    promise->future().cancel();
    promise->finish();
  });
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise, settled, fn = std::move(fn)]() mutable {
    *settled = true;
    watcher->deleteLater();
    QFuture<T> f = watcher->future();
    try {
      f.waitForFinished();  // rethrows a stored failure
      bool empty = f.isCanceled();
      if constexpr (!std::is_void_v<T>) empty = empty || f.resultCount() == 0;
      if (empty) {
        promise->future().cancel();
        promise->finish();
        return;
      }
      if constexpr (std::is_void_v<R0>) {
        chain_detail::invoke<T>(fn, f);
        promise->finish();
      } else {
        chain_detail::deliver<R>(promise, chain_detail::invoke<T>(fn, f));
      }
    } catch (...) {
      promise->setException(std::current_exception());
      promise->finish();
    }
  });
  watcher->setFuture(future);
  return out;
}

// Runs `fn(settledFuture)` on `context`'s thread whatever the outcome.
template <class T, class F>
auto settle(QFuture<T> future, QObject* context, F fn) {
  QFuture<QFuture<T>> wrapped = future.then([](QFuture<T> f) { return f; });
  return then(wrapped, context, [fn = std::move(fn)](QFuture<T> f) mutable { return fn(f); });
}

}  // namespace kit
