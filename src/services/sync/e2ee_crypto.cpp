/*
 * Turns a passphrase into an AES key with Argon2id and ties the two together through a key-check
 * record: base64 of a JSON object holding version, salt, Argon2 parameters and a check text sealed
 * under the derived key. createKeyCheck builds such a record; verifyKeyCheck parses one from the
 * service, derives the key again and accepts the passphrase only when the check opens to the
 * expected text. The async forms run this work on Qt's thread pool. Small predicates at the end
 * classify payloads by their JSON shape.
 */
#include "services/sync/e2ee_crypto.h"

#include <QtConcurrent/QtConcurrentRun>
#include <argon2.h>
#include <openssl/crypto.h>

#include <cmath>

namespace {

// What a key check read from the service may ask for. The upper bounds keep
// a hostile or corrupted record from making this device allocate gigabytes
// or spin for minutes; the lower ones are what Argon2 itself requires.
constexpr qint64 kMaxParallelism = 16;
// 1'048'576 KiB is 1 GiB.
constexpr qint64 kMaxMemoryKiB = 1'048'576;
constexpr qint64 kMaxIterations = 16;
constexpr qsizetype kMinSalt = 8;
constexpr qsizetype kMaxSalt = 64;

// Holds the passphrase's UTF-8 bytes for Argon2 and wipes them when it goes.
struct WipedUtf8 {
  QByteArray bytes;
  explicit WipedUtf8(const QString& text) : bytes(text.toUtf8()) {}
  ~WipedUtf8() {
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
  }
};

// A JSON number truncated towards zero, or none when it is not a number or
// too large to be any of our bounded parameters.
std::optional<qint64> truncatedInt(const nlohmann::ordered_json& value) {
  // Unsigned values above 2^40 are refused, so the cast to qint64 cannot overflow; signed values
  // pass as they are and the range checks later reject negatives.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(1) << 40) return std::nullopt;
      return static_cast<qint64>(u);
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Floats are truncated towards zero, so 3.9 gives 3 and -2.5 gives -2.
    if (!std::isfinite(d) || std::fabs(d) > 1e12) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  }
  return std::nullopt;
}

struct ParsedKeyCheck {
  QByteArray salt;
  E2eeKdfParams params;
  nlohmann::ordered_json check;
};

