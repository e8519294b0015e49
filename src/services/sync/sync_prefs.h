#pragma once
// The account and sync keys, and the one place that ends a session.
#include <QFuture>

namespace kit {
class SharedPreferences;
}
class SecureStore;

class SyncPrefs {
 public:
  // Secure store.
  static constexpr const char* kToken = "sync.token";
  static constexpr const char* kE2eeKey = "sync.e2ee.key";
  // Preference store.
  static constexpr const char* kEmail = "sync.email";
  static constexpr const char* kLastPushedAt = "sync.lastPushedAt";
  static constexpr const char* kLastPulledSeq = "sync.lastPulledSeq";
  static constexpr const char* kLastSyncAt = "sync.lastSyncAt";
  static constexpr const char* kAuto = "sync.auto";
  static constexpr const char* kE2eeRemote = "sync.e2ee.remote";

  // Removes every account and sync key but the automatic-sync switch, in the
  // order token, e-mail, push watermark, pull position, last sync time,
  // encryption key, server encryption flag. The two secrets go from the
  // secure store and from the preference store alike, so nothing of the
  // account survives anywhere. The secrets leave memory at once and the
  // keychain in the background: a keychain that prompts or never answers
  // must not hold up a sign-in or sign-out, so the future settles when the
  // preference store has every removal.
  static QFuture<void> clearSession(kit::SharedPreferences& prefs, SecureStore& secure);
};
