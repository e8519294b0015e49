// The key check and the payload envelope against an independent implementation,
// and the ways a malformed or hostile record must fail.
#include <gtest/gtest.h>

#include "reference.h"
#include "services/sync/e2ee_crypto.h"
#include "support/wait.h"

using Json = nlohmann::ordered_json;

namespace {

// Checks the key-check record and the payload envelope both ways against a separate Python
// implementation, then feeds verifyKeyCheck, keyMatchesKeyCheck, decryptPayload and fromBase64Key
// tables of broken input that each must refuse. The key-check text is base64 of a JSON object, and
// the helpers below decode and re-encode it as ordered JSON, so a case can edit one field of a
// genuine record. samplePayload holds nulls, a large integer, CJK text, quotes, a backslash and a
// tab, so a round trip also checks escaping and key order.
QString keyHex(const E2eeCipher& cipher) {
  // The reference prints keys as hex, so the 32 raw key bytes are hex-encoded for comparison.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(cipher.key().data()), 32).toHex());
}

Json decodeKeyCheck(const QString& text) {
  // nlohmann's parse throws on text that is not JSON, so a malformed record fails the test here
  // rather than silently.
  const QByteArray raw = QByteArray::fromBase64(text.toLatin1());
  return Json::parse(raw.constBegin(), raw.constEnd());
}

QString encodeKeyCheck(const Json& record) {
  // ordered_json keeps insertion order, so re-encoding an edited record preserves the original
  // field order.
  return QString::fromLatin1(QByteArray::fromStdString(record.dump()).toBase64());
}

Json samplePayload() {
  Json p = Json::object();
  p["goalUuid"] = nullptr;
  // This value is larger than 2^31, so it checks that 64-bit integers survive encryption.
  p["date"] = 1700000000000;
  p["priority"] = "A";
  p["title"] = "给妈妈打电话 \"quoted\" \\ tab\t";
  p["completedAt"] = nullptr;
  return p;
}

}  // namespace

TEST(E2eeCrossCheck, KeyCheckMadeHereVerifiesInReferenceWithTheSameKey) {
  const QString passphrase = QStringLiteral("正确的马 battery 订书钉");
  auto made = E2ee::createKeyCheck(passphrase);

  auto answer = reference::runJson({QStringLiteral("verify"), passphrase}, made.keyCheck.toLatin1());
  // The reference reports the field order it found, outer fields first and then the fields inside
  // check after the bar.
  EXPECT_EQ(answer["order"], "v,salt,m,t,p,check|n,d");
  EXPECT_EQ(answer["text"], E2ee::kCheckText);
  EXPECT_EQ(QString::fromStdString(answer["key"].get<std::string>()), keyHex(made.cipher));
  EXPECT_EQ(std::string(E2ee::kCheckText).size(), 15u);

  const Json record = decodeKeyCheck(made.keyCheck);
  // Default parameters are memory 19456, 2 iterations and parallelism 1, with a 16-byte salt.
  EXPECT_EQ(record["m"], 19456);
  EXPECT_EQ(record["t"], 2);
  EXPECT_EQ(record["p"], 1);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(record["salt"].get<std::string>())).size(), 16);

  auto verified = E2ee::verifyKeyCheck(passphrase, made.keyCheck);
  ASSERT_TRUE(verified);
  EXPECT_TRUE(verified->key() == made.cipher.key());
  // Adding one trailing space makes verification fail, so the passphrase is not trimmed.
  EXPECT_FALSE(E2ee::verifyKeyCheck(passphrase + QStringLiteral(" "), made.keyCheck));
}

TEST(E2eeCrossCheck, EnvelopeMadeHereDecryptsInReference) {
  auto cipher = E2ee::createKeyCheck(QStringLiteral("passphrase-1")).cipher;
  const Json envelope = cipher.encryptPayload(samplePayload());
  const QByteArray plain = reference::run({QStringLiteral("decrypt"), keyHex(cipher)},
                                          QByteArray::fromStdString(envelope.dump()));
  // Same keys in the same order, same values.
  EXPECT_EQ(Json::parse(plain.constBegin(), plain.constEnd()).dump(), samplePayload().dump());
}

