/*
 * Implements AES-256-GCM sealing and opening over OpenSSL, strict base64 decoding, and the two
 * JSON shapes E2eeCipher produces: the short {"n","d"} text used by key checks and the
 * {"e":1,"n","d"} payload envelope. sealBytes and openBytes do the raw work with a context made
 * per call; the E2eeCipher methods draw a fresh random nonce, encode with toBase64 and decode with
 * decodeBase64Strict before opening. Key material and plaintexts pass through wiping holders.
 */
#include "services/sync/e2ee_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

E2eeKeyBytes::~E2eeKeyBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

bool E2eeKeyBytes::operator==(const E2eeKeyBytes& other) const {
  return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), kSize) == 0;
}

namespace e2ee {
namespace {

// Deleter for the cipher context, so every early return and every throw in sealBytes and openBytes
// frees it.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// A QByteArray that is wiped before its memory goes back to the allocator.
struct WipedBytes {
  QByteArray bytes;
  ~WipedBytes() {
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
  }
};

QString toBase64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Answers none when the key is absent or holds anything but a string, so {"n": 5} is treated like
// a missing field.
std::optional<QString> textField(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

// Checks length and alphabet before decoding: "QUJ" fails the length test, and whitespace or the
// URL-safe '-' and '_' fail the character test.
std::optional<QByteArray> decodeBase64Strict(const QString& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
                    u == '/' || u == '=';
    if (!ok) return std::nullopt;
  }
  const QByteArray ascii = text.toLatin1();
  auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  // Re-encoding must give the input back; this rejects padding in the middle,
  // too much padding and non-zero bits after the last full byte.
  if (decoded.decoded.toBase64() != ascii) return std::nullopt;
  // Example: "QQ==" and "QR==" both decode to the single byte 0x41, but only "QQ==" re-encodes to
  // itself, so "QR==" is refused.
  return decoded.decoded;
}

// Throws E2eeError when OpenSSL cannot supply randomness, rather than returning bytes that were
// never filled.
QByteArray randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) {
    throw E2eeError(QStringLiteral("无法生成随机数"));
  }
  return out;
}

// Initialises in three steps: the cipher, then the nonce length, then key and nonce; the && chain
// skips every later call once one fails. GCM emits as many bytes as it takes, so a 5-byte
// plaintext gives 5 ciphertext bytes plus the 16-byte tag, 21 in all.
QByteArray sealBytes(const E2eeKeyBytes& key, const QByteArray& nonce, const QByteArray& plaintext) {
  if (nonce.size() != kNonceSize) throw E2eeError(QStringLiteral("加密失败"));
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  QByteArray out(plaintext.size() + kTagSize, Qt::Uninitialized);
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int total = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(),
                               reinterpret_cast<const unsigned char*>(nonce.constData())) == 1;
  ok = ok && EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(plaintext.constData()),
                               static_cast<int>(plaintext.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), o + total, &len) == 1;
  total += len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, o + total) == 1;
  // Any failed step, including a context that could not be allocated, ends in the same error.
  if (!ok) throw E2eeError(QStringLiteral("加密失败"));
  out.truncate(total + kTagSize);
  return out;
}

std::optional<QByteArray> openBytes(const E2eeKeyBytes& key, const QByteArray& nonce, const QByteArray& sealed) {
  // An input of exactly 16 bytes is only a tag and opens to an empty plaintext if the tag matches.
  if (nonce.size() != kNonceSize || sealed.size() < kTagSize) return std::nullopt;
  const qsizetype cipherLen = sealed.size() - kTagSize;
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  QByteArray out(cipherLen, Qt::Uninitialized);
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
  // The tag is the last 16 bytes and is copied out because EVP_CIPHER_CTX_ctrl takes a non-const
  // pointer.
  QByteArray tag = sealed.right(kTagSize);
  int len = 0;
  int total = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(),
                               reinterpret_cast<const unsigned char*>(nonce.constData())) == 1;
  ok = ok && EVP_DecryptUpdate(ctx.get(), o, &len, in, static_cast<int>(cipherLen)) == 1;
  total = len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), o + total, &len) == 1;
  if (!ok) {
    // A failed tag means the bytes already written are unauthenticated, so they are wiped before
    // being dropped.
    OPENSSL_cleanse(out.data(), static_cast<size_t>(out.size()));
    return std::nullopt;
  }
  total += len;
  out.truncate(total);
  return out;
}

}  // namespace e2ee

