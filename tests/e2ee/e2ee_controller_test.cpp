// E2eeController against the fake service over real HTTP. The re-upload is a
// recording stand-in here; the two-device tests run the real one.
#include <gtest/gtest.h>

#include "fake_service/fake_service.h"
#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"
#include "services/secure_store.h"
#include "services/sync/e2ee_controller.h"
#include "services/sync/http_client.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_prefs.h"
#include "support/wait.h"

namespace {

// Drives E2eeController through enable, disable, passphrase change, unlock and the refresh calls,
// against the HTTP fake service, with preferences and the secure store kept in memory. The fixture
// gives the controller three recording hooks. repush counts calls, reports progress 0 of 4 and
// then 2 of 4, and returns whatever repushResult yields. unlocked counts unlocks, and catchUp logs
// the stored key at the moment it runs. Every stateChanged emission is appended to seen, so tests
// can check the order of UI states as well as the final one.
const std::string kEmail = "ann@example.com";
// Mixes CJK and ASCII characters, so the passphrase is not plain Latin-1 text.
const QString kPass = QStringLiteral("第一把钥匙-one");

class E2eeControllerTest : public ::testing::Test {
 protected:
  fake_service::FakeService fake;
  std::shared_ptr<kit::SharedPreferences> prefs = kit::SharedPreferences::inMemory();
  std::shared_ptr<SecureStore> secure = std::make_shared<InMemorySecureStore>();
  std::shared_ptr<SyncApi> api =
      std::make_shared<SyncApi>(fake.apiUrl(), std::make_shared<HttpClient>(), secure_store::tokenSupplier(secure));
  int repushes = 0;
  int unlocks = 0;
  // Filled by the catchUp hook and compared in ChangePassphraseNeedsTheCurrentOne to show when a
  // catch-up ran relative to the key being replaced.
  std::vector<std::optional<QString>> keysAtCatchUp;  // the stored key each time a catch-up sync ran
  // Defaults to an already finished future; tests swap it to make the re-upload hang, throw, or
  // observe state mid-operation.
  std::function<QFuture<void>()> repushResult = [] { return kit::readyFuture(); };
  std::vector<E2eeUiState> seen;
  std::unique_ptr<E2eeController> controller;

  void SetUp() override {
    // Stores the token of a freshly created account in the secure store, which the api's token
    // supplier was built over, so every request runs as kEmail.
    secure->write(QString::fromLatin1(SyncPrefs::kToken), QString::fromStdString(fake.createAccount(kEmail, "secret1")));
    E2eeController::Hooks hooks;
    hooks.repush = [this](E2eeController::Progress progress) {
      ++repushes;
      progress(0, 4);
      // 2 of 4 is the 0.5 fraction the first test looks for among the emitted states.
      progress(2, 4);
      return repushResult();
    };
    hooks.unlocked = [this] { ++unlocks; };
    hooks.catchUp = [this] {
      keysAtCatchUp.push_back(storedKey());
      return kit::readyFuture();
    };
    controller = std::make_unique<E2eeController>(api, prefs, secure, hooks);
    // Connected after construction, so seen starts with the first change an operation makes, not
    // with any state set while the controller is built.
    QObject::connect(controller.get(), &E2eeController::stateChanged, [this] { seen.push_back(controller->state()); });
  }

  // Every controller operation resolves to nullopt on success or to the user-facing error text, so
  // tests compare the result directly against the message.
  std::optional<QString> run(QFuture<std::optional<QString>> f) { return testing_support::await(f, 30000); }
  std::optional<QString> storedKey() const { return secure->read(QString::fromLatin1(SyncPrefs::kE2eeKey)); }
  // An unset flag reads as false.
  bool remoteFlag() const { return prefs->getBool(QString::fromLatin1(SyncPrefs::kE2eeRemote)).value_or(false); }
  // Empty when the service holds no key check for the account.
  QString serviceKeyCheck() const { return QString::fromStdString(fake.e2eeKeyCheck(kEmail).value_or("")); }
};

}  // namespace

