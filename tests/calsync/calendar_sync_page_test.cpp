// The calendar-sync page against the fake service, driven by accessible role
// and name: binding a link and Feishu, importing, unbinding, the failures the
// page words, and which addresses the authorisation sheet hands the browser.
// Screenshots of each look go to the build folder's screenshots/calsync/.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/theme/theme.h"
#include "common/widgets/ink_dialog.h"
#include "engine/channel.h"
#include "features/settings/calendar_sync_page.h"
#include "kit/router/router.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/snack_bar_host.h"
#include "support/accessibility.h"
#include "sync/sync_fixture.h"
#include "support/wait.h"
#include "support/scratch.h"

namespace {

using fake_service::Calendar;
using fake_service::Fault;
using testing_support::findAccessible;
using testing_support::waitUntil;

const std::string kEmail = "page@example.com";
const QString kLinkHint = QStringLiteral("粘贴订阅链接，如 https://…/basic.ics");

qint64 dayMs(int d) { return QDateTime(QDate(2024, 5, d), QTime(0, 0)).toMSecsSinceEpoch(); }

class CalendarSyncPageTest : public ::testing::Test {
 protected:
  CalendarSyncPageTest() {
    // Points TAVRIN_SERVICE_URL at the fake's origin and stores a token the fake issued for
    // kEmail, with the email in prefs, so each test starts signed in; SignedOutTheCards... removes
    // that token to test the other case.
    qputenv("TAVRIN_SERVICE_URL", fake.origin().toUtf8());
    secure->write(QString::fromLatin1(SyncPrefs::kToken), QString::fromStdString(fake.createAccount(kEmail, "secret1")));
    prefs->setString(QString::fromLatin1(SyncPrefs::kEmail), QString::fromStdString(kEmail));
    // The fixture is built again for every test, but the theme only needs applying to the
    // application once per process, so a function-local static guards it.
    static bool themed = false;
    if (!themed) {
      theme::applyInkTheme(*qApp);
      themed = true;
    }
    // Records every URL the app asks the url_launcher channel to launch and reports success, so
    // tests can check what the authorisation sheet hands the browser without opening anything.
    opener().setMethodHandler(QStringLiteral("launch"), [this](const QVariant& arguments) {
      opened << arguments.toMap().value(QStringLiteral("url")).toString();
      return kit::readyFuture(QVariant(true));
    });
    window.resize(440, 900);
    snackBars = std::make_unique<kit::SnackBarHost>(&window);
  }
  // Teardown order matters: the launch handler captures this and lives on a shared channel, the
  // page must die before the container, and the database is closed last, waiting up to 20 s.
  ~CalendarSyncPageTest() override {
    opener().removeMethodHandler(QStringLiteral("launch"));
    // The page and its sheets go before the container they read.
    if (router) delete router->view();
    router.reset();
    snackBars.reset();
    container.reset();
    testing_support::waitFor(db->close(), 20000);
    qunsetenv("TAVRIN_SERVICE_URL");
  }

  // Returns the same named channel to every test, which is why a handler set here must be removed
  // in the destructor.
  static engine::Channel& opener() { return engine::channel(QStringLiteral("url_launcher")); }

  // Opens the page as the settings page would, and waits for its first read.
  void open() {
    kit::RouterConfig config;
    config.initialLocation = QStringLiteral("/calendar-sync");
    config.routes = {kit::Route::page(QStringLiteral("/calendar-sync"), [this](const kit::RouteParams&) -> QWidget* {
      return new CalendarSyncPage(PageContext{*container, *router, *snackBars});
    })};
    router = std::make_unique<kit::Router>(std::move(config));
    router->view()->setParent(&window);
    router->view()->resize(window.size());
    router->start();
    window.show();
    // Found among window's descendants because the router view was reparented to window above.
    page = window.findChild<CalendarSyncPage*>();
    ASSERT_NE(page, nullptr);
    // open() returns only once the controller's first status read has finished, whether it
    // succeeded or failed.
    ASSERT_TRUE(waitUntil([&] { return !calendars().state().loading; }));
  }

