/*
 * Ends a session by starting every account and sync key removal at once and merging the
 * preference-store removals into one future, so the caller waits for those alone.
 */
#include "services/sync/sync_prefs.h"

#include <QList>
#include <QFuture>

#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"

QFuture<void> SyncPrefs::clearSession(kit::SharedPreferences& prefs, SecureStore& secure) {
  QList<QFuture<void>> steps;
  auto prefsRemove = [&](const char* key) { steps.append(prefs.remove(QString::fromLatin1(key)).then([](bool) {})); };
  auto secretRemove = [&](const char* key) {
    // Nothing waits on the secure-store removal; only the preference removal queued next is
    // collected into steps.
    secure.remove(QString::fromLatin1(key));
    prefsRemove(key);
  };
  secretRemove(kToken);
  prefsRemove(kEmail);
  prefsRemove(kLastPushedAt);
  prefsRemove(kLastPulledSeq);
  prefsRemove(kLastSyncAt);
  secretRemove(kE2eeKey);
  prefsRemove(kE2eeRemote);
  return QtFuture::whenAll(steps.begin(), steps.end()).then([](const QList<QFuture<void>>&) {});
}