TEST_F(E2eeControllerTest, EnableStoresTheKeyTheServiceCheckVerifiesAndReuploads) {
  EXPECT_EQ(run(controller->enable(kPass)), std::nullopt);

  EXPECT_TRUE(fake.e2eeEnabled(kEmail));
  auto verified = E2ee::verifyKeyCheck(kPass, serviceKeyCheck());
  ASSERT_TRUE(verified);
  EXPECT_EQ(storedKey(), verified->keyBase64());
  EXPECT_TRUE(remoteFlag());
  EXPECT_EQ(repushes, 1);
  // Success ends with the third, busy field false and no progress value, unlike the busy first
  // state checked below.
  EXPECT_EQ(controller->state(), (E2eeUiState{true, true, false, std::nullopt}));
  EXPECT_EQ(controller->state().summary(), QStringLiteral("已开启"));
  // Busy first without a value, then the re-upload's fraction.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), (E2eeUiState{false, false, true, std::nullopt}));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const E2eeUiState& s) { return s.progress == 0.5; }));
}

TEST_F(E2eeControllerTest, FailedRequestsKeepTheEarlierState) {
  // The account already has encryption: enable never confirms, so the service refuses.
  fake.setE2ee(kEmail, true, E2ee::createKeyCheck(QStringLiteral("someone-else")).keyCheck.toStdString());
  EXPECT_EQ(run(controller->enable(kPass)), QStringLiteral("该操作需要二次确认，请重试"));
  EXPECT_FALSE(storedKey());
  EXPECT_FALSE(remoteFlag());
  EXPECT_EQ(repushes, 0);

  // A 503 on the e2ee endpoint maps to the "server is having trouble" text, and the state stays
  // all off and not busy.
  fake.injectFault("/api/sync/e2ee", fake_service::Fault{503, ""});
  EXPECT_EQ(run(controller->disable()), QStringLiteral("服务器开小差了，请稍后再试"));
  EXPECT_EQ(controller->state(), (E2eeUiState{false, false, false, std::nullopt}));
}

TEST_F(E2eeControllerTest, ChangePassphraseNeedsTheCurrentOne) {
  ASSERT_EQ(run(controller->enable(kPass)), std::nullopt);
  const auto firstKey = storedKey();
  const QString firstCheck = serviceKeyCheck();

  // A wrong current passphrase is refused before either the stored key or the service's key check
  // changes.
  EXPECT_EQ(run(controller->changePassphrase(QStringLiteral("not-the-one"), QStringLiteral("second-key-2"))),
            QStringLiteral("当前口令不正确"));
  EXPECT_EQ(storedKey(), firstKey);
  EXPECT_EQ(serviceKeyCheck(), firstCheck);

  EXPECT_EQ(run(controller->changePassphrase(kPass, QStringLiteral("second-key-2"))), std::nullopt);
  auto verified = E2ee::verifyKeyCheck(QStringLiteral("second-key-2"), serviceKeyCheck());
  ASSERT_TRUE(verified);
  EXPECT_EQ(storedKey(), verified->keyBase64());
  EXPECT_NE(storedKey(), firstKey);
  EXPECT_FALSE(E2ee::verifyKeyCheck(kPass, serviceKeyCheck()));
  // One re-upload from enable and one from the passphrase change.
  EXPECT_EQ(repushes, 2);
  // What others pushed under the old key was pulled while it still opened it.
  EXPECT_EQ(keysAtCatchUp, (std::vector<std::optional<QString>>{std::nullopt, firstKey}));

  // Encryption is turned off on the service behind the controller, so a change is refused with the
  // "cloud encryption is off, refresh and retry" message.
  fake.setE2ee(kEmail, false, std::nullopt);
  EXPECT_EQ(run(controller->changePassphrase(QStringLiteral("second-key-2"), QStringLiteral("third-key-3"))),
            QStringLiteral("云端未开启加密，请刷新后重试"));
}

TEST_F(E2eeControllerTest, DisableRemovesTheKeyAndReuploadsPlain) {
  ASSERT_EQ(run(controller->enable(kPass)), std::nullopt);
  std::optional<bool> remoteDuringRepush;
  // Captures remoteDuringRepush by reference and runs inside the repush hook, so it sees the
  // remote flag as it stands during the re-upload.
  repushResult = [&] {
    remoteDuringRepush = remoteFlag();
    return kit::readyFuture();
  };
  EXPECT_EQ(run(controller->disable()), std::nullopt);
  EXPECT_FALSE(fake.e2eeEnabled(kEmail));
  EXPECT_FALSE(storedKey());
  EXPECT_EQ(remoteDuringRepush, false);  // the re-upload already goes out plain
  EXPECT_EQ(controller->state().summary(), QStringLiteral("未开启"));
}

