// The controllers when the keychain's answers come in after they were built
// (a keyring prompt answered late): whoever asked early hears of them, and
// the automatic sync that found no token runs once the token is there.
#include <gtest/gtest.h>

#include "fake_service/fake_service.h"
#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"
#include "services/sync/auth_controller.h"
#include "services/sync/service_address.h"
#include "services/sync/sync_providers.h"
#include "support/wait.h"

using testing_support::waitUntil;

namespace {

const QString kToken = SecureStore::kToken;
const QString kKey = SecureStore::kE2eeKey;

// A keychain asked for both secrets at start whose answers the test gives.
class LateKeychain final : public SecureStore {
 public:
  LateKeychain() {
    expect(kToken);
    expect(kKey);
  }
  bool persistent() const override { return true; }
  void answer(const QString& key, std::optional<QString> value) { answered(key, value); }

 protected:
  QFuture<void> persistWrite(const QString&, const QString&) override { return kit::readyFuture(); }
  QFuture<void> persistRemove(const QString&) override { return kit::readyFuture(); }
};

class LateSecrets : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv(service_address::kOverrideVariable, fake.origin().toUtf8());
    // A sync that begins stops at its encryption check: reaching the check
    // shows it began, and the engine's part is the sync tests' business.
    fake.injectFault("/api/sync/e2ee", fake_service::Fault{503, ""}, "GET");
  }
  void TearDown() override {
    container.reset();
    qunsetenv(service_address::kOverrideVariable);
  }

  void start(const QVariantMap& stored) {
    auto prefs = kit::SharedPreferences::inMemory(stored);
    std::shared_ptr<SecureStore> store = secure;
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, prefs),
        kit::overrideWithValue(secureStoreProvider, store),
        syncControllerProvider.overrideWith([prefs, store](kit::Ref& ref) {
          auto& c = ref.container();
          return std::make_shared<SyncController>(nullptr, c.readShared(syncApiProvider),
                                                  c.readShared(integrationsApiProvider), prefs, store,
                                                  SyncController::Hooks{});
        }),
    });
  }

  fake_service::FakeService fake;
  std::shared_ptr<LateKeychain> secure = std::make_shared<LateKeychain>();
  std::unique_ptr<kit::ProviderContainer> container;
};

TEST_F(LateSecrets, ALateTokenSignsInAndStartsTheSyncTheFirstFrameAskedFor) {
  const QString token = QString::fromStdString(fake.createAccount("ann@example.com", "secret1"));
  start({{QStringLiteral("sync.email"), QStringLiteral("ann@example.com")}});
  AuthController& auth = container->read(authControllerProvider);
  SyncController& sync = container->read(syncControllerProvider);
  EXPECT_FALSE(auth.state().loggedIn());

  // The first frame's automatic sync, while the keychain is still on its prompt.
  sync.maybeAutoSync();
  secure->answer(kKey, std::nullopt);  // no key stored: still no token either
  EXPECT_TRUE(testing_support::settle());
  // A sync that had started would be running now and its first request on its way.
  EXPECT_FALSE(sync.state().syncing);
  EXPECT_TRUE(fake.requests().empty()) << "nothing to sync with yet";

  secure->answer(kToken, token);
  EXPECT_TRUE(auth.state().loggedIn());
  EXPECT_EQ(auth.state().email, QStringLiteral("ann@example.com"));
  EXPECT_TRUE(waitUntil([&] { return fake.requestCount("/api/sync/e2ee") >= 1; })) << "the waiting sync never ran";
}

TEST_F(LateSecrets, ATokenTheKeychainDoesNotHaveStartsNothingAndAKeyUnlocks) {
  start({{QStringLiteral("sync.e2ee.remote"), true}});
  E2eeController& e2ee = container->read(e2eeControllerProvider);
  EXPECT_EQ(e2ee.state().summary(), QStringLiteral("云端已开启，等待输入口令"));
  container->read(syncControllerProvider).maybeAutoSync();

  secure->answer(kToken, std::nullopt);
  const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
  secure->answer(kKey, key);
  EXPECT_EQ(e2ee.state().summary(), QStringLiteral("已开启"));
  // A value this run wrote is newer than anything the keychain says later.
  secure->write(kToken, QStringLiteral("mine"));
  secure->answer(kToken, QStringLiteral("stale"));
  EXPECT_EQ(secure->read(kToken), QStringLiteral("mine"));
  EXPECT_TRUE(testing_support::settle());
  EXPECT_FALSE(container->read(syncControllerProvider).state().syncing);
  EXPECT_TRUE(fake.requests().empty()) << "signed out: no sync";
}

}  // namespace
