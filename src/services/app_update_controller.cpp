/*
 * Turns the controller's signal-based state into a stream: each subscriber gets the current state
 * at once, then the whole state again on every stateChanged, until its subscription disconnects.
 */
#include "services/app_update_controller.h"

#include <QPointer>

AppUpdateController::AppUpdateController(AppUpdateState initial, QObject* parent)
    : QObject(parent), state_(std::move(initial)) {}

kit::Stream<AppUpdateState> AppUpdateController::states() {
  QPointer<AppUpdateController> self(this);
  return kit::Stream<AppUpdateState>(
      [self](kit::Stream<AppUpdateState>::DataFn onData, kit::Stream<AppUpdateState>::ErrorFn) {
        // A controller already destroyed yields an empty subscription and no value.
        if (!self) return kit::Subscription();
        onData(self->state());
        auto connection = QObject::connect(self.data(), &AppUpdateController::stateChanged, self.data(),
                                           [self, onData] {
                                             if (self) onData(self->state());
                                           });
        return kit::Subscription([connection] { QObject::disconnect(connection); });
      });
}