TEST_F(E2eeControllerTest, UnlockVerifiesAgainstTheServiceAndRestartsThePull) {
  auto made = E2ee::createKeyCheck(kPass);
  fake.setE2ee(kEmail, true, made.keyCheck.toStdString());
  // Seeds a pull cursor of 42 so the test can see whether unlock resets it.
  prefs->setInt(QString::fromLatin1(SyncPrefs::kLastPulledSeq), 42);
  // refresh resolves to void; the continuation turns it into the optional type run expects.
  run(controller->refresh().then([] { return std::optional<QString>(); }));
  EXPECT_EQ(controller->state().summary(), QStringLiteral("云端已开启，等待输入口令"));

  EXPECT_EQ(run(controller->unlock(QStringLiteral("wrong phrase"))), QStringLiteral("口令不正确，请重新输入"));
  EXPECT_FALSE(storedKey());
  // A wrong passphrase leaves both the key store and the pull cursor untouched, and the unlocked
  // hook does not fire.
  EXPECT_EQ(prefs->getInt(QString::fromLatin1(SyncPrefs::kLastPulledSeq)), 42);
  EXPECT_EQ(unlocks, 0);

  EXPECT_EQ(run(controller->unlock(kPass)), std::nullopt);
  EXPECT_EQ(storedKey(), made.cipher.keyBase64());
  // A correct passphrase resets the cursor to 0 and fires unlocked once without any re-upload.
  EXPECT_EQ(prefs->getInt(QString::fromLatin1(SyncPrefs::kLastPulledSeq)), 0);
  EXPECT_EQ(unlocks, 1);
  EXPECT_EQ(repushes, 0);
  EXPECT_EQ(controller->state(), (E2eeUiState{true, true, false, std::nullopt}));
}

TEST_F(E2eeControllerTest, UnlockWhenTheServiceHasEncryptionOffTurnsTheStateOff) {
  // Only the local flag says encryption is on; this account never enabled it on the service, so
  // unlock succeeds by clearing the flag instead of storing a key.
  prefs->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), true);
  controller->reload();
  EXPECT_EQ(run(controller->unlock(kPass)), std::nullopt);
  EXPECT_FALSE(remoteFlag());
  EXPECT_FALSE(storedKey());
  EXPECT_EQ(controller->state().summary(), QStringLiteral("未开启"));
}

TEST_F(E2eeControllerTest, OneOperationAtATime) {
  QPromise<void> slow;
  slow.start();
  repushResult = [&] { return slow.future(); };
  auto first = controller->enable(kPass);
  ASSERT_TRUE(testing_support::waitUntil([&] { return repushes == 1; }, 30000));
  fake.clearRequests();
  // A second operation started while one is running resolves to nullopt without sending any
  // request, and the controller stays busy.
  EXPECT_EQ(run(controller->disable()), std::nullopt);
  EXPECT_EQ(fake.requests().size(), 0u);
  EXPECT_TRUE(controller->state().busy);
  slow.finish();
  EXPECT_EQ(run(first), std::nullopt);
  EXPECT_FALSE(controller->state().busy);
}

TEST_F(E2eeControllerTest, UnexpectedFailuresGiveTheGeneralMessage) {
  // An exception from the re-upload, not a service error, yields the general "failed, try later"
  // message and still clears busy.
  repushResult = [] { return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("disk"))); };
  EXPECT_EQ(run(controller->enable(kPass)), QStringLiteral("操作失败，请稍后再试"));
  EXPECT_FALSE(controller->state().busy);
}

TEST_F(E2eeControllerTest, RefreshAfterLoginAsksForThePassphraseOnlyWithoutAKey) {
  fake.setE2ee(kEmail, true, E2ee::createKeyCheck(kPass).keyCheck.toStdString());
  // Resolves true only when the service reports encryption on and no key is stored. A stored key,
  // or a 500 from /api/auth/me, gives false.
  EXPECT_TRUE(testing_support::await(controller->refreshAfterLogin()));
  EXPECT_TRUE(remoteFlag());
  secure->write(QString::fromLatin1(SyncPrefs::kE2eeKey), E2ee::createKeyCheck(kPass).cipher.keyBase64());
  EXPECT_FALSE(testing_support::await(controller->refreshAfterLogin()));
  fake.injectFault("/api/auth/me", fake_service::Fault{500, ""});
  secure->remove(QString::fromLatin1(SyncPrefs::kE2eeKey));
  EXPECT_FALSE(testing_support::await(controller->refreshAfterLogin()));

  // Logout returns the state to its default value.
  controller->resetAfterLogout();
  EXPECT_EQ(controller->state(), E2eeUiState{});
}
