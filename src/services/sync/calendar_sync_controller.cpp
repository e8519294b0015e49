/*
 * Tracks the calendar integrations' binding status for pages and can poll until the feishu binding
 * appears. refresh() and each poll ask the service for the status and publish it through
 * setState(), which signals stateChanged and so feeds states(). Tickets keep an older refresh from
 * overwriting a newer answer. Each waitForFeishuBound call owns a Wait that alternates a clock
 * pause with a status read until the binding shows, the deadline passes, keepGoing says stop, or
 * the controller's destruction answers it.
 */
#include "services/sync/calendar_sync_controller.h"

#include <QPointer>
#include <QPromise>
#include <algorithm>

#include "kit/core/chain.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "services/sync/api_exception.h"

QString CalendarSyncState::summary() const {
  // An absent status counts as nothing bound, so a controller that never loaded shows the unbound
  // text.
  const bool feishu = status && status->feishu.bound;
  const bool ics = status && status->ics.bound;
  if (feishu && ics) return QStringLiteral("飞书 + 订阅链接已绑定");
  if (feishu) return QStringLiteral("飞书已绑定");
  if (ics) return QStringLiteral("订阅链接已绑定");
  return QStringLiteral("未绑定");
}

// One running waitForFeishuBound: its answer, settled once, and the pause
// under way (dropping it stops the pause).
struct CalendarSyncController::Wait {
  QPromise<bool> promise;
  bool settled = false;
  std::function<bool()> keepGoing;
  qint64 intervalMs = 0;
  qint64 deadlineMono = 0;
  kit::Subscription pause;

  void answer(bool value) {
    // The settled flag makes the first answer or failure final; later calls from a late poll or
    // the destructor do nothing, and cancelling the pause stops a scheduled poll.
    if (settled) return;
    settled = true;
    pause.cancel();
    promise.addResult(value);
    promise.finish();
  }
  void fail(std::exception_ptr failure) {
    if (settled) return;
    settled = true;
    pause.cancel();
    promise.setException(failure);
    promise.finish();
  }
};

CalendarSyncController::CalendarSyncController(std::shared_ptr<IntegrationsApi> api, SignedIn signedIn,
                                               PollInterval pollIntervalMs, QObject* parent)
    : QObject(parent), api_(std::move(api)), signedIn_(std::move(signedIn)), pollInterval_(std::move(pollIntervalMs)) {}

CalendarSyncController::~CalendarSyncController() {
  // Answers false to every wait still alive, so no caller's future is left pending when the
  // controller goes.
  for (const auto& weak : waits_) {
    if (auto wait = weak.lock()) wait->answer(false);
  }
}

kit::Stream<CalendarSyncState> CalendarSyncController::states() {
  QPointer<CalendarSyncController> self(this);
  using S = kit::Stream<CalendarSyncState>;
  return S([self](S::DataFn onData, S::ErrorFn) {
    if (!self) return kit::Subscription();
    // Each subscriber gets the current state at once, then one per stateChanged; the controller as
    // context ends the connection with it as well as on cancel.
    onData(self->state());
    auto connection = QObject::connect(self.data(), &CalendarSyncController::stateChanged, self.data(), [self, onData] {
      if (self) onData(self->state());
    });
    return kit::Subscription([connection] { QObject::disconnect(connection); });
  });
}

void CalendarSyncController::setState(CalendarSyncState state) {
  state_ = std::move(state);
  emit stateChanged();
}