TEST(E2eeCrossCheck, RecordsMadeByReferenceOpenHere) {
  const QString passphrase = QStringLiteral("另一台设备的口令");
  // Arguments after the check text follow the order noted in the bounds test below: memory,
  // iterations, parallelism, salt length and version.
  auto made = reference::runJson({QStringLiteral("make"), passphrase, QString::fromLatin1(E2ee::kCheckText),
                                  "19456", "2", "1", "16", "1"});
  auto cipher = E2ee::verifyKeyCheck(passphrase, QString::fromStdString(made["keyCheck"].get<std::string>()));
  ASSERT_TRUE(cipher);
  EXPECT_EQ(keyHex(*cipher), QString::fromStdString(made["key"].get<std::string>()));

  const QByteArray envelopeText = reference::run({QStringLiteral("encrypt"), keyHex(*cipher)},
                                                 QByteArray::fromStdString(samplePayload().dump()));
  const Json envelope = Json::parse(envelopeText.constBegin(), envelopeText.constEnd());
  // The reference's envelope must also pass this side's shape test.
  EXPECT_TRUE(e2ee::isEnvelope(envelope));
  EXPECT_EQ(cipher->decryptPayload(envelope).dump(), samplePayload().dump());
}

// Each of these records is genuine (it opens under the pass phrase), so only
// the version check and the parameter bounds can refuse it.
TEST(E2eeKeyCheck, RecordsOutsideTheBoundsDoNotVerifyEvenWithTheRightPassphrase) {
  struct Case {
    const char* name;
    QStringList params;  // m t p saltlen v
    bool verifies;
  };
  // Each rejected case is just over one bound and leaves the others valid. Parallelism 17 uses
  // memory 136 = 8 × 17 so the floor of 8 per lane still holds, and the upper case uses memory 128
  // = 8 × 16 for parallelism 16.
  const Case cases[] = {
      {"smallest accepted parameters", {"8", "1", "1", "8", "1"}, true},
      {"largest accepted iterations and parallelism", {"128", "16", "16", "64", "1"}, true},
      {"version 2", {"19456", "2", "1", "16", "2"}, false},
      {"17 iterations", {"8", "17", "1", "16", "1"}, false},
      {"parallelism 17", {"136", "1", "17", "16", "1"}, false},
      {"salt of 65 bytes", {"8", "1", "1", "65", "1"}, false},
  };
  const QString passphrase = QStringLiteral("bounds-check");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's five parameters are appended after the make command, passphrase and check text.
    auto made = reference::runJson(QStringList{QStringLiteral("make"), passphrase, QString::fromLatin1(E2ee::kCheckText)} +
                                   c.params);
    const QString keyCheck = QString::fromStdString(made["keyCheck"].get<std::string>());
    EXPECT_EQ(E2ee::verifyKeyCheck(passphrase, keyCheck).has_value(), c.verifies);
  }
}

