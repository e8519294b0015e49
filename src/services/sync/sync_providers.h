#pragma once
// Providers of the sync subsystem that the rest of the program reads.
#include <memory>

#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/state/provider.h"
#include "data/app_database.h"
#include "services/secure_store.h"
#include "services/sync/e2ee_controller.h"
#include "services/sync/integrations_api.h"
#include "services/sync/sync_api.h"
#include "services/home_feed_service.h"
#include "services/sync/sync_controller.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_prefs.h"
#include "services/sync/sync_write_trigger.h"

namespace sync_providers {

namespace detail {
// The store is loaded before the root container exists; a container that was
// not given it must fail loudly instead of inventing an empty store.
[[noreturn]] void missingSharedPrefs();
}  // namespace detail

// The preference store loaded at start-up; main (and each test) overrides it.
inline const auto sharedPrefsProvider = kit::provider<kit::SharedPreferences>(
    [](kit::Ref&) -> std::shared_ptr<kit::SharedPreferences> { detail::missingSharedPrefs(); });

}  // namespace sync_providers

// ---- sync engine, controllers and the write trigger ----

namespace sync_providers::detail {
// A cipher only while the account has encryption on and a valid key is stored.
SyncEngine::CipherSupplier cipherSupplier(std::shared_ptr<kit::SharedPreferences> prefs,
                                          std::shared_ptr<SecureStore> secure);
// AuthController::clearSession of the container, so the account state ends
// together with the stored session.
QFuture<void> endSession(kit::ProviderContainer& container);
}  // namespace sync_providers::detail

// How long the write trigger waits after the last write (ms).
inline const auto syncWriteDebounceProvider = kit::stateProvider<qint64>([](kit::Ref&) { return qint64(3000); });

inline const auto syncEngineProvider = kit::provider<SyncEngine>([](kit::Ref& ref) {
  ref.watch(sync_providers::sharedPrefsProvider);
  ref.watch(databaseProvider);
  ref.watch(syncApiProvider);
  auto& c = ref.container();
  auto prefs = c.readShared(sync_providers::sharedPrefsProvider);
  auto secure = c.readShared(secureStoreProvider);
  return std::make_shared<SyncEngine>(c.readShared(databaseProvider), c.readShared(syncApiProvider), prefs, secure,
                                      sync_providers::detail::cipherSupplier(prefs, secure));
});

inline const auto e2eeControllerProvider = kit::provider<E2eeController>([](kit::Ref& ref) {
  ref.watch(syncApiProvider);
  ref.watch(sync_providers::sharedPrefsProvider);
  kit::ProviderContainer* container = &ref.container();
  E2eeController::Hooks hooks;
  hooks.repush = [container](E2eeController::Progress progress) {
    return container->read(syncEngineProvider).repushAll(std::move(progress)).then([](SyncResult) {});
  };
  hooks.catchUp = [container] { return container->read(syncEngineProvider).syncNow().then([](SyncResult) {}); };
  hooks.unlocked = [container] { container->read(syncEngineProvider).invalidateRuns(); };
  return std::make_shared<E2eeController>(container->readShared(syncApiProvider),
                                          container->readShared(sync_providers::sharedPrefsProvider),
                                          container->readShared(secureStoreProvider), std::move(hooks));
});

inline const auto e2eeUiStateProvider = kit::streamProvider<E2eeUiState>(
    [](kit::Ref& ref) { return ref.watch(e2eeControllerProvider).states(); });

inline const auto syncControllerProvider = kit::provider<SyncController>([](kit::Ref& ref) {
  ref.watch(syncEngineProvider);
  kit::ProviderContainer* container = &ref.container();
  auto prefs = container->readShared(sync_providers::sharedPrefsProvider);
  auto secure = container->readShared(secureStoreProvider);
  SyncController::Hooks hooks;
  hooks.clearSession = [container] { return sync_providers::detail::endSession(*container); };
  hooks.resetEncryption = [container] { container->read(e2eeControllerProvider).resetAfterLogout(); };
  hooks.encryptionChanged = [container] { container->read(e2eeControllerProvider).reload(); };
  hooks.afterSync = [container] { return container->read(homeFeedProvider).syncNow(); };
  return std::make_shared<SyncController>(container->readShared(syncEngineProvider), container->readShared(syncApiProvider),
                                          container->readShared(integrationsApiProvider), prefs, secure,
                                          std::move(hooks));
});

inline const auto syncUiStateProvider = kit::streamProvider<SyncUiState>(
    [](kit::Ref& ref) { return ref.watch(syncControllerProvider).states(); });

inline const auto syncWriteTriggerProvider = kit::provider<SyncWriteTrigger>([](kit::Ref& ref) {
  ref.watch(syncControllerProvider);
  auto& c = ref.container();
  auto db = c.readShared(databaseProvider);
  SyncWriteTrigger::TableListener listen = [db](std::function<void()> onWrite) {
    return db->listenTableUpdates([onWrite](const QSet<QString>&) { onWrite(); });
  };
  return std::make_shared<SyncWriteTrigger>(c.readShared(syncControllerProvider), std::move(listen),
                                            ref.watch(syncWriteDebounceProvider));
});

