#pragma once
// The clock seam. Stamps shown or stored come from wallMs(); debounces and
// hold-backs measure monotonicMs() and are armed with schedule(), so a test
// can swap in a FakeClock and drive time forward without sleeping.
#include <QDateTime>
#include <QObject>
#include <functional>
#include <map>

#include "kit/core/stream.h"

namespace kit {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual qint64 wallMs() const = 0;
  // Milliseconds on a clock that never jumps (not related to the wall clock).
  virtual qint64 monotonicMs() const = 0;
  // Calls `fn` on `context`'s thread after `delayMs` of monotonic time, unless
  // the returned Subscription is dropped first or `context` is destroyed.
  virtual Subscription schedule(qint64 delayMs, QObject* context, std::function<void()> fn) = 0;

  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(wallMs()); }

  // The clock the program uses; tests replace it with setCurrent().
  static Clock& current();
  static void setCurrent(Clock* clock);  // nullptr restores the system clock
};

// A clock that moves only when told to. advance() fires due callbacks in
// time order, each seeing the clock at its own due time.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(qint64 wallMs = 1'700'000'000'000, qint64 monotonicMs = 1'000'000);
  qint64 wallMs() const override { return wall_; }
  qint64 monotonicMs() const override { return mono_; }
  Subscription schedule(qint64 delayMs, QObject* context, std::function<void()> fn) override;

  void advance(qint64 ms);
  void setWallMs(qint64 ms) { wall_ = ms; }
  int pending() const { return static_cast<int>(timers_.size()); }

 private:
  struct Timer {
    qint64 due;
    QPointer<QObject> context;
    bool hasContext;
    std::function<void()> fn;
  };
  qint64 wall_;
  qint64 mono_;
  quint64 nextId_ = 0;
  std::map<std::pair<qint64, quint64>, Timer> timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~FakeClock() override { *alive_ = false; }
};

// Installs a FakeClock for the lifetime of the guard (tests).
class ScopedFakeClock {
 public:
  explicit ScopedFakeClock(qint64 wallMs = 1'700'000'000'000) : clock_(wallMs) { Clock::setCurrent(&clock_); }
  ~ScopedFakeClock() { Clock::setCurrent(nullptr); }
  FakeClock& operator*() { return clock_; }
  FakeClock* operator->() { return &clock_; }

 private:
  FakeClock clock_;
};

}  // namespace kit
