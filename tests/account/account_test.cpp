// The account pages driven as a user would, through the program's own router,
// against the fake service over real HTTP.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/page_context.h"
#include "kit/router/router.h"
#include "common/theme/theme.h"
#include "fake_service/fake_service.h"
#include "features/account/account_detail_page.h"
#include "features/account/auth_page.h"
#include "kit/core/clock.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/secure_store.h"
#include "services/sync/auth_controller.h"
#include "services/sync/e2ee_controller.h"
#include "services/sync/format_sync_time.h"
#include "services/sync/integrations_api.h"
#include "services/sync/service_address.h"
#include "services/sync/sync_controller.h"
#include "services/sync/sync_prefs.h"
#include "services/sync/sync_providers.h"
#include "support/accessibility.h"
#include "support/wait.h"

using fake_service::Fault;
using testing_support::waitUntil;

namespace {

// A keychain that never answers: a prompt nobody sees, a wedged daemon.
class SilentKeychain final : public SecureStore {
 public:
  // Answers true, so this store presents itself as persistent, as a real keychain would.
  bool persistent() const override { return true; }
  // Each write or remove passed on to the keychain, as "write <key>" or "remove <key>", in the
  // order asked.
  QStringList asked;

 protected:
  QFuture<void> persistWrite(const QString& key, const QString&) override { return hang(QStringLiteral("write ") + key); }
  QFuture<void> persistRemove(const QString& key) override { return hang(QStringLiteral("remove ") + key); }

 private:
  // Records the request and returns the future of a promise that is started and never finished, so
  // anything awaiting it waits for good; pending_ keeps each promise alive as long as the store.
  QFuture<void> hang(const QString& what) {
    asked << what;
    auto& promise = pending_.emplace_back(std::make_unique<QPromise<void>>());
    promise->start();
    return promise->future();
  }
  std::vector<std::unique_ptr<QPromise<void>>> pending_;
};

class AccountPages : public ::testing::Test {
 protected:
  fake_service::FakeService fake;
  // The preference store starts with the automatic-sync switch on.
  std::shared_ptr<kit::SharedPreferences> prefs = kit::SharedPreferences::inMemory({{"sync.auto", true}});
  // The keychain test replaces this before start(), which reads the member when it builds the
  // container.
  std::shared_ptr<SecureStore> secure = std::make_shared<InMemorySecureStore>();
  std::unique_ptr<kit::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<kit::SnackBarHost> snacks;
  std::unique_ptr<kit::Router> router;

