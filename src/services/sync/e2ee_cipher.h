#pragma once
// The symmetric half of end-to-end encryption: one 32-byte key, AES-256-GCM,
// and the payload envelope {"e": 1, "n": nonce, "d": ciphertext || tag}.
//
// Key bytes live only in E2eeKeyBytes, which wipes them when it goes, so a
// copy of the key never lingers in freed memory after a cipher is dropped.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "kit/core/result.h"

// A failed decryption or a malformed envelope; message() is a short Chinese text.
class E2eeError : public kit::Failure {
 public:
  using kit::Failure::Failure;
};

class E2eeKeyBytes {
 public:
  static constexpr int kSize = 32;
  E2eeKeyBytes() { bytes_.fill(0); }
  explicit E2eeKeyBytes(const unsigned char* data) { std::copy(data, data + kSize, bytes_.begin()); }
  E2eeKeyBytes(const E2eeKeyBytes&) = default;
  E2eeKeyBytes& operator=(const E2eeKeyBytes&) = default;
  ~E2eeKeyBytes();

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  // Constant-time, so comparing keys never tells how much of a guess was right.
  bool operator==(const E2eeKeyBytes& other) const;

 private:
  std::array<unsigned char, kSize> bytes_;
};

namespace e2ee {

inline constexpr int kNonceSize = 12;
inline constexpr int kTagSize = 16;

// Standard-alphabet, padded base64 that decodes only its canonical form:
// no whitespace, no missing padding, no stray bits in the last group.
std::optional<QByteArray> decodeBase64Strict(const QString& text);

// Fresh bytes from the operating system's secure random source.
QByteArray randomBytes(int count);

// AES-256-GCM without associated data; the result is ciphertext followed by the tag.
QByteArray sealBytes(const E2eeKeyBytes& key, const QByteArray& nonce, const QByteArray& plaintext);
// Fails (nullopt) on a bad tag, a wrong nonce length or a short input.
std::optional<QByteArray> openBytes(const E2eeKeyBytes& key, const QByteArray& nonce, const QByteArray& sealed);

}  // namespace e2ee

class E2eeCipher {
 public:
  explicit E2eeCipher(const E2eeKeyBytes& key) : key_(key) {}

  // The stored form of the key: base64 of exactly 32 bytes; anything else is none.
  static std::optional<E2eeCipher> fromBase64Key(const QString& text);
  QString keyBase64() const;
  const E2eeKeyBytes& key() const { return key_; }

  nlohmann::ordered_json encryptPayload(const nlohmann::ordered_json& payload) const;
  // Throws E2eeError on any defect: missing fields, bad base64, a nonce that is
  // not 12 bytes, a short ciphertext ("密文长度不足"), a failed tag, or a
  // plaintext that is not a JSON object.
  nlohmann::ordered_json decryptPayload(const nlohmann::ordered_json& envelope) const;

  // Encrypts and decrypts a short text; used for the key check.
  nlohmann::ordered_json sealText(const QByteArray& plaintext) const;
  std::optional<QByteArray> openText(const nlohmann::ordered_json& sealed) const;

 private:
  E2eeKeyBytes key_;
};
