/*
 * Reads the service's JSON answers loosely and turns sync records into and out of JSON. The wire
 * helpers answer a shared null, none or a clamped number wherever a value has the wrong kind.
 * SyncRecord::fromJson builds on them and throws MalformedAnswerError only for a missing required
 * field or an unusable payload. toJson writes its fields in a fixed order on the insertion-ordered
 * JSON type.
 */
#include "services/sync/sync_records.h"

#include <QTimeZone>
#include <cmath>
#include <limits>

#include "services/sync/api_exception.h"

namespace wire {

namespace {
// One static null that field returns by reference for absent keys, so nested field calls can be
// chained without copies.
const Json kNull = nullptr;
}

const Json& field(const Json& obj, const char* key) {
  if (!obj.is_object()) return kNull;
  auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

Json decodeBody(const QByteArray& body) {
  // An empty body skips the parser and becomes {}.
  if (body.isEmpty()) return Json::object();
  // The parser rejects ill-formed UTF-8 inside strings and any non-ASCII byte
  // outside them, so "not UTF-8" and "not JSON" fall out together.
  Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
  if (parsed.is_discarded()) return Json::object();
  if (parsed.is_object()) return parsed;
  // For example a body of [1,2] becomes {"data":[1,2]}, and a bare 5 becomes {"data":5}.
  return Json{{"data", std::move(parsed)}};
}

QByteArray encodeBody(const Json& body) {
  // Replacement instead of throwing: a lone surrogate in user text must not
  // end the program; the service sees U+FFFD.
  const std::string text = body.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<qint64> truncatedInt(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      // Unsigned values above the qint64 maximum, such as 2^64-1, clamp to the maximum instead of
      // wrapping negative.
      return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                 : static_cast<qint64>(u);
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // Truncation toward zero: 3.9 gives 3 and -3.9 gives -3; NaN or infinity gives none.
    const double d = std::trunc(value.get<double>());
    if (!std::isfinite(d)) return std::nullopt;
    // Casting a double outside the range of qint64 is undefined; clamp first.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  return std::nullopt;
}

std::optional<QString> text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<QString> nonEmptyText(const Json& value) {
  auto t = text(value);
  if (!t || t->isEmpty()) return std::nullopt;
  return t;
}

bool isTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

std::optional<QDateTime> localTime(const Json& value) {
  if (auto t = text(value)) {
    QDateTime parsed = QDateTime::fromString(*t, Qt::ISODateWithMs);
    // The millisecond form is tried first, then plain ISO; Qt reads text with no offset as local
    // time, so only text with an offset or Z changes in the conversion.
    if (!parsed.isValid()) parsed = QDateTime::fromString(*t, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toLocalTime();
  }
  if (value.is_number()) {
    auto ms = truncatedInt(value);
    if (!ms) return std::nullopt;
    // Numbers are read as milliseconds since the epoch in UTC; a value QDateTime cannot hold gives
    // none.
    QDateTime dt = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    if (!dt.isValid()) return std::nullopt;
    return dt.toLocalTime();
  }
  return std::nullopt;
}

}  // namespace wire

SyncRecord SyncRecord::fromJson(const Json& json) {
  SyncRecord record;
  auto collection = wire::text(wire::field(json, "collection"));
  auto uuid = wire::text(wire::field(json, "uuid"));
  auto updatedAt = wire::truncatedInt(wire::field(json, "updatedAt"));
  // One missing or wrongly typed field rejects the whole record; a float updatedAt such as 12.7 is
  // accepted as 12.
  if (!collection || !uuid || !updatedAt) throw MalformedAnswerError("sync record lacks collection, uuid or updatedAt");
  record.collection = *collection;
  record.uuid = *uuid;
  record.updatedAt = *updatedAt;

  const Json& payload = wire::field(json, "payload");
  if (payload.is_object()) {
    record.payload = payload;
  } else if (payload.is_string()) {
    // Payload sent as JSON text is parsed without exceptions; unparsable text comes back discarded
    // and fails the object check. A null or absent payload keeps the empty-object default.
    Json decoded = Json::parse(payload.get_ref<const std::string&>(), nullptr, false);
    if (!decoded.is_object()) throw MalformedAnswerError("sync record payload text is not a JSON object");
    record.payload = std::move(decoded);
  } else if (!payload.is_null()) {
    throw MalformedAnswerError("sync record payload is neither an object nor text");
  }

  const Json& deleted = wire::field(json, "deleted");
  // Only the boolean true or the number 1 (1 or 1.0) marks a deletion; "true", 2 or null do not.
  record.deleted = wire::isTrue(deleted) || (deleted.is_number() && deleted.get<double>() == 1.0);
  // A missing or non-numeric serverSeq leaves the optional empty.
  record.serverSeq = wire::truncatedInt(wire::field(json, "serverSeq"));
  return record;
}

Json SyncRecord::toJson() const {
  Json json = Json::object();
  json["collection"] = collection.toStdString();
  json["uuid"] = uuid.toStdString();
  // A payload that is not an object goes out as {}, so the field the service sees is always an
  // object.
  json["payload"] = payload.is_object() ? payload : Json::object();
  json["updatedAt"] = updatedAt;
  json["deleted"] = deleted;
  return json;
}