  CalendarSyncController& calendars() { return container->read(calendarSyncControllerProvider); }

  void shot(const char* name, QWidget* what = nullptr) {
    EXPECT_TRUE(testing_support::settle());
    // TAVRIN_SCREENSHOT_DIR is a compile-time string; mkpath makes it if absent, and each shot
    // overwrites the PNG of the same name.
    const QString folder = QStringLiteral(TAVRIN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    (what ? what : &window)->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
  }

  // Looks up a control under window by accessible role and exact accessible name; null when none
  // matches, which tests use to check a control is gone.
  QAccessibleInterface* control(const QString& name, QAccessible::Role role = QAccessible::Button) {
    return findAccessible(&window, role, name);
  }
  // Press as assistive technology does: the button clicks a moment later,
  // once it is no longer held down.
  static bool pressIn(QWidget* root, const QString& name) {
    QAccessibleInterface* a = findAccessible(root, QAccessible::Button, name);
    // A QPointer is used because pressing may rebuild the card and delete this button; the wait
    // below ends when the button is gone or no longer held down.
    QPointer<QAbstractButton> button = a ? qobject_cast<QAbstractButton*>(a->object()) : nullptr;
    // Returns false without acting when the button is missing or canPress refuses it, so
    // ASSERT_TRUE(press(...)) also fails on a disabled button.
    if (!button || !testing_support::canPress(a)) return false;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return waitUntil([&] { return !button || !button->isDown(); });
  }
  bool press(const QString& name) { return pressIn(&window, name); }
  // Only labels visible relative to window count, and the text must match exactly; hidden labels
  // left in the tree do not.
  bool shows(const QString& text) {
    for (auto* label : window.findChildren<QLabel*>())
      if (label->isVisibleTo(&window) && label->text() == text) return true;
    return false;
  }
  QLineEdit* linkField() {
    // The link field is found by its accessible name, which is the hint text kLinkHint.
    auto* a = control(kLinkHint, QAccessible::EditableText);
    return a ? qobject_cast<QLineEdit*>(a->object()) : nullptr;
  }
  // Focuses the field and sends real keystrokes, so the field sees typing as a user makes it
  // rather than a programmatic setText.
  void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
  }
  // Empty when no snack bar is showing; waitSnack compares against this until the text matches or
  // the wait runs out.
  QString snack() const { return snackBars->current() ? snackBars->current()->text : QString(); }
  bool waitSnack(const QString& text, int ms = 20000) {
    return waitUntil([&] { return snack() == text; }, ms);
  }
  // Fails the current test with answerDialog's reason, and also returns the result so callers can
  // ASSERT on it and stop.
  bool answer(const QString& title, const QString& choice) {
    QString why;
    const bool ok = testing_support::answerDialog(&window, title, choice, &why);
    EXPECT_TRUE(ok) << why.toStdString();
    return ok;
  }
  // Null when no bottom sheet is open over window; tests wait for null to know a sheet has closed.
  kit::BottomSheet* sheet() { return kit::BottomSheet::openOver(&window); }
  FeishuAuthSheet* authSheet() { return sheet() ? sheet()->findChild<FeishuAuthSheet*>() : nullptr; }
  QWidget* sheetPanel() { return sheet() ? sheet()->panel() : nullptr; }

  // Appointments as stored here: live ones by title with their note.
  QStringList liveAppointments() {
    QStringList out;
    // Soft-deleted rows are left out, so unbinding shows as an empty list; each entry is
    // "title|note", ordered by SQLite's comparison of titles rather than insertion order.
    for (const auto& row : local.select(QStringLiteral("SELECT title, note FROM appointments WHERE sync_deleted = 0 ORDER BY title")))
      out << row.value(QStringLiteral("title")).toString() + QLatin1Char('|') + row.value(QStringLiteral("note")).toString();
    return out;
  }
  // True if the fake recorded any request with this path and method, in any order or count.
  bool sent(const std::string& path, const std::string& method) const {
    for (const auto& r : fake.requests())
      if (r.path == path && r.method == method) return true;
    return false;
  }