  // The theme is applied once per process through a static flag, since every test shares one
  // QApplication.
  void SetUp() override {
    static bool themed = false;
    if (!themed) theme::applyInkTheme(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    themed = true;
    // Points the code under test at the fake service through the address override.
    qputenv(service_address::kOverrideVariable, fake.origin().toUtf8());
    // A sync started here stops at its encryption check: the engine's part is
    // the sync tests' business, and reaching the check shows a sync began.
    fake.injectFault("/api/sync/e2ee", Fault{503, ""}, "GET");
  }
  // Pages go before the container they read from, and the override is removed so it does not reach
  // later tests.
  void TearDown() override {
    router.reset();
    snacks.reset();
    window.reset();
    container.reset();
    qunsetenv(service_address::kOverrideVariable);
  }

  // Builds a container over the test's stores with two controllers overridden, then a window whose
  // router holds the account routes over a bare home page; the location is pushed on top of /home,
  // so popping returns there.
  void start(const QString& location = QStringLiteral("/account")) {
    auto prefsShared = prefs;
    std::shared_ptr<SecureStore> secureShared = secure;
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, prefsShared),
        kit::overrideWithValue(secureStoreProvider, secureShared),
        e2eeControllerProvider.overrideWith([prefsShared, secureShared](kit::Ref& ref) {
          // Sign-in only asks the account's flag; nothing here re-uploads.
          E2eeController::Hooks hooks;
          // The encryption hooks do nothing and settle at once, so no re-upload or catch-up sync
          // runs from sign-in.
          hooks.repush = [](E2eeController::Progress) { return kit::readyFuture(); };
          hooks.catchUp = [] { return kit::readyFuture(); };
          hooks.unlocked = [] {};
          return std::make_shared<E2eeController>(ref.container().readShared(syncApiProvider), prefsShared, secureShared,
                                                  std::move(hooks));
        }),
        syncControllerProvider.overrideWith([prefsShared, secureShared](kit::Ref& ref) {
          auto& c = ref.container();
          SyncController::Hooks hooks;
          hooks.clearSession = [&c] { return c.read(authControllerProvider).clearSession(); };
          return std::make_shared<SyncController>(nullptr, c.readShared(syncApiProvider), c.readShared(integrationsApiProvider),
                                                  prefsShared, secureShared, hooks);
        }),
    });
    window = std::make_unique<QWidget>();
    window->resize(1100, 760);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    snacks = std::make_unique<kit::SnackBarHost>(window.get());
    // The account routes as the program declares them, over a bare home page,
    // so the test does not depend on the other screens.
    auto holder = std::make_shared<std::optional<PageContext>>();
    kit::RouterConfig config;
    config.initialLocation = QStringLiteral("/home");
    config.branches = {kit::Route::page("/home", [](const kit::RouteParams&) -> QWidget* { return new QWidget; })};
    config.routes = {
        kit::Route::page("/account", [holder](const kit::RouteParams&) -> QWidget* { return new AuthPage(**holder); }),
        kit::Route::page("/account-detail",
                         [holder](const kit::RouteParams&) -> QWidget* { return new AccountDetailPage(**holder); }),
        kit::Route::page("/e2ee", [](const kit::RouteParams&) -> QWidget* { return new QLabel("e2ee"); }),
    };
    router = std::make_unique<kit::Router>(std::move(config));
    holder->emplace(PageContext{*container, *router, *snacks});
    layout->addWidget(router->view());
    router->start();
    window->show();
    // Pushed after start(), so the account page sits above /home.
    router->push(location);
  }

  QWidget* page() { return router->currentPage(); }
  template <class W = QWidget>
  W* child(const char* name) {
    // A missing widget records a non-fatal failure naming it and returns null.
    auto* w = page()->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton* button(const QString& text) {
    // Matches the exact label among buttons visible within the page; the first match wins.
    for (auto* b : page()->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisibleTo(page())) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }
  void type(const char* field, const QString& text) { child<QLineEdit>(field)->setText(text); }
  // Text of the snack now shown, or empty when none is.
  QString snack() { return snacks->current() ? snacks->current()->text : QString(); }
  bool waitForSnack(const QString& text) { return waitUntil([&] { return snack() == text; }); }
  QLabel* label(const char* name) { return child<QLabel>(name); }

  // Answers the dialog on screen with the button labelled `choice`, as
  // assistive technology would: the dialog by its role and title, the button
  // by its role and name.
  void answerDialog(const QString& title, const QString& choice) {
    // Fails with the helper's reason when the dialog or button cannot be found by role and title
    // or name.
    QString why;
    EXPECT_TRUE(testing_support::answerDialog(window.get(), title, choice, &why)) << why.toStdString();
  }

  // Sets up a session as a sign-in would leave it, without the pages: an account on the fake
  // service, its token in the secure store and its address in preferences.
  void signedIn(const std::string& email = "ann@example.com") {
    const std::string token = fake.createAccount(email, "secret1");
    secure->write(SyncPrefs::kToken, QString::fromStdString(token));
    prefs->setString(SyncPrefs::kEmail, QString::fromStdString(email));
  }
  bool loggedIn() { return container->read(authControllerProvider).state().loggedIn(); }
  // A request to the integrations status endpoint is what counts as a begun sync here.
  bool syncStarted() { return fake.requestCount("/api/integrations/status") > 0; }

  void screenshot(const QString& name) {
    QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
    // Waits for pending layout and painting so the capture shows the settled page.
    EXPECT_TRUE(testing_support::settle());
    window->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
  }
};

}  // namespace

