#pragma once
// The start-up sequence of the app logic. Each step is awaited on the event
// loop before the next; nothing blocks, and the call returns at once.
//
//   1. bindings (the toolkit and the locale the first message box needs)
//   2. the notification service (a failure there does not stop start-up)
//   3. the preference store, loaded once; if it cannot be loaded a message
//      box says so and the program exits with 1, so no process is left
//      without a window
//   4. the secure credential store (token and encryption key), opened
//      without waiting: what the preference file still holds of them is in
//      memory at once, and the keychain's own answer comes in later (it may
//      sit on a prompt for as long as nobody answers it)
//   5. the root provider container, overriding the preference store and the
//      secure store with these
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
  // Answers at once; nothing may wait on the keychain here. Empty: the secure
  // store is left to its provider (tests that sign nobody in). A throw or no
  // store gives one that keeps the secrets in memory for this run.
  std::function<std::shared_ptr<SecureStore>(std::shared_ptr<kit::SharedPreferences>)> openSecureStore;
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