std::optional<ParsedKeyCheck> parseKeyCheck(const QString& keyCheck) {
  auto raw = e2ee::decodeBase64Strict(keyCheck);
  if (!raw) return std::nullopt;
  auto json = nlohmann::ordered_json::parse(raw->constBegin(), raw->constEnd(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto v = json.find("v");
  // Both tests are needed: 1.5 truncates to 1 but fails the exact comparison, while 1 and 1.0 pass
  // both.
  if (v == json.end() || !v->is_number() || truncatedInt(*v) != 1 || v->get<double>() != 1.0) return std::nullopt;
  auto salt = json.find("salt");
  if (salt == json.end() || !salt->is_string()) return std::nullopt;
  auto saltBytes = e2ee::decodeBase64Strict(QString::fromStdString(salt->get<std::string>()));
  if (!saltBytes || saltBytes->size() < kMinSalt || saltBytes->size() > kMaxSalt) return std::nullopt;
  ParsedKeyCheck out;
  out.salt = *saltBytes;
  // Each of m, t and p must be present and numeric; the first one missing makes the whole record
  // none.
  for (auto [key, target] : {std::pair{"m", &out.params.m}, std::pair{"t", &out.params.t}, std::pair{"p", &out.params.p}}) {
    auto it = json.find(key);
    if (it == json.end()) return std::nullopt;
    auto n = truncatedInt(*it);
    if (!n) return std::nullopt;
    *target = *n;
  }
  const auto& p = out.params;
  if (p.p < 1 || p.p > kMaxParallelism) return std::nullopt;
  // Argon2 needs at least 8 KiB of memory per lane, so p = 4 requires m of 32 or more.
  if (p.m < 8 * p.p || p.m > kMaxMemoryKiB) return std::nullopt;
  if (p.t < 1 || p.t > kMaxIterations) return std::nullopt;
  auto check = json.find("check");
  if (check == json.end() || !check->is_object()) return std::nullopt;
  out.check = *check;
  return out;
}

bool opensToCheckText(const E2eeCipher& cipher, const nlohmann::ordered_json& check) {
  auto text = cipher.openText(check);
  // The opened text must equal kCheckText byte for byte; a wrong key fails the tag and gives none
  // first.
  return text && *text == QByteArray(E2ee::kCheckText);
}

}  // namespace

E2eeKeyBytes E2ee::deriveKey(const QString& passphrase, const QByteArray& salt, const E2eeKdfParams& params) {
  WipedUtf8 pwd(passphrase);
  E2eeKeyBytes key;
  const int rc = argon2id_hash_raw(static_cast<uint32_t>(params.t), static_cast<uint32_t>(params.m),
                                   static_cast<uint32_t>(params.p), pwd.bytes.constData(),
                                   static_cast<size_t>(pwd.bytes.size()), salt.constData(),
                                   static_cast<size_t>(salt.size()), key.data(), E2eeKeyBytes::kSize);
  // Any Argon2 error is thrown; verifyKeyCheck turns it into none.
  if (rc != ARGON2_OK) throw E2eeError(QStringLiteral("密钥派生失败"));
  return key;
}

E2eeKeyCheck E2ee::createKeyCheck(const QString& passphrase) {
  const E2eeKdfParams params;
  const QByteArray salt = e2ee::randomBytes(kSaltSize);
  E2eeCipher cipher(deriveKey(passphrase, salt, params));
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["v"] = 1;
  // Standard padded base64, the form decodeBase64Strict accepts when the record is read back.
  record["salt"] = salt.toBase64().toStdString();
  record["m"] = params.m;
  record["t"] = params.t;
  record["p"] = params.p;
  record["check"] = cipher.sealText(QByteArray(kCheckText));
  const QByteArray text = QByteArray::fromStdString(record.dump());
  return E2eeKeyCheck{QString::fromLatin1(text.toBase64()), cipher};
}

// A malformed record, a failed derivation and a wrong passphrase all give none, so callers cannot
// tell them apart.
std::optional<E2eeCipher> E2ee::verifyKeyCheck(const QString& passphrase, const QString& keyCheck) {
  try {
    auto parsed = parseKeyCheck(keyCheck);
    if (!parsed) return std::nullopt;
    E2eeCipher cipher(deriveKey(passphrase, parsed->salt, parsed->params));
    if (!opensToCheckText(cipher, parsed->check)) return std::nullopt;
    return cipher;
  } catch (...) {
    return std::nullopt;
  }
}

// Uses the given key directly and runs no Argon2, so it is cheap.
bool E2ee::keyMatchesKeyCheck(const E2eeCipher& cipher, const QString& keyCheck) {
  try {
    auto parsed = parseKeyCheck(keyCheck);
    return parsed && opensToCheckText(cipher, parsed->check);
  } catch (...) {
    return false;
  }
}

QFuture<E2eeKeyCheck> E2ee::createKeyCheckAsync(const QString& passphrase) {
  // The passphrase is captured by value, so the worker thread has its own copy.
  return QtConcurrent::run([passphrase] { return createKeyCheck(passphrase); });
}

QFuture<std::optional<E2eeCipher>> E2ee::verifyKeyCheckAsync(const QString& passphrase, const QString& keyCheck) {
  return QtConcurrent::run([passphrase, keyCheck] { return verifyKeyCheck(passphrase, keyCheck); });
}

namespace e2ee {

bool isExternalCalendarPayload(const QString& collection, const nlohmann::ordered_json& payload) {
  // Only appointments with a string note containing any of the markers count.
  if (collection != QLatin1String("appointments") || !payload.is_object()) return false;
  auto note = payload.find("note");
  if (note == payload.end() || !note->is_string()) return false;
  const auto& text = note->get_ref<const std::string&>();
  for (const char* marker : kExternalCalendarMarkers) {
    if (text.find(marker) != std::string::npos) return true;
  }
  return false;
}

namespace {
bool hasTextNandD(const nlohmann::ordered_json& payload) {
  if (!payload.is_object()) return false;
  auto n = payload.find("n");
  auto d = payload.find("d");
  return n != payload.end() && n->is_string() && d != payload.end() && d->is_string();
}
bool eIsOne(const nlohmann::ordered_json& payload) {
  auto e = payload.find("e");
  // e must be numerically 1, so 1 and 1.0 both match.
  return e != payload.end() && e->is_number() && e->get<double>() == 1.0;
}
}  // namespace

bool isEnvelope(const nlohmann::ordered_json& payload) { return hasTextNandD(payload) && eIsOne(payload); }

// Matches string n and d fields without e equal to 1, for example {"n":"…","d":"…"} or one with
// "e": 2.
bool looksLikeForeignEnvelope(const nlohmann::ordered_json& payload) {
  return hasTextNandD(payload) && !eIsOne(payload);
}

}  // namespace e2ee
