/*
 * Provides the clock behind Clock::current(): system time, a QElapsedTimer and single-shot
 * QTimers, unless setCurrent() installed another. FakeClock keeps pending callbacks in a map
 * ordered by due time, and advance() runs them.
 */
#include "kit/core/clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <chrono>

namespace kit {

namespace {

class SystemClock final : public Clock {
 public:
  SystemClock() { elapsed_.start(); }
  qint64 wallMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  qint64 monotonicMs() const override { return elapsed_.elapsed(); }
  Subscription schedule(qint64 delayMs, QObject* context, std::function<void()> fn) override {
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QTimer> guard(timer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
      timer->deleteLater();
      fn();
    });
    timer->start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return Subscription([guard] {
      if (guard) {
        guard->stop();
        guard->deleteLater();
      }
    });
  }

 private:
  QElapsedTimer elapsed_;
};

Clock* installed = nullptr;

}  // namespace

Clock& Clock::current() {
  static SystemClock system;
  return installed ? *installed : system;
}

void Clock::setCurrent(Clock* clock) { installed = clock; }

FakeClock::FakeClock(qint64 wallMs, qint64 monotonicMs) : wall_(wallMs), mono_(monotonicMs) {}

Subscription FakeClock::schedule(qint64 delayMs, QObject* context, std::function<void()> fn) {
  // The key pairs the due time with a rising id, so callbacks due at the same moment run in the
  // order they were scheduled; e.g. two zero delays at mono 1'000'000 run as id 0, then id 1.
  auto key = std::make_pair(mono_ + std::max<qint64>(delayMs, 0), nextId_++);
  timers_.emplace(key, Timer{key.first, QPointer<QObject>(context), context != nullptr, std::move(fn)});
  // The shared flag outlives the clock, so cancelling after the FakeClock is destroyed does
  // nothing instead of touching timers_.
  return Subscription([this, key, alive = alive_] {
    if (*alive) timers_.erase(key);
  });
}

void FakeClock::advance(qint64 ms) {
  const qint64 target = mono_ + ms;
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto node = timers_.extract(timers_.begin());
    Timer& t = node.mapped();
    wall_ += t.due - mono_;
    mono_ = t.due;
    // A callback scheduled with a context is skipped once that context is gone; one scheduled
    // without a context always runs.
    if (!t.hasContext || t.context) t.fn();
  }
  wall_ += target - mono_;
  mono_ = target;
}

}  // namespace kit
