#include "features/daily/daily_providers.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>

namespace daily_providers {

QFuture<std::shared_ptr<kit::SharedPreferences>> sharedPrefs(kit::ProviderContainer& container) {
  using Prefs = std::shared_ptr<kit::SharedPreferences>;
  struct Waiting {
    QPromise<Prefs> promise;
    kit::Watch watch;
    bool settled = false;
  };
  auto waiting = std::make_shared<Waiting>();
  waiting->promise.start();
  QFuture<Prefs> future = waiting->promise.future();
  // The listener keeps the waiting state alive until the store has loaded;
  // the watch is then dropped on the next turn of the loop, which also ends
  // that cycle of ownership.
  waiting->watch = container.watch(daily_providers::sharedPrefsProvider, nullptr, [waiting](const kit::AsyncValue<Prefs>& value) {
    if (waiting->settled || value.isLoading()) return;
    waiting->settled = true;
    if (value.hasError()) {
      waiting->promise.setException(value.error().exception
                                        ? value.error().exception
                                        : std::make_exception_ptr(kit::Failure(value.error().message)));
    } else {
      waiting->promise.addResult(value.value());
    }
    waiting->promise.finish();
    QTimer::singleShot(0, QCoreApplication::instance(), [weak = std::weak_ptr<Waiting>(waiting)] {
      if (auto w = weak.lock()) w->watch.reset();
    });
  });
  return future;
}

}  // namespace daily_providers
