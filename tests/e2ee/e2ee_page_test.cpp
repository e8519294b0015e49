// The encryption page in each of its states, and the checks it makes before
// anything is sent. Screenshots go to the build
// folder's screenshots/e2ee/.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/theme/theme.h"
#include "fake_service/fake_service.h"
#include "features/settings/e2ee_page.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"
#include "common/widgets/ink_dialog.h"
#include "support/accessibility.h"
#include "support/wait.h"
#include "support/scratch.h"

namespace {

// Builds a real E2eePage inside a 420 by 760 window through a router whose only route is /e2ee.
// Preferences, the secure store and a scratch SQLite database are injected as provider overrides,
// and TAVRIN_SERVICE_URL points the app at the fake service. Tests click buttons found by visible
// text or accessible name, read the current snack-bar text, answer InkDialog boxes by title and
// button label, and save a screenshot per state. The page's controller comes from
// e2eeControllerProvider in the same container, so tests drive it directly to reach the locked, on
// and busy states.
const std::string kEmail = "page@example.com";

class E2eePageTest : public ::testing::Test {
 protected:
  E2eePageTest() {
    // Set before the router builds the page, so the page talks to this fixture's service.
    qputenv("TAVRIN_SERVICE_URL", fake.origin().toUtf8());
    secure->write(QString::fromLatin1(SyncPrefs::kToken), QString::fromStdString(fake.createAccount(kEmail, "secret1")));
    // The theme is applied to the process-wide application once and reused by later tests.
    static bool themed = false;
    if (!themed) {
      theme::applyInkTheme(*qApp);
      themed = true;
    }
    window.resize(420, 760);
    snackBars = std::make_unique<kit::SnackBarHost>(&window);
    kit::RouterConfig config;
    config.initialLocation = QStringLiteral("/e2ee");
    config.routes = {kit::Route::page(QStringLiteral("/e2ee"), [this](const kit::RouteParams&) -> QWidget* {
      // The page is built from the fixture's container, so it shares the overridden providers and
      // the controller the tests read.
      return new E2eePage(PageContext{container, *router, *snackBars});
    })};
    router = std::make_unique<kit::Router>(std::move(config));
    router->view()->setParent(&window);
    router->view()->resize(window.size());
    router->start();
    window.show();
    page = window.findChild<E2eePage*>();
  }
  ~E2eePageTest() override {
    qunsetenv("TAVRIN_SERVICE_URL");
    // The database is closed asynchronously; the destructor waits up to 20 seconds before the
    // scratch directory goes away.
    testing_support::waitFor(db->close(), 20000);
  }

  void shot(const char* name) {
    // Waits for pending layout and painting to settle before grabbing, so the screenshot shows the
    // finished state.
    EXPECT_TRUE(testing_support::settle());
    const QString folder = QStringLiteral(TAVRIN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    window.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
  }
  QPushButton* button(const QString& text) {
    for (auto* b : page->findChildren<QPushButton*>())
      if ((b->text() == text || b->accessibleName() == text) && b->isVisible()) return b;
    return nullptr;
  }
  QList<QLineEdit*> visibleFields() {
    QList<QLineEdit*> out;
    for (auto* f : page->findChildren<QLineEdit*>())
      if (f->isVisible()) out << f;
    return out;
  }
  // Empty when no snack bar is showing.
  QString snack() { return snackBars->current() ? snackBars->current()->text : QString(); }

  fake_service::FakeService fake;
  std::shared_ptr<kit::SharedPreferences> prefs = kit::SharedPreferences::inMemory();
  std::shared_ptr<SecureStore> secure = std::make_shared<InMemorySecureStore>();
  testing_support::ScratchDir dir{QStringLiteral("e2ee")};
  // The database lives in the scratch directory, and the destructor closes it.
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("page.sqlite")));
  kit::ProviderContainer container{{kit::overrideWithValue(sync_providers::sharedPrefsProvider, prefs),
                                    kit::overrideWithValue(secureStoreProvider, secure),
                                    kit::overrideWithValue(databaseProvider, db)}};
  QWidget window;
  std::unique_ptr<kit::SnackBarHost> snackBars;
  std::unique_ptr<kit::Router> router;
  E2eePage* page = nullptr;
};

}  // namespace

