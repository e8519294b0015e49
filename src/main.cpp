// The app logic's entry point: the engine calls orvanta_app_main with the
// widget the app fills, and the start-up sequence runs on from there.
#include <QApplication>
#include <QWidget>

#include "app/app_router.h"
#include "app/orvanta_app.h"
#include "app/start_up.h"
#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "services/notification_service.h"
#include "services/secure_store.h"
#include "services/sync/sync_lifecycle.h"

namespace {

void initBindings() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw kit::StateError(QStringLiteral("界面尚未初始化"));
  }
  // The first window the user may see is the start-up failure box: it
  // already speaks Chinese.
  OrvantaApp::installLocale();
}

// A tapped reminder opens its planning flow over whatever page is shown and
// brings the window forward. Before the root view exists (or after it has
// gone) appRouter() throws and the tap is dropped.
void openFromReminder(const QString& route) {
  kit::Router& router = appRouter();
  router.push(route);
  QWidget* window = router.view() ? router.view()->window() : nullptr;
  if (!window) return;
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

// Start-up hook of the reminders: time zones, the notification channel and
// its tap handler. It never fails and never waits long: without a
// notification service the reminders are reported unavailable and the
// window opens all the same.
QFuture<void> initNotifications() { return NotificationService::init(openFromReminder); }

// Start-up hook of sync: after the first frame the write trigger starts and an
// automatic sync runs, and again on every return to the foreground.
QWidget* wrapInSyncLifecycle(kit::ProviderContainer& container, QWidget* rootView) {
  return new SyncLifecycle(container, rootView);
}

}  // namespace

extern "C" Q_DECL_EXPORT int orvanta_app_main(QWidget* host) {
  if (!host) return 1;
  StartUpSteps steps;
  steps.initBindings = initBindings;
  steps.initNotifications = initNotifications;
  steps.loadPreferences = [] { return kit::SharedPreferences::load(); };
  steps.openSecureStore = [](std::shared_ptr<kit::SharedPreferences> prefs) -> std::shared_ptr<SecureStore> {
    return KeychainSecureStore::open(std::move(prefs));
  };
  steps.wrapRootView = wrapInSyncLifecycle;
  steps.exit = [](int code) { QCoreApplication::exit(code); };
  startUp(host, std::move(steps));
  return 0;
}