// Cases cover trimming, including a tab and no-break spaces, a non-ASCII address, and refusals for
// a missing or doubled @, inner spaces, an ideographic space, a newline, an empty part before the
// @, and a dot right after the @ or at the end.
TEST(EmailCheck, TrimsAndNeedsOneAtAndADotAfterIt) {
  const std::vector<std::pair<QString, bool>> cases = {
      {"ann@example.com", true},       {"  ann@example.com\t", true}, {"用户@例子.中国", true},
      {"ann@example", false},          {"ann@@example.com", false},   {"an@n@example.com", false},
      {"an n@example.com", false},     {"ann@exa mple.com", false},   {"ann@example.com\nx", false},
      {"ann@example.\u3000com", false}, {"\u00a0ann@example.com\u00a0", true}, {"@example.com", false},
      {"ann@.com", false},             {"ann@example.", false},
  };
  for (const auto& [email, valid] : cases) EXPECT_EQ(AuthPage::isValidEmail(email), valid) << email.toStdString();
}

TEST_F(AccountPages, RegisterWithAMailedCodeSignsInAndStartsASync) {
  // The fake clock drives the resend countdown, so the test steps time by hand.
  kit::ScopedFakeClock clock;
  start();
  ASSERT_NE(qobject_cast<AuthPage*>(page()), nullptr);
  screenshot("sign_in");
  button("注册")->click();
  // Register mode hides the forgot-password button.
  EXPECT_FALSE(child("forgotButton")->isVisible());

  button("发送验证码")->click();
  // Asking for a code with an empty address is stopped locally with a message.
  EXPECT_EQ(snack(), "请先填写正确的邮箱地址");
  type("emailField", "  Ann@Example.com ");
  auto* send = child<QPushButton>("sendCodeButton");
  send->click();
  ASSERT_TRUE(waitForSnack("验证码已发送，请查收邮箱"));
  EXPECT_EQ(send->text(), "60 秒后重发");
  EXPECT_FALSE(send->isEnabled());
  // One second on the fake clock takes the label from 60 to 59.
  clock->advance(1000);
  EXPECT_EQ(send->text(), "59 秒后重发");
  send->click();  // disabled during the countdown: nothing is sent
  EXPECT_EQ(fake.requestCount("/api/auth/request-code"), 1);
  // Still one request, and its body carries the address trimmed but with its case kept.
  EXPECT_EQ(fake.requests().back().body, R"({"email":"Ann@Example.com"})");

  const auto code = fake.lastCode("ann@example.com");
  ASSERT_TRUE(code);
  // Padded with spaces; registration below still succeeds.
  type("codeField", QString::fromStdString(" " + *code + " "));
  type("passwordField", "secret1");
  screenshot("register");
  // The remaining 59 seconds end the 60-second countdown, restoring the label and the button.
  clock->advance(59'000);
  EXPECT_EQ(send->text(), "发送验证码");
  EXPECT_TRUE(send->isEnabled());

  qobject_cast<QPushButton*>(child("submitButton"))->click();
  ASSERT_TRUE(waitForSnack("注册成功，正在同步…"));
  // A successful registration leaves the sign-in page.
  EXPECT_NE(router->currentLocation(), "/account");
  EXPECT_TRUE(fake.hasAccount("ann@example.com"));
  // The address the service answered, not the text typed.
  EXPECT_EQ(prefs->getString(SyncPrefs::kEmail), "ann@example.com");
  EXPECT_TRUE(secure->read(SyncPrefs::kToken).has_value());
  // The token lives in the secure store only, never in preferences.
  EXPECT_FALSE(prefs->containsKey(SyncPrefs::kToken));
  EXPECT_TRUE(loggedIn());
  EXPECT_TRUE(waitUntil([&] { return syncStarted(); }));
}

TEST_F(AccountPages, ChecksStopTheSubmitBeforeAnythingIsSent) {
  start();
  struct Case {
    const char* mode;
    QString email;
    QString code;
    QString password;
    QString message;
  };
  // A code of only spaces counts as empty, and the length rule counts characters, so five Chinese
  // characters fail just as five digits do.
  const std::vector<Case> cases = {
      {"登录", "ann@example", "", "secret1", "请填写正确的邮箱地址"},
      {"注册", "ann example.com", "123456", "secret1", "请填写正确的邮箱地址"},
      {"注册", "ann@example.com", "  ", "secret1", "请填写邮箱验证码"},
      {"忘记密码", "ann@example.com", "", "secret1", "请填写邮箱验证码"},
      {"注册", "ann@example.com", "123456", "12345", "密码至少 6 位"},
      {"登录", "ann@example.com", "", "五个字符吗", "密码至少 6 位"},
  };
  for (const Case& c : cases) {
    button(c.mode)->click();
    type("emailField", c.email);
    type("codeField", c.code);
    type("passwordField", c.password);
    // Cleared before each submit so the comparison sees only this case's message.
    snacks->clear();
    qobject_cast<QPushButton*>(child("submitButton"))->click();
    EXPECT_EQ(snack(), c.message) << c.mode << " " << c.email.toStdString();
  }
  // Every case was stopped before any request reached the fake service.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(AccountPages, WrongPasswordShowsTheServiceMessageAndStoresNothing) {
  fake.createAccount("ann@example.com", "secret1");
  start();
  type("emailField", "ann@example.com");
  type("codeField", "999999");  // typed in another mode; login neither checks nor sends it
  type("passwordField", "secret2");
  auto* submit = qobject_cast<QPushButton*>(child("submitButton"));
  submit->click();
  EXPECT_FALSE(submit->isEnabled());  // busy while the request runs
  ASSERT_TRUE(waitForSnack("邮箱或密码不正确"));
  // Once the answer arrives the button comes back with its mode's label.
  EXPECT_TRUE(waitUntil([&] { return submit->isEnabled(); }));
  EXPECT_EQ(submit->text(), "登录");
  EXPECT_EQ(fake.requests().back().body, R"({"email":"ann@example.com","password":"secret2"})");
  EXPECT_EQ(router->currentLocation(), "/account");
  // A refused login leaves neither the address nor a token behind.
  EXPECT_FALSE(prefs->containsKey(SyncPrefs::kEmail));
  EXPECT_FALSE(secure->contains(SyncPrefs::kToken));
  EXPECT_FALSE(loggedIn());
}

TEST_F(AccountPages, SignInReplacesEverythingOfAnEarlierAccount) {
  fake.createAccount("bob@example.com", "  pass word ");
  // What a previous account left behind, including a clear copy of a secret.
  prefs->setInt(SyncPrefs::kLastPushedAt, 5);
  prefs->setInt(SyncPrefs::kLastPulledSeq, 7);
  prefs->setInt(SyncPrefs::kLastSyncAt, 9);
  prefs->setBool(SyncPrefs::kE2eeRemote, false);
  // A clear copy of the key in preferences, besides the copy in the secure store.
  prefs->setString(SyncPrefs::kE2eeKey, "b2xk");
  secure->write(SyncPrefs::kE2eeKey, "b2xk");
  prefs->setBool(SyncPrefs::kAuto, false);
  start();
  type("emailField", "BOB@example.com");
  type("passwordField", "  pass word ");  // spaces count and are sent as typed
  qobject_cast<QPushButton*>(child("submitButton"))->click();
  ASSERT_TRUE(waitForSnack("登录成功，正在同步…"));
  // Stored in the case the service answered, not the BOB that was typed.
  EXPECT_EQ(prefs->getString(SyncPrefs::kEmail), "bob@example.com");
  for (const char* gone : {SyncPrefs::kLastPushedAt, SyncPrefs::kLastPulledSeq, SyncPrefs::kLastSyncAt, SyncPrefs::kE2eeKey})
    EXPECT_FALSE(prefs->containsKey(gone)) << gone;
  EXPECT_FALSE(secure->contains(SyncPrefs::kE2eeKey));
  // The automatic-sync switch is the one key a new session leaves as it was.
  EXPECT_EQ(prefs->getBool(SyncPrefs::kAuto), false);
  EXPECT_EQ(container->read(authControllerProvider).state().email, "bob@example.com");
}

TEST_F(AccountPages, SignInAndTheSyncAfterItNeverWaitForTheKeychain) {
  auto keychain = std::make_shared<SilentKeychain>();
  // Swapped in before start(), since start() captures secure when building the container.
  secure = keychain;
  secure->write(SyncPrefs::kE2eeKey, "b2xk");  // an earlier account's key, to be removed first
  fake.createAccount("ann@example.com", "secret1");
  start();
  type("emailField", "ann@example.com");
  type("passwordField", "secret1");
  qobject_cast<QPushButton*>(child("submitButton"))->click();
  ASSERT_TRUE(waitForSnack("登录成功，正在同步…"));
  EXPECT_TRUE(loggedIn());
  EXPECT_TRUE(waitUntil([&] { return syncStarted(); }));
  // The sync carries the token held in memory for this run.
  const auto token = secure->read(SyncPrefs::kToken);
  ASSERT_TRUE(token);
  EXPECT_EQ(fake.requests().back().authorization, "Bearer " + token->toStdString());
  // The key is gone from the store's view although the keychain never answered the removal.
  EXPECT_FALSE(secure->contains(SyncPrefs::kE2eeKey));
  // Both keychain requests were made and are still waiting, yet sign-in and the sync went ahead.
  EXPECT_TRUE(keychain->asked.contains("write sync.token"));
  EXPECT_TRUE(keychain->asked.contains("remove sync.e2ee.key"));
}

TEST_F(AccountPages, SignInToAnEncryptedAccountAsksForThePassPhraseInstead) {
  fake.createAccount("ann@example.com", "secret1");
  // The fake account has encryption on, with a key check value.
  fake.setE2ee("ann@example.com", true, "kc");
  start();
  type("emailField", "ann@example.com");
  type("passwordField", "secret1");
  qobject_cast<QPushButton*>(child("submitButton"))->click();
  ASSERT_TRUE(waitForSnack("登录成功，该账号已开启端到端加密，请输入加密口令"));
  EXPECT_EQ(router->currentLocation(), "/e2ee");
  EXPECT_EQ(router->rootDepth(), 1);  // in place of the sign-in page
  EXPECT_TRUE(loggedIn());
  // No sync runs before the pass phrase is entered.
  EXPECT_FALSE(syncStarted());
}

TEST_F(AccountPages, SignInWhoseEncryptionStateCannotBeReadStartsNoSync) {
  fake.createAccount("ann@example.com", "secret1");
  // The account query fails, so the account's encryption state stays unknown.
  fake.injectFault("/api/auth/me", Fault{503, ""});
  start();
  type("emailField", "ann@example.com");
  type("passwordField", "secret1");
  qobject_cast<QPushButton*>(child("submitButton"))->click();
  ASSERT_TRUE(waitForSnack("登录成功，正在同步…"));
  EXPECT_TRUE(loggedIn());
  // Waits 1.5 seconds and expects the wait to run out, because no sync request may arrive.
  EXPECT_FALSE(waitUntil([&] { return syncStarted(); }, 1500)) << "a sync started without the account's encryption state";
}

TEST_F(AccountPages, ResetKeepsTheAddressAndReturnsToSignIn) {
  fake.createAccount("ann@example.com", "secret1");
  start();
  type("emailField", "ann@example.com");
  type("passwordField", "typed-before");
  // Switching to reset mode keeps what was already typed.
  child<QPushButton>("forgotButton")->click();
  EXPECT_EQ(qobject_cast<AuthPage*>(page())->mode(), AuthPage::_AuthMode::reset);
  EXPECT_EQ(child<QLineEdit>("passwordField")->text(), "typed-before");
  child<QPushButton>("sendCodeButton")->click();
  ASSERT_TRUE(waitForSnack("验证码已发送，请查收邮箱"));
  type("codeField", QString::fromStdString(*fake.lastCode("ann@example.com")));
  type("passwordField", "newsecret");
  qobject_cast<QPushButton*>(child("submitButton"))->click();
  ASSERT_TRUE(waitForSnack("密码已重置，请用新密码登录"));
  EXPECT_TRUE(fake.passwordIs("ann@example.com", "newsecret"));
  // A reset does not sign in: the page returns to login mode with the address kept and the code
  // and password cleared.
  EXPECT_EQ(qobject_cast<AuthPage*>(page())->mode(), AuthPage::_AuthMode::login);
  EXPECT_EQ(child<QLineEdit>("emailField")->text(), "ann@example.com");
  EXPECT_TRUE(child<QLineEdit>("passwordField")->text().isEmpty());
  EXPECT_TRUE(child<QLineEdit>("codeField")->text().isEmpty());
  EXPECT_FALSE(child("codeField")->isVisible());
  EXPECT_FALSE(loggedIn());

  // Leaving and reopening the page makes the code button usable at once.
  router->pop();
  router->push("/account");
  button("忘记密码")->click();
  EXPECT_TRUE(child<QPushButton>("sendCodeButton")->isEnabled());
  EXPECT_EQ(child<QPushButton>("sendCodeButton")->text(), "发送验证码");
}

TEST_F(AccountPages, DetailsShowTheAccountAndHideAFailedCreationTime) {
  signedIn();
  fake.setCreatedAtJson("ann@example.com", R"("2024-02-29T17:30:00Z")");  // 1 March in Shanghai
  // Three minutes before now on the wall clock.
  const qint64 lastSync = kit::Clock::current().wallMs() - 3 * 60'000;
  prefs->setInt(SyncPrefs::kLastSyncAt, lastSync);
  start("/account-detail");
  ASSERT_NE(qobject_cast<AccountDetailPage*>(page()), nullptr);
  EXPECT_EQ(label("accountEmail")->text(), "ann@example.com");
  ASSERT_TRUE(waitUntil([&] { return label("createdAt")->isVisible(); }));
  EXPECT_EQ(label("createdAt")->text(), "注册时间：2024年3月1日");
  EXPECT_EQ(label("lastSync")->text(),
            "上次同步：" + formatSyncTime(QDateTime::fromMSecsSinceEpoch(lastSync)));
  screenshot("account_detail");

  // Each visit asks again; a failed answer only hides the line.
  router->pop();
  // Leaving the page lets its account information go.
  ASSERT_TRUE(waitUntil([&] { return !container->exists(accountInfoProvider); }));
  fake.injectFault("/api/auth/me", Fault{500, ""});
  router->push("/account-detail");
  // The second request shows the information is fetched anew, not kept from the first visit.
  EXPECT_TRUE(waitUntil([&] { return fake.requestCount("/api/auth/me") == 2; }));
  // The failed answer is in once the information stops loading.
  ASSERT_TRUE(waitUntil([&] { return !container->read(accountInfoProvider).isLoading(); }));
  EXPECT_TRUE(testing_support::settle());
  // The creation line is hidden while the address stays.
  EXPECT_FALSE(label("createdAt")->isVisible());
  EXPECT_EQ(label("accountEmail")->text(), "ann@example.com");
}

TEST_F(AccountPages, SignOutAsksFirstThenClearsBothPlaces) {
  signedIn();
  prefs->setString(SyncPrefs::kToken, "clear-copy");  // left by an older build
  start("/account-detail");
  child<QPushButton>("signOutEntry")->click();
  // Cancel leaves the session as it was.
  answerDialog("退出登录", "取消");
  EXPECT_TRUE(loggedIn());

  child<QPushButton>("signOutEntry")->click();
  answerDialog("退出登录", "退出");
  ASSERT_TRUE(waitForSnack("已退出登录"));
  EXPECT_NE(router->currentLocation(), "/account-detail");
  EXPECT_FALSE(loggedIn());
  // Sign-out removes the token from both stores, the clear preference copy included.
  EXPECT_FALSE(secure->contains(SyncPrefs::kToken));
  EXPECT_FALSE(prefs->containsKey(SyncPrefs::kToken));
  EXPECT_FALSE(prefs->containsKey(SyncPrefs::kEmail));
  EXPECT_TRUE(fake.hasAccount("ann@example.com"));  // only this device let go
}

TEST_F(AccountPages, DeletionNeedsBothConfirmationsAndKeepsTheSessionWhenRefused) {
  signedIn();
  start("/account-detail");
  auto* entry = child<QPushButton>("deleteAccountEntry");
  entry->click();
  // Cancelling at either dialog sends no request.
  answerDialog("注销账号", "取消");
  entry->click();
  answerDialog("注销账号", "继续");
  answerDialog("最后确认", "我再想想");
  EXPECT_TRUE(fake.hasAccount("ann@example.com"));
  EXPECT_EQ(fake.requestCount("/api/auth/account"), 0);

  // The next deletion request fails with 503; the attempt after it succeeds with no further change
  // to the fake.
  fake.injectFault("/api/auth/account", Fault{503, "", 0, 0, false, 1}, "DELETE");
  entry->click();
  answerDialog("注销账号", "继续");
  answerDialog("最后确认", "确认注销");
  // A refused deletion keeps the session, the token and the page.
  ASSERT_TRUE(waitForSnack("服务器开小差了，请稍后再试"));
  EXPECT_TRUE(loggedIn());
  EXPECT_TRUE(secure->contains(SyncPrefs::kToken));
  EXPECT_EQ(router->currentLocation(), "/account-detail");

  entry->click();
  answerDialog("注销账号", "继续");
  answerDialog("最后确认", "确认注销");
  ASSERT_TRUE(waitForSnack("账号已注销，云端数据已删除"));
  EXPECT_FALSE(fake.hasAccount("ann@example.com"));
  EXPECT_FALSE(loggedIn());
  EXPECT_FALSE(prefs->containsKey(SyncPrefs::kEmail));
  // A completed deletion ends the session and leaves the detail page.
  EXPECT_NE(router->currentLocation(), "/account-detail");
}

TEST(AuthControllerStates, ListenersHearEachReplacementAndNothingOnAFailure) {
  fake_service::FakeService fake;
  fake.createAccount("ann@example.com", "secret1");
  auto prefs = kit::SharedPreferences::inMemory();
  auto secure = std::make_shared<InMemorySecureStore>();
  // The controller is built by hand over its own stores, without a container.
  auto api = std::make_shared<SyncApi>(fake.apiUrl(), nullptr, secure_store::tokenSupplier(secure));
  AuthController auth(api, prefs, secure);
  std::vector<AuthState> heard;
  kit::Subscription listening = auth.states().listen([&](const AuthState& s) { heard.push_back(s); });
  // Listening hands over the current state at once, so one state is heard before any action.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0].loggedIn());

  QFuture<void> refused = auth.login("ann@example.com", "nope00");
  ASSERT_TRUE(testing_support::waitFor(refused));
  EXPECT_FALSE(kit::collect(refused).ok());
  // A refused login replaces nothing, so no new state is heard.
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_FALSE(auth.state().loggedIn());

  testing_support::await(auth.login("ann@example.com", "secret1"));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(heard[1].loggedIn());
  EXPECT_EQ(heard[1].email, "ann@example.com");
  // The state carries the token that was written to the secure store.
  EXPECT_EQ(heard[1].token, secure->read(SyncPrefs::kToken));

  // A second controller over the same stores starts signed in.
  EXPECT_EQ(AuthController(api, prefs, secure).state(), heard[1]);

  testing_support::await(auth.clearSession());
  ASSERT_EQ(heard.size(), 3u);
  // Ending the session sends the empty state.
  EXPECT_EQ(heard[2], AuthState{});
  listening.cancel();
  testing_support::await(auth.login("ann@example.com", "secret1"));
  // After the listener is cancelled, a later sign-in is no longer heard.
  EXPECT_EQ(heard.size(), 3u);
}
