#pragma once
// Event-loop helpers for tests: run the loop until a future settles or a
// condition holds, with a generous bound so a hang fails instead of stalling CI.
// The loop sleeps until an event arrives instead of spinning, so a long wait
// (two devices syncing, a benchmark) does not burn a core.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

// A condition set by another thread (a fake service counting requests, a
// worker's flag) posts no event here; this is how soon the loop wakes to look.
inline constexpr int kWakeIntervalMs = 5;

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  QTimer wake;
  wake.setInterval(kWakeIntervalMs);
  wake.start();
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // processEvents leaves deleteLater() to an event loop that never runs
    // here; objects a test waits to see gone must go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Runs the loop until a pass over it delivers nothing but timer ticks: what
// was posted, and what that posted in turn, has been handled. A check that
// something did NOT happen after an action, or a picture, reads the state once
// the action's consequences on this thread are over rather than after an
// arbitrary number of passes. Work on other threads is not waited for (await
// a later job of the same worker for that). False when the loop never goes
// quiet within `timeoutMs` (an endless animation).
inline bool settle(int timeoutMs = 10000) {
  struct Counter : QObject {
    int delivered = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::Timer && e->type() != QEvent::ZeroTimerEvent) ++delivered;
      return false;
    }
  } counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  QDeadlineTimer deadline(timeoutMs);
  bool quiet = false;
  while (!quiet && !deadline.hasExpired()) {
    counter.delivered = 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quiet = counter.delivered == 0;
  }
  QCoreApplication::instance()->removeEventFilter(&counter);
  return quiet;
}

template <class T>
bool waitFor(const QFuture<T>& future, int timeoutMs = 10000) {
  // The watcher is told on this thread when the future settles, which wakes
  // the loop at once.
  QFutureWatcher<T> watcher;
  watcher.setFuture(future);
  if (!waitUntil([&] { return future.isFinished(); }, timeoutMs)) return false;
  // A future can finish on its worker thread while what that worker posted
  // here before finishing it (table notices ahead of a write's result) still
  // waits in the queue; deliver it, or it lands later and poses as news.
  QCoreApplication::sendPostedEvents();
  return true;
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
