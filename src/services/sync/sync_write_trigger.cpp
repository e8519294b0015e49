/*
 * Turns table writes into a background sync once writes go quiet. start subscribes once; each
 * write seen while signed in with automatic sync on arms the timer; when the timer fires it syncs,
 * or arms again if a sync is still running. The controller is asked on every write and every
 * firing, so signing out or switching automatic sync off takes effect at the next event.
 */
#include "services/sync/sync_write_trigger.h"

#include <QPointer>

#include "kit/core/clock.h"
#include "services/sync/sync_controller.h"

SyncWriteTrigger::SyncWriteTrigger(std::shared_ptr<SyncController> controller, TableListener listen, qint64 debounceMs,
                                   QObject* parent)
    : QObject(parent), controller_(std::move(controller)), listen_(std::move(listen)), debounceMs_(debounceMs) {}

SyncWriteTrigger::~SyncWriteTrigger() {
  timer_.cancel();
  subscription_.cancel();
}

void SyncWriteTrigger::start() {
  if (subscription_.active() || !listen_) return;
  // The listener can call back after this object is gone, so each notice checks the guarded
  // pointer first.
  QPointer<SyncWriteTrigger> self(this);
  subscription_ = listen_([self] {
    if (self && self->enabled()) self->arm();
  });
}

bool SyncWriteTrigger::enabled() const { return controller_->signedIn() && controller_->state().autoSync; }

void SyncWriteTrigger::arm() {
  timer_ = kit::Clock::current().schedule(debounceMs_, this, [this] { fire(); });
}

void SyncWriteTrigger::fire() {
  // Cleared before deciding, so pending() reads false unless the branch below arms again.
  timer_ = kit::Subscription();
  if (!enabled()) return;
  if (controller_->state().syncing) {
    arm();
    return;
  }
  // The message is dropped: a background sync reports nothing.
  controller_->syncNow();
}