  fake_service::FakeService fake;
  std::shared_ptr<kit::SharedPreferences> prefs = kit::SharedPreferences::inMemory();
  std::shared_ptr<SecureStore> secure = std::make_shared<InMemorySecureStore>();
  testing_support::ScratchDir dir{QStringLiteral("calsync")};
  std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("page.sqlite")));
  sync_test::DbAccess local{db};
  std::unique_ptr<kit::ProviderContainer> container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
      kit::overrideWithValue(sync_providers::sharedPrefsProvider, prefs),
      kit::overrideWithValue(secureStoreProvider, secure),
      kit::overrideWithValue(databaseProvider, db),
      kit::overrideWithValue(calendarSyncPollIntervalProvider, qint64(20)),
  });
  // Launched URLs in the order the handler received them.
  QStringList opened;
  QWidget window;
  std::unique_ptr<kit::SnackBarHost> snackBars;
  std::unique_ptr<kit::Router> router;
  CalendarSyncPage* page = nullptr;
};

TEST_F(CalendarSyncPageTest, IcsLinkIsCheckedBoundImportedAndUnbound) {
  fake.setExternalEvents(kEmail, Calendar::Ics, {{"u1", "读书会", dayMs(8), 600, 660}, {"u2", "牙医", dayMs(9), 540, 570}});
  open();
  ASSERT_TRUE(shows(QStringLiteral("飞书日历")) && shows(QStringLiteral("订阅链接（ICS）")));
  shot("unbound");

  // Nothing to send: the page says so under the field, and typing clears it.
  QLineEdit* field = linkField();
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("   "));
  ASSERT_TRUE(press(QStringLiteral("绑定")));
  EXPECT_TRUE(shows(QStringLiteral("请先粘贴订阅链接")));
  shot("link-missing");
  field->clear();
  type(field, QStringLiteral(" https://cal.example.com/basic.ics "));
  EXPECT_FALSE(shows(QStringLiteral("请先粘贴订阅链接")));
  EXPECT_FALSE(sent("/api/integrations/ics", "POST"));

  // While the service thinks, the button says so and cannot be pressed again.
  fake.injectFault("/api/integrations/ics", Fault{0, "", 600, 0, false, 1}, "POST");
  ASSERT_TRUE(press(QStringLiteral("绑定")));
  // The bind button takes a new accessible name while busy, so it is looked up afresh by that
  // name.
  QAccessibleInterface* busy = control(QStringLiteral("绑定中…"));
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->state().disabled);
  shot("link-binding");
  ASSERT_TRUE(waitSnack(QStringLiteral("订阅链接绑定成功")));
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(fake.calendarBound(kEmail, Calendar::Ics));

  // The sync after the binding brings the events in, marked as from the link.
  ASSERT_TRUE(waitUntil([&] { return liveAppointments().size() == 2; }, 20000));
  EXPECT_EQ(liveAppointments(), (QStringList{QStringLiteral("牙医|来自订阅日历"), QStringLiteral("读书会|来自订阅日历")}));
  ASSERT_TRUE(waitUntil([&] { return control(QStringLiteral("解绑")) != nullptr && !calendars().state().loading; }));
  EXPECT_TRUE(shows(QStringLiteral("已绑定 · 上次同步 刚刚")));
  EXPECT_TRUE(findAccessible(&window, QAccessible::StaticText, QStringLiteral("https://cal.example.com/basic.ics")));
  shot("link-bound");

  // Unbinding asks first; "取消" sends nothing.
  ASSERT_TRUE(press(QStringLiteral("解绑")));
  ASSERT_TRUE(answer(QStringLiteral("解绑订阅链接"), QStringLiteral("取消")));
  EXPECT_FALSE(sent("/api/integrations/ics", "DELETE"));
  ASSERT_TRUE(press(QStringLiteral("解绑")));
  ASSERT_TRUE(answer(QStringLiteral("解绑订阅链接"), QStringLiteral("解绑")));
  ASSERT_TRUE(waitSnack(QStringLiteral("已解绑订阅链接")));
  EXPECT_FALSE(fake.calendarBound(kEmail, Calendar::Ics));
  // The events leave with the pull that follows.
  ASSERT_TRUE(waitUntil([&] { return liveAppointments().isEmpty(); }, 20000));
  // Waits for the link field to return, showing the card has gone back to its unbound form.
  ASSERT_TRUE(waitUntil([&] { return linkField() != nullptr && !calendars().state().loading; }));
}