TEST_F(E2eePageTest, OffStateChecksThePassphraseBeforeAnyDialog) {
  ASSERT_TRUE(page);
  shot("off");
  auto fields = visibleFields();
  // The off state shows two password fields, the passphrase and its repeat.
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0]->echoMode(), QLineEdit::Password);
  // Seven characters trigger the "at least 8" message, and no confirmation dialog opens.
  fields[0]->setText(QStringLiteral("1234567"));
  fields[1]->setText(QStringLiteral("1234567"));
  button(QStringLiteral("开启端到端加密"))->click();
  EXPECT_EQ(snack(), QStringLiteral("加密口令至少 8 位"));
  EXPECT_EQ(ink_dialog::InkDialog::openOver(&window), nullptr);

  // Eight characters pass the length check, but the fields now differ, so the "entries do not
  // match" message appears.
  fields[0]->setText(QStringLiteral("12345678"));
  button(QStringLiteral("开启端到端加密"))->click();
  EXPECT_EQ(snack(), QStringLiteral("两次输入的口令不一致"));
  fields[1]->setText(QStringLiteral("12345678"));
  button(QStringLiteral("开启端到端加密"))->click();
  auto* box = ink_dialog::InkDialog::openOver(&window);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), QStringLiteral("开启端到端加密"));
  shot("enable-dialog");
  QString why;
  ASSERT_TRUE(testing_support::answerDialog(&window, QStringLiteral("开启端到端加密"), QStringLiteral("我已牢记，开启"), &why))
      << why.toStdString();
  ASSERT_TRUE(testing_support::waitUntil([&] { return snack() == QStringLiteral("端到端加密已开启，数据已重新加密上传"); }, 60000));
  EXPECT_TRUE(fake.e2eeEnabled(kEmail));
  // The passphrase field is emptied once encryption is on.
  EXPECT_TRUE(fields[0]->text().isEmpty());
  shot("on");
}

TEST_F(E2eePageTest, LockedStateUnlocksWithThePassphrase) {
  auto made = E2ee::createKeyCheck(QStringLiteral("已经设置的口令"));
  fake.setE2ee(kEmail, true, made.keyCheck.toStdString());
  container.read(e2eeControllerProvider).refresh();  // as on opening the page
  ASSERT_TRUE(testing_support::waitUntil([&] { return container.read(e2eeControllerProvider).state().remoteEnabled; }, 20000));
  shot("locked");
  button(QStringLiteral("验证并开始同步"))->click();
  // Clicking with an empty field only shows the "please enter the passphrase" message.
  EXPECT_EQ(snack(), QStringLiteral("请输入加密口令"));
  visibleFields().at(0)->setText(QStringLiteral("已经设置的口令"));
  button(QStringLiteral("验证并开始同步"))->click();
  // Success is seen as the key appearing in the secure store, which must equal the key derived
  // from the preset record.
  ASSERT_TRUE(testing_support::waitUntil([&] { return secure->contains(QString::fromLatin1(SyncPrefs::kE2eeKey)); }, 60000));
  EXPECT_EQ(secure->read(QString::fromLatin1(SyncPrefs::kE2eeKey)), made.cipher.keyBase64());
}

TEST_F(E2eePageTest, OnStateChangeFormAndDisableNeedsTwoConfirmations) {
  auto made = E2ee::createKeyCheck(QStringLiteral("已经设置的口令"));
  fake.setE2ee(kEmail, true, made.keyCheck.toStdString());
  secure->write(QString::fromLatin1(SyncPrefs::kE2eeKey), made.cipher.keyBase64());
  container.read(e2eeControllerProvider).refresh();  // as on opening the page
  ASSERT_TRUE(testing_support::waitUntil([&] { return container.read(e2eeControllerProvider).state().remoteEnabled; }, 20000));
  shot("on-form-closed");
  button(QStringLiteral("更换口令"))->click();
  shot("on-form-open");
  EXPECT_EQ(visibleFields().size(), 3);

  // Cancelling either dialog of "关闭加密" sends nothing.
  fake.clearRequests();
  // With cancelAt 0 the first dialog is cancelled at once. With cancelAt 1 the first is answered
  // with continue and the final confirmation is declined.
  for (int cancelAt = 0; cancelAt < 2; ++cancelAt) {
    button(QStringLiteral("关闭加密"))->click();
    for (int step = 0; step <= cancelAt; ++step) {
      const QString title = step == 0 ? QStringLiteral("关闭端到端加密") : QStringLiteral("最后确认");
      const QString label = step < cancelAt ? QStringLiteral("继续") : (step == 0 ? QStringLiteral("取消") : QStringLiteral("我再想想"));
      QString why;
      ASSERT_TRUE(testing_support::answerDialog(&window, title, label, &why)) << why.toStdString();
    }
    // After any cancel, no further dialog may remain open over the window.
    EXPECT_EQ(ink_dialog::InkDialog::openOver(&window), nullptr) << "no further question after a cancel";
  }
  // A request sent after all would arrive within this wait.
  EXPECT_FALSE(testing_support::waitUntil([&] { return fake.requestCount("/api/sync/e2ee") > 0; }, 300));
  EXPECT_TRUE(fake.e2eeEnabled(kEmail));
}

TEST_F(E2eePageTest, BusyStateShowsProgress) {
  // Drive the controller into an operation that waits on a slow service.
  fake.injectFault("/api/sync/e2ee", fake_service::Fault{0, "", 3000, 0, false, 1});
  // The call is not awaited, so the page is inspected while the controller is still busy.
  auto running = container.read(e2eeControllerProvider).disable();
  ASSERT_TRUE(container.read(e2eeControllerProvider).state().busy);
  auto* bar = page->findChild<QProgressBar*>();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 0);  // moving without a value
  shot("busy");
  // Lets the disable finish before the fixture is torn down.
  testing_support::waitFor(running, 60000);
}