// The decoded bytes sit in WipedBytes so they are cleared on every path, also when a wrong length,
// say 31 bytes, makes the key none.
std::optional<E2eeCipher> E2eeCipher::fromBase64Key(const QString& text) {
  auto decoded = e2ee::decodeBase64Strict(text);
  if (!decoded) return std::nullopt;
  e2ee::WipedBytes raw{std::move(*decoded)};
  if (raw.bytes.size() != E2eeKeyBytes::kSize) return std::nullopt;
  return E2eeCipher(E2eeKeyBytes(reinterpret_cast<const unsigned char*>(raw.bytes.constData())));
}

// Builds a temporary byte array from the key; 32 bytes give 44 base64 characters ending in one
// '='.
QString E2eeCipher::keyBase64() const {
  return e2ee::toBase64(QByteArray(reinterpret_cast<const char*>(key_.data()), E2eeKeyBytes::kSize));
}

// Each call draws a new 12-byte nonce, so sealing the same text twice gives different output.
nlohmann::ordered_json E2eeCipher::sealText(const QByteArray& plaintext) const {
  const QByteArray nonce = e2ee::randomBytes(e2ee::kNonceSize);
  const QByteArray sealed = e2ee::sealBytes(key_, nonce, plaintext);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["n"] = e2ee::toBase64(nonce).toStdString();
  out["d"] = e2ee::toBase64(sealed).toStdString();
  return out;
}

std::optional<QByteArray> E2eeCipher::openText(const nlohmann::ordered_json& sealed) const {
  if (!sealed.is_object()) return std::nullopt;
  auto n = e2ee::textField(sealed, "n");
  auto d = e2ee::textField(sealed, "d");
  if (!n || !d) return std::nullopt;
  auto nonce = e2ee::decodeBase64Strict(*n);
  auto data = e2ee::decodeBase64Strict(*d);
  if (!nonce || !data) return std::nullopt;
  return e2ee::openBytes(key_, *nonce, *data);
}

nlohmann::ordered_json E2eeCipher::encryptPayload(const nlohmann::ordered_json& payload) const {
  // The serialised JSON is a plaintext copy of the payload, held so it is wiped once sealed.
  e2ee::WipedBytes plain{QByteArray::fromStdString(payload.dump())};
  const QByteArray nonce = e2ee::randomBytes(e2ee::kNonceSize);
  const QByteArray sealed = e2ee::sealBytes(key_, nonce, plain.bytes);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["e"] = 1;
  out["n"] = e2ee::toBase64(nonce).toStdString();
  out["d"] = e2ee::toBase64(sealed).toStdString();
  return out;
}

nlohmann::ordered_json E2eeCipher::decryptPayload(const nlohmann::ordered_json& envelope) const {
  const QString broken = QStringLiteral("密文已损坏");
  if (!envelope.is_object()) throw E2eeError(broken);
  auto n = e2ee::textField(envelope, "n");
  auto d = e2ee::textField(envelope, "d");
  if (!n || !d) throw E2eeError(broken);
  auto nonce = e2ee::decodeBase64Strict(*n);
  auto data = e2ee::decodeBase64Strict(*d);
  if (!nonce || !data) throw E2eeError(broken);
  // Tested before the nonce length, so a too-short ciphertext gets its own message even when the
  // nonce is also bad.
  if (data->size() < e2ee::kTagSize) throw E2eeError(QStringLiteral("密文长度不足"));
  if (nonce->size() != e2ee::kNonceSize) throw E2eeError(broken);
  auto opened = e2ee::openBytes(key_, *nonce, *data);
  if (!opened) throw E2eeError(QStringLiteral("解密失败"));
  e2ee::WipedBytes plain{std::move(*opened)};
  // Parses without exceptions; malformed JSON comes back discarded and is reported as a broken
  // envelope, and the plaintext is wiped when plain goes out of scope.
  auto parsed = nlohmann::ordered_json::parse(plain.bytes.constBegin(), plain.bytes.constEnd(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw E2eeError(broken);
  return parsed;
}