TEST_F(CalendarSyncPageTest, ARefusedLinkKeepsWhatWasPastedAndSaysWhy) {
  open();
  const struct {
    Fault fault;
    const char* link;
    const char* says;
  } cases[] = {
      {Fault{}, "ftp://cal.example.com/a.ics", "订阅链接无效"},  // the service's own words
      {Fault{401, "", 0, 0, false, 1}, "https://cal.example.com/a.ics", "登录已过期，请重新登录"},
      {Fault{500, "", 0, 0, false, 1}, "https://cal.example.com/a.ics", "服务器开小差了，请稍后再试"},
  };
  for (const auto& c : cases) {
    fake.clearFaults();
    // Fault{} has status 0 and is not injected, so the first case reaches the fake, which refuses
    // the ftp link itself.
    if (c.fault.status) fake.injectFault("/api/integrations/ics", c.fault, "POST");
    QLineEdit* field = linkField();
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromUtf8(c.link));
    ASSERT_TRUE(press(QStringLiteral("绑定"))) << c.says;
    ASSERT_TRUE(waitUntil([&] { return shows(QString::fromUtf8(c.says)); })) << c.says;
    // After each refusal the pasted link stays in the field and the bind button is enabled again.
    EXPECT_EQ(field->text(), QString::fromUtf8(c.link)) << c.says;
    EXPECT_TRUE(control(QStringLiteral("绑定")) && !control(QStringLiteral("绑定"))->state().disabled) << c.says;
  }
  shot("link-refused");
  // An expired sign-in is reported here, never ended here.
  EXPECT_TRUE(secure->contains(QString::fromLatin1(SyncPrefs::kToken)));
  EXPECT_FALSE(fake.calendarBound(kEmail, Calendar::Ics));
}

TEST_F(CalendarSyncPageTest, FeishuIsBoundThroughTheSheetAndItsEventsArrive) {
  fake.setExternalEvents(kEmail, Calendar::Feishu, {{"f1", "周会", dayMs(8), 540, 600}});
  open();
  ASSERT_TRUE(press(QStringLiteral("绑定飞书日历")));
  ASSERT_TRUE(waitUntil([&] { return authSheet() != nullptr; }));
  QWidget* panel = sheetPanel();
  EXPECT_TRUE(findAccessible(panel, QAccessible::StaticText, QStringLiteral("等待授权完成…")));
  shot("feishu-sheet");

  // Pressed within the sheet's panel, since that is where the open button lives.
  ASSERT_TRUE(pressIn(panel, QStringLiteral("打开授权页面")));
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://open.example.invalid/device")});

  // The user approves in the browser; the next read closes the sheet.
  fake.confirmFeishu(kEmail);
  // Confirming at the fake does nothing until the page's next status read, which closes the sheet.
  ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
  ASSERT_TRUE(waitSnack(QStringLiteral("飞书日历绑定成功")));
  ASSERT_TRUE(waitUntil([&] { return liveAppointments() == QStringList{QStringLiteral("周会|来自飞书日历")}; }, 20000));

  // The Feishu card shows the binding with the service's error line.
  fake.setCalendarError(kEmail, Calendar::Feishu, std::string("令牌已失效"));
  // Waits for the controller's refresh to finish so the card shows the error the fake now reports.
  ASSERT_TRUE(testing_support::waitFor(calendars().refresh()));
  EXPECT_TRUE(shows(QStringLiteral("同步异常：令牌已失效")));
  EXPECT_TRUE(control(QStringLiteral("解绑")) != nullptr);
  shot("feishu-bound");

  ASSERT_TRUE(press(QStringLiteral("解绑")));
  ASSERT_TRUE(answer(QStringLiteral("解绑飞书日历"), QStringLiteral("解绑")));
  ASSERT_TRUE(waitSnack(QStringLiteral("已解绑飞书日历")));
  ASSERT_TRUE(waitUntil([&] { return liveAppointments().isEmpty(); }, 20000));
}