TEST(E2eeKeyCheck, MalformedRecordsDoNotVerify) {
  const QString passphrase = QStringLiteral("malformed-check");
  auto made = E2ee::createKeyCheck(passphrase);
  const Json good = decodeKeyCheck(made.keyCheck);
  struct Case {
    const char* name;
    std::function<QString()> record;
  };
  // Each case gets a generator holding its own copy of good, so edits never leak between cases.
  auto edited = [&](std::function<void(Json&)> edit) {
    return [good, edit] {
      Json r = good;
      edit(r);
      return encodeKeyCheck(r);
    };
  };
  const Case cases[] = {
      {"memory above one GiB", edited([](Json& r) { r["m"] = 1'048'577; })},
      {"memory below 8 per lane", edited([](Json& r) { r["m"] = 7; })},
      {"iterations 0", edited([](Json& r) { r["t"] = 0; })},
      {"parameter as text", edited([](Json& r) { r["m"] = "19456"; })},
      {"salt of 7 bytes", edited([](Json& r) { r["salt"] = "AAAAAAAAAA=="; })},
      {"salt not base64", edited([](Json& r) { r["salt"] = "not base64!"; })},
      {"nonce of 11 bytes", edited([](Json& r) { r["check"]["n"] = "AAAAAAAAAAAAAAA="; })},
      {"check missing", edited([](Json& r) { r.erase("check"); })},
      {"check tampered", edited([](Json& r) {
         // Flips the lowest bit of the first data byte; the record still parses, so only the
         // check's authentication can reject it.
         auto d = QByteArray::fromBase64(QByteArray::fromStdString(r["check"]["d"].get<std::string>()));
         d[0] = static_cast<char>(d[0] ^ 1);
         r["check"]["d"] = d.toBase64().toStdString();
       })},
      {"record not an object", [] { return QString::fromLatin1(QByteArray("[1]").toBase64()); }},
      {"record not base64", [&] { return made.keyCheck + QStringLiteral("\n"); }},
      {"record base64 without padding", [&] {
         // Strips the '=' padding; if the record had none, its last character is dropped instead,
         // so the case always differs from the genuine text.
         QString t = made.keyCheck;
         while (t.endsWith('=')) t.chop(1);
         return t == made.keyCheck ? t.left(t.size() - 1) : t;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(E2ee::verifyKeyCheck(passphrase, c.record()));
    // keyMatchesKeyCheck must reject the same inputs even when given the correct key.
    EXPECT_FALSE(E2ee::keyMatchesKeyCheck(made.cipher, c.record()));
  }
  EXPECT_TRUE(E2ee::keyMatchesKeyCheck(made.cipher, made.keyCheck));
  // A second createKeyCheck with the same passphrase gives a key that must not match the first
  // record.
  EXPECT_FALSE(E2ee::keyMatchesKeyCheck(E2ee::createKeyCheck(passphrase).cipher, made.keyCheck));
}

TEST(E2eeKeyCheck, AsyncFormsRunOffTheCallingThread) {
  const QString passphrase = QStringLiteral("async-pass");
  auto made = testing_support::await(E2ee::createKeyCheckAsync(passphrase));
  auto verified = testing_support::await(E2ee::verifyKeyCheckAsync(passphrase, made.keyCheck));
  ASSERT_TRUE(verified);
  EXPECT_TRUE(verified->key() == made.cipher.key());
  EXPECT_FALSE(testing_support::await(E2ee::verifyKeyCheckAsync(QStringLiteral("wrong"), made.keyCheck)));
}

TEST(E2eeEnvelope, RoundTripsAndNeverRepeatsANonce) {
  auto cipher = E2ee::createKeyCheck(QStringLiteral("roundtrip")).cipher;
  const Json a = cipher.encryptPayload(samplePayload());
  const Json b = cipher.encryptPayload(samplePayload());
  // The serialised envelope starts with e set to 1 as its first key.
  EXPECT_EQ(a.dump().substr(0, 6), R"({"e":1)");
  std::vector<std::string> keys;
  for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"e", "n", "d"}));
  // Two encryptions of the same payload must differ in nonce and data, and both must still
  // decrypt.
  EXPECT_NE(a["n"], b["n"]);
  EXPECT_NE(a["d"], b["d"]);
  EXPECT_EQ(cipher.decryptPayload(a).dump(), samplePayload().dump());
  EXPECT_EQ(cipher.decryptPayload(b).dump(), samplePayload().dump());
}

