/*
 * Out-of-line helpers for the sync providers: the failure raised when no preference store was
 * supplied, the engine's cipher supplier, and the path that ends a session through the auth
 * controller.
 */
#include "services/sync/sync_providers.h"

#include "services/sync/auth_controller.h"

namespace sync_providers::detail {

void missingSharedPrefs() { throw kit::StateError(QStringLiteral("sharedPrefsProvider 需要在 main 里 override")); }

}  // namespace sync_providers::detail

namespace sync_providers::detail {

SyncEngine::CipherSupplier cipherSupplier(std::shared_ptr<kit::SharedPreferences> prefs,
                                          std::shared_ptr<SecureStore> secure) {
  return [prefs, secure]() -> std::optional<E2eeCipher> {
    // Read again on each call, so the engine sees the current flag at every sync; a flag that is
    // missing or not a boolean counts as off, and no stored key is then looked up.
    if (!prefs->getBool(QString::fromLatin1(SyncPrefs::kE2eeRemote)).value_or(false)) return std::nullopt;
    return E2eeController::storedCipher(*secure);
  };
}

QFuture<void> endSession(kit::ProviderContainer& container) { return container.read(authControllerProvider).clearSession(); }

}  // namespace sync_providers::detail