TEST_F(CalendarSyncPageTest, TheSheetOpensOnlyWebAddresses) {
  open();
  const struct {
    const char* address;
    bool opens;
  } cases[] = {
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"feishu://device", false},
      {"not an address", false},
      {"http://open.example.com/device", true},
      {"https://open.example.com/device?x=1", true},
  };
  // Each case injects a start reply whose verificationUri is the address under test, opens the
  // sheet, presses open, then cancels so the next case starts with no sheet.
  for (const auto& c : cases) {
    opened.clear();
    fake.injectFault("/api/integrations/feishu/start",
                     Fault{200, R"({"verificationUri":")" + std::string(c.address) + R"(","userCode":"AB-12","expiresIn":300})", 0, 0,
                           false, 1});
    ASSERT_TRUE(press(QStringLiteral("绑定飞书日历"))) << c.address;
    ASSERT_TRUE(waitUntil([&] { return authSheet() != nullptr; })) << c.address;
    ASSERT_TRUE(pressIn(sheetPanel(), QStringLiteral("打开授权页面")));
    // A launch that should not happen is given only 300 ms to appear, while one that should is
    // given 10 s; the boolean result must equal c.opens.
    EXPECT_EQ(waitUntil([&] { return !opened.isEmpty(); }, c.opens ? 10000 : 300), c.opens) << c.address;
    // A refused address produces no snack bar.
    EXPECT_EQ(snack(), QString()) << c.address;
    ASSERT_TRUE(pressIn(sheetPanel(), QStringLiteral("取消")));
    ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; })) << c.address;
  }

  // An opener that fails says so over the sheet.
  opener().setMethodHandler(QStringLiteral("launch"), [](const QVariant&) {
    return kit::failedFuture<QVariant>(engine::PlatformException(QStringLiteral("没有浏览器")));
  });
  ASSERT_TRUE(press(QStringLiteral("绑定飞书日历")));
  ASSERT_TRUE(waitUntil([&] { return authSheet() != nullptr; }));
  ASSERT_TRUE(pressIn(sheetPanel(), QStringLiteral("打开授权页面")));
  // The failure is shown as a label in the window, not as a snack.
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("打开浏览器失败，请稍后再试")); }));
  shot("feishu-open-failed");
}