QFuture<void> CalendarSyncController::refresh() {
  if (!signedIn_ || !signedIn_()) return kit::readyFuture();
  // Tickets rise with each call and running_ counts calls in flight, so loading stays true until
  // the last one settles.
  const quint64 ticket = ++issued_;
  ++running_;
  setState(CalendarSyncState{state_.status, true});
  auto asked = kit::attempt([this] { return api_->status(); });
  return kit::settle(asked, this, [this, ticket](QFuture<IntegrationsStatus> answered) {
    --running_;
    std::optional<IntegrationsStatus> status = state_.status;
    // Reading the finished future rethrows a failed status call; either way loading is recomputed
    // and the known status kept unless a newer answer arrived.
    try {
      answered.waitForFinished();
      // An answer older than the one shown would take the page back in time.
      if (!answered.isCanceled() && answered.resultCount() > 0 && ticket > applied_) {
        // With refreshes 1 and 2 in flight and 2 answering first, applied_ becomes 2 and the later
        // answer of 1 is dropped.
        status = answered.result();
        applied_ = ticket;
      }
    } catch (...) {
      // Swallowed by design: the cards keep what they knew.
    }
    setState(CalendarSyncState{std::move(status), running_ > 0});
  });
}

QFuture<bool> CalendarSyncController::waitForFeishuBound(std::function<bool()> keepGoing, qint64 timeoutMs) {
  auto wait = std::make_shared<Wait>();
  wait->promise.start();
  QFuture<bool> answer = wait->promise.future();
  try {
    wait->keepGoing = std::move(keepGoing);
    // Without an interval source the pause is 3000 ms, and a negative interval becomes 0. The
    // deadline is on the monotonic clock, so wall-clock changes do not move it.
    wait->intervalMs = std::max<qint64>(0, pollInterval_ ? pollInterval_() : 3000);
    wait->deadlineMono = kit::Clock::current().monotonicMs() + timeoutMs;
  } catch (...) {
    // A throwing interval source or clock fails the returned future instead of escaping the call.
    wait->fail(std::current_exception());
    return answer;
  }
  // Expired waits are pruned first, so the list holds little beyond waits still running.
  waits_.erase(std::remove_if(waits_.begin(), waits_.end(), [](const std::weak_ptr<Wait>& w) { return w.expired(); }),
               waits_.end());
  waits_.push_back(wait);
  // The first status read comes after one pause, not at once.
  pollAfterPause(wait);
  return answer;
}

void CalendarSyncController::pollAfterPause(const std::shared_ptr<Wait>& wait) {
  if (wait->settled) return;
  // Checked before each pause, so a timeout of 0 or less answers false without any read.
  if (kit::Clock::current().monotonicMs() >= wait->deadlineMono) {
    wait->answer(false);
    return;
  }
  // The pause holds the wait alive; the controller holds it only weakly, so a
  // wait whose pause is dropped with the controller answers from ~Controller.
  wait->pause = kit::Clock::current().schedule(wait->intervalMs, this, [this, wait] { pollNow(wait); });
}

void CalendarSyncController::pollNow(const std::shared_ptr<Wait>& wait) {
  if (wait->settled) return;
  try {
    // A missing or false keepGoing ends the wait with false; one that throws fails it.
    if (!wait->keepGoing || !wait->keepGoing()) {
      wait->answer(false);
      return;
    }
  } catch (...) {
    wait->fail(std::current_exception());
    return;
  }
  auto asked = kit::attempt([this] { return api_->status(); });
  // Skipped when the controller goes first; its destructor answers false.
  kit::settle(asked, this, [this, wait](QFuture<IntegrationsStatus> answered) {
    if (wait->settled) return;
    try {
      answered.waitForFinished();
      // A cancelled or empty answer ends the wait with false instead of polling again.
      if (answered.isCanceled() || answered.resultCount() == 0) {
        wait->answer(false);
        return;
      }
      const IntegrationsStatus status = answered.result();
      applied_ = issued_;  // a refresh still on the wire started before this read
      // Each poll's status is also published, so pages see the change while the wait goes on.
      setState(CalendarSyncState{status, running_ > 0});
      if (status.feishu.bound) {
        wait->answer(true);
        return;
      }
    } catch (const ApiException&) {
      // The network or the service may recover before the deadline.
    } catch (...) {
      wait->fail(std::current_exception());
      return;
    }
    // Not bound yet, or a service failure: pause and ask again until the deadline.
    pollAfterPause(wait);
  });
}