TEST(E2eeEnvelope, DefectsFailToDecrypt) {
  auto cipher = E2ee::createKeyCheck(QStringLiteral("defects")).cipher;
  const Json good = cipher.encryptPayload(samplePayload());
  // Copies good and overwrites one field, so each case breaks exactly one thing.
  auto with = [&](const char* key, Json value) {
    Json e = good;
    e[key] = std::move(value);
    return e;
  };
  // Seals arbitrary bytes with a fresh 12-byte nonce under the right key. Decryption then
  // authenticates, and only the plaintext checks can refuse it.
  auto sealedRaw = [&](const QByteArray& plain) {
    const QByteArray nonce = e2ee::randomBytes(12);
    Json e = Json::object();
    e["e"] = 1;
    e["n"] = nonce.toBase64().toStdString();
    e["d"] = e2ee::sealBytes(cipher.key(), nonce, plain).toBase64().toStdString();
    return e;
  };
  struct Case {
    const char* name;
    Json envelope;
    const char* message;  // nullptr: any message
  };
  const Case cases[] = {
      {"ciphertext of 15 bytes", with("d", QByteArray(15, 'x').toBase64().toStdString()), "密文长度不足"},
      {"nonce of 13 bytes", with("n", QByteArray(13, 'x').toBase64().toStdString()), nullptr},
      {"nonce not text", with("n", 12), nullptr},
      {"d missing", [&] { Json e = good; e.erase("d"); return e; }(), nullptr},
      {"d not strict base64", with("d", good["d"].get<std::string>() + "\n"), nullptr},
      {"tag altered", with("d", [&] {
         auto d = QByteArray::fromBase64(QByteArray::fromStdString(good["d"].get<std::string>()));
         d[d.size() - 1] = static_cast<char>(d[d.size() - 1] ^ 0x80);
         return d.toBase64().toStdString();
       }()), nullptr},
      {"other key", E2ee::createKeyCheck(QStringLiteral("other")).cipher.encryptPayload(samplePayload()), nullptr},
      {"plaintext a list", sealedRaw("[1,2]"), nullptr},
      {"plaintext not JSON", sealedRaw("{\"a\":"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Any exception other than E2eeError escapes and fails the test; reaching ADD_FAILURE means
    // the defect was accepted.
    try {
      cipher.decryptPayload(c.envelope);
      ADD_FAILURE() << "decrypted";
    } catch (const E2eeError& e) {
      // Only the short-ciphertext case pins its message; the others accept any E2eeError.
      if (c.message) {
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
      }
    }
  }
}

TEST(E2eeEnvelope, ShapeTellsEnvelopesFromPlainAndForeignPayloads) {
  struct Case {
    const char* json;
    bool envelope;
    bool foreign;
  };
  // Only an integer e equal to 1 with string n and d is an envelope. Another version, a missing e
  // or a string "1" is flagged foreign, while e 1 with a numeric d is neither, and an ordinary
  // payload is neither.
  const Case cases[] = {
      {R"({"e":1,"n":"a","d":"b"})", true, false},
      {R"({"e":2,"n":"a","d":"b"})", false, true},
      {R"({"n":"a","d":"b"})", false, true},
      {R"({"e":"1","n":"a","d":"b"})", false, true},
      {R"({"e":1,"n":"a","d":5})", false, false},
      {R"({"title":"x","note":""})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json j = Json::parse(c.json);
    EXPECT_EQ(e2ee::isEnvelope(j), c.envelope);
    EXPECT_EQ(e2ee::looksLikeForeignEnvelope(j), c.foreign);
  }
}

TEST(E2eeKey, StoredKeyMustBeStrictBase64OfThirtyTwoBytes) {
  // 32 bytes encode to 44 characters ending in a single '='.
  const QString good = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
  auto cipher = E2eeCipher::fromBase64Key(good);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->keyBase64(), good);
  // Position 42 is the last character before that '='. It carries two unused low bits, and
  // replacing it with 'b' sets them, so the decoded bytes could look valid while the text is not
  // canonical.
  const QString bad[] = {
      QString::fromLatin1(QByteArray(31, 'a').toBase64()),
      QString::fromLatin1(QByteArray(33, 'a').toBase64()),
      good.left(good.size() - 1),          // padding dropped
      good + QStringLiteral("\n"),          // trailing newline
      QString(good).replace(0, 1, '-'),     // URL-safe alphabet
      QString(good).replace(42, 1, 'b'),    // stray bits before the padding
      QString(),
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_FALSE(E2eeCipher::fromBase64Key(text));
  }
}

TEST(E2eeExternalCalendar, OnlyAppointmentNotesWithAMarkerStayPlain) {
  struct Case {
    const char* collection;
    Json payload;
    bool external;
  };
  // Only an appointments note carrying a calendar marker line, whether alone or after other text
  // and a newline, stays plain. The same text in a title, in another collection, or a null note
  // does not.
  const Case cases[] = {
      {"appointments", {{"title", "周会"}, {"note", "来自飞书日历"}}, true},
      {"appointments", {{"note", "会议室 3\n来自订阅日历 · 工作"}}, true},
      {"appointments", {{"note", "自己记的"}}, false},
      {"appointments", {{"note", nullptr}}, false},
      {"tasks", {{"note", "来自飞书日历"}}, false},
      {"appointments", {{"title", "来自飞书日历"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_EQ(e2ee::isExternalCalendarPayload(QString::fromLatin1(c.collection), c.payload), c.external);
  }
}