TEST_F(CalendarSyncPageTest, ClosingOrOutlastingTheSheetStopsThePoll) {
  open();
  // "取消": the poll stops at its next tick, and the page shows the last read,
  // which knows of the authorisation still waiting.
  ASSERT_TRUE(press(QStringLiteral("绑定飞书日历")));
  ASSERT_TRUE(waitUntil([&] { return authSheet() != nullptr; }));
  // At least three status reads prove the poll is running before cancelling.
  ASSERT_TRUE(waitUntil([&] { return fake.requestCount("/api/integrations/status") >= 3; }));
  ASSERT_TRUE(pressIn(sheetPanel(), QStringLiteral("取消")));
  ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr && !calendars().state().loading; }));
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("上次授权还在等待确认，可重新发起绑定。")); }));
  // A read still on the wire and the page's own last read may follow; a
  // poll that went on would read every 20 ms.
  const int reads = fake.requestCount("/api/integrations/status");
  // After cancelling, at most two more reads are allowed; a poll still running every 20 ms would
  // pass that within 400 ms, so the wait should time out.
  EXPECT_FALSE(waitUntil([&] { return fake.requestCount("/api/integrations/status") > reads + 2; }, 400));
  EXPECT_FALSE(snackBars->current().has_value());
  shot("feishu-pending");

  // Past its time the sheet says so, cannot open the page, and closes as "关闭".
  fake.injectFault("/api/integrations/feishu/start",
                   Fault{200, R"({"verificationUri":"https://open.example.com/d","userCode":"CD-34","expiresIn":0.5})", 0, 0,
                         false, 1});
  ASSERT_TRUE(press(QStringLiteral("绑定飞书日历")));
  ASSERT_TRUE(waitUntil([&] { return authSheet() != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return authSheet()->expired(); }));
  QWidget* panel = sheetPanel();
  EXPECT_TRUE(findAccessible(panel, QAccessible::StaticText, QStringLiteral("授权已超时，请关闭后重新发起绑定")));
  EXPECT_TRUE(findAccessible(panel, QAccessible::Button, QStringLiteral("打开授权页面"))->state().disabled);
  shot("feishu-expired");
  ASSERT_TRUE(pressIn(panel, QStringLiteral("关闭")));
  ASSERT_TRUE(waitUntil([&] { return sheet() == nullptr; }));
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(CalendarSyncPageTest, SyncNowSaysWhatChangedOrWhatFailed) {
  fake.setExternalEvents(kEmail, Calendar::Ics, {{"u1", "读书会", dayMs(8), 600, 660}, {"u2", "牙医", dayMs(9), 540, 570}});
  // Binds the link through the API before the page opens, so the page's first read already finds
  // it bound.
  ASSERT_TRUE(testing_support::waitFor(container->read(integrationsApiProvider).bindIcs(QStringLiteral("https://c.example/a.ics"))));
  open();

  // The fault lets the busy state be seen; the sync-now then succeeds and reports the two events
  // added.
  fake.injectFault("/api/integrations/sync-now", Fault{0, "", 600, 0, false, 1});
  ASSERT_TRUE(press(QStringLiteral("立即同步日历")));
  QAccessibleInterface* busy = control(QStringLiteral("同步中…"));
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->state().disabled);
  shot("syncing");
  ASSERT_TRUE(waitSnack(QStringLiteral("已同步：新增 2 条")));
  EXPECT_EQ(liveAppointments().size(), 2);
  ASSERT_TRUE(waitUntil([&] { return control(QStringLiteral("立即同步日历")) != nullptr; }));

  fake.setExternalEvents(kEmail, Calendar::Ics, {{"u1", "读书会", dayMs(8), 600, 660}});
  const struct {
    const char* path;
    Fault fault;
    const char* says;
  } cases[] = {
      {"/api/integrations/sync-now", Fault{503, "", 0, 0, false, 1}, "服务暂不可用，请稍后再试"},
      {"/api/integrations/sync-now", Fault{401, "", 0, 0, false, 1}, "登录已过期，请重新登录"},
      // The records' sync failing outranks the calendars' count.
      {"/api/sync/pull", Fault{500, R"({"detail":"同步服务维护中"})", 0, 0, false, 1}, "同步服务维护中"},
      {"", Fault{}, "已同步：日程无变化"},
  };
  for (const auto& c : cases) {
    snackBars->clear();
    // An empty path injects no fault, so the last case is a plain successful sync.
    if (*c.path) fake.injectFault(c.path, c.fault);
    ASSERT_TRUE(press(QStringLiteral("立即同步日历"))) << c.says;
    EXPECT_TRUE(waitSnack(QString::fromUtf8(c.says))) << c.says << " / shown: " << snack().toStdString();
    // Each round waits for the sync button to return before pressing it again.
    ASSERT_TRUE(waitUntil([&] { return control(QStringLiteral("立即同步日历")) != nullptr; })) << c.says;
  }
}

