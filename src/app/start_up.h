#pragma once
// The start-up sequence of the app logic. Each step is awaited on the event
// loop before the next; nothing blocks, and the call returns at once.
//
//   1. bindings (the toolkit and the locale the first message box needs)
//   2. the notification service (a failure there does not stop start-up)
//   3. the preference store, loaded once; if it cannot be loaded a message
//      box says so and the program exits with 1, so no process is left
//      without a window
//   4. the secure credential store (token and encryption key) read into
//      memory, so whether a session exists is known without waiting
//   5. the root provider container, overriding the preference store and the
//      secure store with the loaded ones
//   6. the root view OrvantaApp, wrapped by the sync lifecycle, filling `host`
#include <QFuture>
#include <QWidget>
#include <functional>
#include <memory>

namespace kit {
class ProviderContainer;
class SharedPreferences;
}  // namespace kit
class SecureStore;

struct StartUpSteps {
  std::function<void()> initBindings;                                            // may throw: start-up stops
  std::function<QFuture<void>()> initNotifications;                              // failures are passed over
  std::function<QFuture<std::shared_ptr<kit::SharedPreferences>>()> loadPreferences;
  // Empty: the secure store is left to its provider (tests that sign nobody in).
  std::function<QFuture<std::shared_ptr<SecureStore>>(std::shared_ptr<kit::SharedPreferences>)> loadSecureStore;
  std::function<QWidget*(kit::ProviderContainer&, QWidget* rootView)> wrapRootView;  // empty: the root view as is
  std::function<void(int code)> exit;                                            // ends the program
};

// The future gives the root container once the root view is in `host`, or
// fails when start-up stopped. The container lives as long as `host`: when
// the host goes, the root view goes first and then the container is
// disposed, which closes the database and stops the services' timers.
QFuture<kit::ProviderContainer*> startUp(QWidget* host, StartUpSteps steps);

// The text shown when the preference store cannot be loaded.
QString preferencesFailedText();
