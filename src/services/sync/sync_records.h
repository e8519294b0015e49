#pragma once
// The records that cross the wire between this program and the cloud service,
// and the lenient-but-typed reading of the service's answers. JSON is the
// insertion-ordered kind throughout: the order of keys in a pushed record is
// part of what the service and the encryption envelope see.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

struct SyncRecord {
  QString collection;
  QString uuid;
  Json payload = Json::object();
  qint64 updatedAt = 0;
  bool deleted = false;
  std::optional<qint64> serverSeq;  // only on pulled records; never sent back

  // Throws MalformedAnswerError when collection or uuid is not text or
  // updatedAt is not a number.
  static SyncRecord fromJson(const Json& json);
  // Exactly collection, uuid, payload, updatedAt, deleted, in that order.
  Json toJson() const;

  bool operator==(const SyncRecord&) const = default;
};

struct PullPage {
  QList<SyncRecord> records;
  qint64 nextSeq = 0;
  bool hasMore = false;
};

struct AuthSession {
  QString token;
  QString email;
};

struct AccountInfo {
  std::optional<QDateTime> createdAt;  // local time
  bool e2eeEnabled = false;
};

struct E2eeStatus {
  bool enabled = false;
  std::optional<QString> keyCheck;  // absent when the service holds none or an empty one
};

namespace wire {

// Parses an answer body: an object as it is, any other JSON value wrapped as
// {"data": value}, and an empty, non-UTF-8 or non-JSON body as {}.
Json decodeBody(const QByteArray& body);
QByteArray encodeBody(const Json& body);

// A JSON number truncated toward zero and clamped into 64 bits.
std::optional<qint64> truncatedInt(const Json& value);
// Text of a string value; nothing for any other kind.
std::optional<QString> text(const Json& value);
// Text only when it is a non-empty string.
std::optional<QString> nonEmptyText(const Json& value);
bool isTrue(const Json& value);
// An ISO 8601 text or a number of milliseconds since the epoch, in local time.
std::optional<QDateTime> localTime(const Json& value);

// obj[key] or null when obj is not an object or lacks the key.
const Json& field(const Json& obj, const char* key);

}  // namespace wire
