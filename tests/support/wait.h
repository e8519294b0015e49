#pragma once
// Event-loop helpers for tests: run the loop until a future settles or a
// condition holds, with a generous bound so a hang fails instead of stalling CI.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>
#include <functional>

namespace testing_support {

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

template <class T>
bool waitFor(const QFuture<T>& future, int timeoutMs = 10000) {
  return waitUntil([&] { return future.isFinished(); }, timeoutMs);
}

// Returns the future's value, pumping events meanwhile; rethrows its failure.
template <class T>
T await(QFuture<T> future, int timeoutMs = 10000) {
  if (!waitFor(future, timeoutMs)) throw std::runtime_error("future did not settle in time");
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

}  // namespace testing_support
