#pragma once
// The preference store the app sees: every key loaded once into memory, read
// synchronously through typed accessors, written through to the host's
// preference service in the background. Values are strings, booleans and
// integers; a typed getter answers nothing for a key of another type.
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace kit {

class SharedPreferences {
 public:
  // The host's preference channel and its methods: "getAll" answers a
  // QVariantMap, "set" takes {"key","value"} (value QString, bool or qint64),
  // "remove" takes {"key"}; both writes answer true when stored.
  static constexpr const char* kChannel = "preferences";

  // Loads every stored key from the host once. Fails when the host cannot be reached.
  static QFuture<std::shared_ptr<SharedPreferences>> load();
  // A store that lives in memory only (tests, a second device in a test harness).
  static std::shared_ptr<SharedPreferences> inMemory(QVariantMap initial = {});

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  bool containsKey(const QString& key) const { return values_.contains(key); }
  QStringList keys() const { return values_.keys(); }

  // Memory changes at once; the future tells whether the host stored it.
  QFuture<bool> setString(const QString& key, const QString& value);
  QFuture<bool> setBool(const QString& key, bool value);
  QFuture<bool> setInt(const QString& key, qint64 value);
  QFuture<bool> remove(const QString& key);

 private:
  SharedPreferences(QVariantMap values, bool persistent) : values_(std::move(values)), persistent_(persistent) {}
  QFuture<bool> write(const QString& key, const QVariant& value);

  QVariantMap values_;
  bool persistent_;
};

}  // namespace kit