TEST_F(CalendarSyncPageTest, StartFailuresAndUnknownStatusAreWorded) {
  // The first read is slow, then fails: the cards say what they know.
  fake.injectFault("/api/integrations/status", Fault{503, "", 800, 0, false, 1});
  open();  // waits for the read to end
  EXPECT_TRUE(shows(QStringLiteral("绑定状态读取失败，请返回重进或检查网络")));
  // With the status unknown the cards offer neither the link field nor the Feishu bind button.
  EXPECT_EQ(linkField(), nullptr);
  EXPECT_EQ(control(QStringLiteral("绑定飞书日历")), nullptr);
  shot("status-failed");
  fake.injectFault("/api/integrations/status", Fault{0, "", 800, 0, false, 1});
  // The refresh is kept and awaited only after the loading text has been seen, since the injected
  // fault keeps it open meanwhile.
  auto again = calendars().refresh();
  ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("正在读取绑定状态…")); }));
  shot("status-loading");
  ASSERT_TRUE(testing_support::waitFor(again));

  const struct {
    Fault fault;
    const char* says;
  } cases[] = {
      {Fault{503, "", 0, 0, false, 1}, "服务暂不可用，请稍后再试"},
      {Fault{429, "", 0, 0, false, 1}, "操作太频繁，请稍后再试"},
  };
  for (const auto& c : cases) {
    snackBars->clear();
    fake.injectFault("/api/integrations/feishu/start", c.fault);
    ASSERT_TRUE(press(QStringLiteral("绑定飞书日历")));
    EXPECT_TRUE(waitSnack(QString::fromUtf8(c.says))) << c.says;
    // A failed start opens no sheet and leaves the bind button enabled.
    EXPECT_EQ(sheet(), nullptr) << c.says;
    EXPECT_TRUE(control(QStringLiteral("绑定飞书日历")) && !control(QStringLiteral("绑定飞书日历"))->state().disabled);
  }

  // A refused unbinding says why, and the page reads the status again.
  ASSERT_TRUE(testing_support::waitFor(container->read(integrationsApiProvider).bindIcs(QStringLiteral("https://c.example/a.ics"))));
  ASSERT_TRUE(testing_support::waitFor(calendars().refresh()));
  fake.injectFault("/api/integrations/ics", Fault{500, "", 0, 0, false, 1}, "DELETE");
  const int reads = fake.requestCount("/api/integrations/status");
  ASSERT_TRUE(press(QStringLiteral("解绑")));
  ASSERT_TRUE(answer(QStringLiteral("解绑订阅链接"), QStringLiteral("解绑")));
  EXPECT_TRUE(waitSnack(QStringLiteral("服务器开小差了，请稍后再试")));
  EXPECT_TRUE(waitUntil([&] { return fake.requestCount("/api/integrations/status") > reads; }));
  // The refused DELETE leaves the link bound at the fake.
  EXPECT_TRUE(fake.calendarBound(kEmail, Calendar::Ics));
}

TEST_F(CalendarSyncPageTest, SignedOutTheCardsSayTheStatusIsUnknownAndNothingIsAsked) {
  secure->remove(QString::fromLatin1(SyncPrefs::kToken));
  open();
  EXPECT_TRUE(shows(QStringLiteral("绑定状态读取失败，请返回重进或检查网络")));
  // Without a token the page sends no status request at all.
  EXPECT_EQ(fake.requestCount("/api/integrations/status"), 0);
  shot("signed-out");
}

}  // namespace
