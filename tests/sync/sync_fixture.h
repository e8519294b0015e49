#pragma once
// Test helpers for the sync area: a database file of its own, and a whole
// device (database, preferences, secure store, root container) talking to the
// fake service over real HTTP. Two devices on one fake service are the
// harness for everything that crosses from one machine to another.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "data/app_database.h"
#include "fake_service/fake_service.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/state/provider.h"
#include "services/secure_store.h"
#include "services/sync/http_client.h"
#include "services/sync/sync_prefs.h"
#include "services/sync/sync_providers.h"
#include "support/wait.h"

namespace sync_test {

inline constexpr int kWaitMs = 60000;

template <class T>
T await(QFuture<T> f) {
  return testing_support::await(std::move(f), kWaitMs);
}

// Raw access to one database for arranging rows and reading them back.
class DbAccess {
 public:
  explicit DbAccess(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}
  std::shared_ptr<AppDatabase> database() const { return db_; }

  void exec(const QString& sql, const QVariantList& args = {}) {
    const QStringList all = tables::allNames();
    await(db_->run([sql, args, all](kit::SqlConnection& c) { c.execute(sql, args, all); }));
  }
  void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
  QList<kit::SqlRow> select(const QString& sql, const QVariantList& args = {}) {
    return await(db_->run([sql, args](kit::SqlConnection& c) { return c.select(sql, args); }));
  }
  std::optional<kit::SqlRow> one(const char* table, const char* uuid) {
    auto rows = select(QStringLiteral("SELECT * FROM %1 WHERE uuid = ?").arg(QLatin1String(table)), {QString::fromLatin1(uuid)});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
  }
  int count(const char* table) {
    return static_cast<int>(select(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(QLatin1String(table))).first().value("n").toLongLong());
  }
  std::optional<qint64> idOf(const char* table, const char* uuid, const char* column = "id") {
    auto row = one(table, uuid);
    if (!row || row->isNull(QString::fromLatin1(column))) return std::nullopt;
    return row->value(QString::fromLatin1(column)).toLongLong();
  }

 private:
  std::shared_ptr<AppDatabase> db_;
};

// A database file in a fresh folder, closed at the end.
class Db : public DbAccess {
 public:
  Db() : Db(std::make_unique<QTemporaryDir>()) {}
  ~Db() { testing_support::waitFor(database()->close(), kWaitMs); }

 private:
  explicit Db(std::unique_ptr<QTemporaryDir> dir)
      : DbAccess(std::make_shared<AppDatabase>(dir->filePath(QStringLiteral("orvanta.sqlite")))), dir_(std::move(dir)) {}
  std::unique_ptr<QTemporaryDir> dir_;
};

// One installation of the program: its own file, preferences and secure
// store, and the root container that owns the engine and controllers.
class Device {
 public:
  Device(const QString& dbPath, std::shared_ptr<kit::SharedPreferences> devicePrefs = kit::SharedPreferences::inMemory(),
         std::shared_ptr<SecureStore> deviceSecure = std::make_shared<InMemorySecureStore>(), std::vector<kit::Override> extra = {})
      : path(dbPath), prefs(std::move(devicePrefs)), secure(std::move(deviceSecure)) {
    std::vector<kit::Override> overrides{
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, this->prefs),
        kit::overrideWithValue(secureStoreProvider, this->secure),
        databaseProvider.overrideWith([p = path](kit::Ref& ref) {
          auto db = std::make_shared<AppDatabase>(p);
          std::weak_ptr<AppDatabase> weak = db;
          ref.onDispose([weak] {
            if (auto d = weak.lock()) d->close();
          });
          return db;
        }),
    };
    for (auto& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
  }
  ~Device() { shutDown(); }

  // Drops the container as the program's exit would, then waits for the file to close.
  void shutDown() {
    if (!container) return;
    auto db = container->exists(databaseProvider) ? container->readShared(databaseProvider) : nullptr;
    container.reset();
    if (!db) return;
    // The container's disposal already asked for the close; this second one
    // settles (refused) once the first is done, which is all we wait for.
    auto closed = db->close();
    testing_support::waitFor(closed, kWaitMs);
  }

  void signIn(fake_service::FakeService& fake, const std::string& email, const std::string& password = "secret1") {
    auto session = await(container->read(syncApiProvider).login(QString::fromStdString(email), QString::fromStdString(password)));
    secure->write(QString::fromLatin1(SyncPrefs::kToken), session.token);
    prefs->setString(QString::fromLatin1(SyncPrefs::kEmail), session.email);
    (void)fake;
  }

  SyncController& sync() { return container->read(syncControllerProvider); }
  SyncEngine& engine() { return container->read(syncEngineProvider); }
  E2eeController& e2ee() { return container->read(e2eeControllerProvider); }
  DbAccess db() { return DbAccess(container->readShared(databaseProvider)); }
  std::optional<QString> syncNow() { return await(sync().syncNow()); }
  std::optional<QString> key() const { return secure->read(QString::fromLatin1(SyncPrefs::kE2eeKey)); }
  std::optional<qint64> prefInt(const char* name) const { return prefs->getInt(QString::fromLatin1(name)); }

  QString path;
  std::shared_ptr<kit::SharedPreferences> prefs;
  std::shared_ptr<SecureStore> secure;
  std::unique_ptr<kit::ProviderContainer> container;
};

// A fake service, the environment pointing at it, and a folder for device files.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() { qputenv("TAVRIN_SERVICE_URL", fake.origin().toUtf8()); }
  ~ServiceTest() override { qunsetenv("TAVRIN_SERVICE_URL"); }

  QString dbPath(const QString& name) { return dir.filePath(name + QStringLiteral(".sqlite")); }
  std::unique_ptr<Device> device(const QString& name, std::vector<kit::Override> extra = {}) {
    return std::make_unique<Device>(dbPath(name), kit::SharedPreferences::inMemory(),
                                    std::make_shared<InMemorySecureStore>(), std::move(extra));
  }

  fake_service::FakeService fake;
  QTemporaryDir dir;
};

}  // namespace sync_test
