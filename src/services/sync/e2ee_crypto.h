#pragma once
// Key derivation and the key check kept on the service.
//
// The key check lets a second device verify a pass phrase without the service
// ever seeing the key: it holds the salt, the Argon2id parameters and a fixed
// text sealed under the derived key. Derivation costs about 20 MiB and a good
// fraction of a second, so the *Async forms run it on a worker thread; the UI
// thread never calls the blocking ones.
#include <QFuture>
#include <QString>
#include <optional>

#include <nlohmann/json.hpp>

#include "services/sync/e2ee_cipher.h"

struct E2eeKdfParams {
  qint64 m = 19456;  // memory, KiB
  qint64 t = 2;      // iterations
  qint64 p = 1;      // parallelism
};

struct E2eeKeyCheck {
  QString keyCheck;  // the text stored on the service
  E2eeCipher cipher;
};

class E2ee {
 public:
  static constexpr int kSaltSize = 16;
  // Same on every device and in every version: changing it would lock every
  // existing account out of its own data.
  static constexpr const char* kCheckText = "TAVRIN-E2EE-V01";

  // Argon2id v1.3 over the UTF-8 bytes of the pass phrase. Throws E2eeError
  // when the parameters are refused by the library.
  static E2eeKeyBytes deriveKey(const QString& passphrase, const QByteArray& salt, const E2eeKdfParams& params);
  static E2eeKeyCheck createKeyCheck(const QString& passphrase);
  // None for a wrong pass phrase and for any malformed or out-of-bounds record.
  static std::optional<E2eeCipher> verifyKeyCheck(const QString& passphrase, const QString& keyCheck);

  // Only the check text, no derivation: does this stored key open this key check?
  static bool keyMatchesKeyCheck(const E2eeCipher& cipher, const QString& keyCheck);

  static QFuture<E2eeKeyCheck> createKeyCheckAsync(const QString& passphrase);
  static QFuture<std::optional<E2eeCipher>> verifyKeyCheckAsync(const QString& passphrase, const QString& keyCheck);
};

namespace e2ee {

inline constexpr const char* kExternalCalendarMarkers[] = {"来自飞书日历", "来自订阅日历"};

// Appointments imported from an outside calendar travel in the clear: the
// service itself wrote them and must keep reading them.
bool isExternalCalendarPayload(const QString& collection, const nlohmann::ordered_json& payload);

// The shape test the puller uses: e = 1 with text n and d is an envelope.
bool isEnvelope(const nlohmann::ordered_json& payload);
// n and d are text but e is not 1: not plain data either; such a payload must
// never be applied as if it were a row.
bool looksLikeForeignEnvelope(const nlohmann::ordered_json& payload);

}  // namespace e2ee
