/*
 * Implements the preference store. load() asks the host channel's "getAll" method once and wraps
 * the answered map in a persistent store; inMemory() builds a store that never calls the host. The
 * typed getters only read the in-memory map and answer nothing when the stored QVariant has
 * another type. Each setter and remove() changes the map first; a persistent store then sends one
 * "set" or "remove" call, whose answer answeredTrue turns into a bool future.
 */
#include "kit/prefs/shared_preferences.h"

#include "engine/channel.h"

namespace kit {

namespace {

// A failed host call resolves to false instead of carrying an exception, and so does an answer
// that toBool reads as false, so callers of the setters only ever see a bool.
QFuture<bool> answeredTrue(QFuture<QVariant> reply) {
  return reply.then([](const QVariant& v) { return v.toBool(); }).onFailed([] { return false; });
}

}  // namespace

QFuture<std::shared_ptr<SharedPreferences>> SharedPreferences::load() {
  return engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("getAll")).then([](const QVariant& all) {
    return std::shared_ptr<SharedPreferences>(new SharedPreferences(all.toMap(), true));
  });
}

std::shared_ptr<SharedPreferences> SharedPreferences::inMemory(QVariantMap initial) {
  return std::shared_ptr<SharedPreferences>(new SharedPreferences(std::move(initial), false));
}

std::optional<QString> SharedPreferences::getString(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.cend() || it->typeId() != QMetaType::QString) return std::nullopt;
  return it->toString();
}

std::optional<bool> SharedPreferences::getBool(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.cend() || it->typeId() != QMetaType::Bool) return std::nullopt;
  return it->toBool();
}

// Only the four integer meta types pass, so a double or a string of digits answers nothing. setInt
// stores a qint64 (LongLong), so values written through it always read back here.
std::optional<qint64> SharedPreferences::getInt(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.cend()) return std::nullopt;
  switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return it->toLongLong();
    default:
      return std::nullopt;
  }
}

QFuture<bool> SharedPreferences::setString(const QString& key, const QString& value) { return write(key, value); }
QFuture<bool> SharedPreferences::setBool(const QString& key, bool value) { return write(key, value); }
QFuture<bool> SharedPreferences::setInt(const QString& key, qint64 value) { return write(key, QVariant::fromValue(value)); }

// The map changes before the host answers and keeps the new value if the host fails, so getters
// see it at once even when the future resolves false. An in-memory store answers true without any
// host call.
QFuture<bool> SharedPreferences::write(const QString& key, const QVariant& value) {
  values_.insert(key, value);
  if (!persistent_) return readyFuture(true);
  return answeredTrue(engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("set"), QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}}));
}

QFuture<bool> SharedPreferences::remove(const QString& key) {
  values_.remove(key);
  if (!persistent_) return readyFuture(true);
  return answeredTrue(engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("remove"), QVariantMap{{QStringLiteral("key"), key}}));
}

}  // namespace kit
