// The settings page as a user meets it: its five sections signed out and
// signed in, the manual sync, and every reminder control applied to the
// schedule; screenshots of each state go to screenshots/settings/.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "kit/widgets/time_picker_dialog.h"
#include "services/reminder_settings.h"
#include "services/sync/integrations_api.h"
#include "settings_fixture.h"
#include "support/wait.h"

using namespace settings_test;

namespace {

// Only visible header labels are kept, so sections hidden in the current state are not counted.
// Order is whatever findChildren returns.
QStringList sectionHeaders(QWidget* page) {
  QStringList out;
  for (auto* label : page->findChildren<QLabel*>(QStringLiteral("sectionHeader")))
    if (label->isVisible()) out << label->text();
  return out;
}

// The weekday drop-down, the page's only one. On this platform a combo box's
// accessible name is the choice it shows ("周日"); its label is the row's title.
QAccessibleInterface* weekdayBoxIn(QWidget* root) {
  // Returns the first combo box in the accessible tree, or null when none is found. The tests
  // expect null while the weekly reminder is off.
  for (QAccessibleInterface* a : testing_support::accessibleTree(root))
    if (a->role() == QAccessible::ComboBox) return a;
  return nullptr;
}

// Nothing is signed in, and the preferences are the fixture's defaults.
TEST_F(SettingsTest, SignedOutShowsTheSignInEntryTheReminderDefaultsAndTheVersion) {
  start();
  EXPECT_EQ(sectionHeaders(page()), (QStringList{"云同步", "日历同步", "提醒", "数据", "关于"}));
  EXPECT_EQ(description(QAccessible::Button, "登录 / 注册"), "登录后可在多台设备间同步");
  EXPECT_TRUE(shows("不注册也能使用全部功能，数据完全保存在本机；登录仅用于多设备同步。"));
  EXPECT_TRUE(shows("登录后可绑定外部日历"));
  EXPECT_EQ(control(QAccessible::Button, "立即同步"), nullptr);
  EXPECT_EQ(control(QAccessible::Button, "日历同步"), nullptr);

  EXPECT_FALSE(checked("晨间计划提醒"));
  EXPECT_FALSE(checked("周计划提醒"));
  EXPECT_TRUE(shows("每天 07:30"));
  EXPECT_TRUE(shows("每周日 20:00"));
  EXPECT_EQ(control(QAccessible::Button, "提醒时间 07:30"), nullptr) << "time entries only while a reminder is on";
  EXPECT_EQ(weekdayBoxIn(root()), nullptr);
  // The version arrives asynchronously from the fixture's channel, so the test waits for it.
  ASSERT_TRUE(waitUntil([&] { return shows("版本 1.4.2"); }));
  EXPECT_TRUE(shows("Tavrin Orvanta"));
  EXPECT_EQ(description(QAccessible::Button, "导出全部数据"), "JSON 格式，包含任务、记事、索引等全部内容");
  screenshot("settings_signed_out");

  // Every control can be pressed by name, and Tab reaches it.
  for (QAccessibleInterface* a : testing_support::accessibleTree(page())) {
    const bool toggles = a->actionInterface() &&
                         a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction());
    if (!testing_support::canPress(a) && !toggles) continue;
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << "a control without a name";
    // If the accessible object is not a widget, w is null and the check fails.
    auto* w = qobject_cast<QWidget*>(a->object());
    EXPECT_TRUE(w && (w->focusPolicy() & Qt::TabFocus)) << a->text(QAccessible::Name).toStdString();
  }

  // Each entry must route to its location. After pop, the test waits for the settings page again
  // before pressing the next entry.
  const std::vector<std::pair<QString, QString>> entries = {{"登录 / 注册", "/account"}, {"微信交流群", "/wechat-group"}};
  for (const auto& [entry, location] : entries) {
    pressEntry(entry);
    EXPECT_TRUE(waitUntil([&] { return router().currentLocation() == location; }))
        << entry.toStdString() << " left " << router().currentLocation().toStdString();
    router().pop();
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
  }
}

TEST_F(SettingsTest, SignedInShowsTheAccountSyncsByHandAndSwitchesAutomaticSync) {
  signIn();
  // An ICS subscription is bound on the fake service before start, using the fixture's stored
  // token, so the page loads it as bound.
  IntegrationsApi calendars(fake.integrationsUrl(), std::make_shared<HttpClient>(),
                            [this] { return secure->read(QString::fromLatin1(SyncPrefs::kToken)); });
  await(calendars.bindIcs(QStringLiteral("https://calendar.example.org/basic.ics")));
  start();
  ASSERT_NE(control(QAccessible::Button, QString::fromStdString(kEmail)), nullptr);
  EXPECT_EQ(description(QAccessible::Button, QString::fromStdString(kEmail)), "上次同步：尚未同步");
  EXPECT_EQ(control(QAccessible::Button, "登录 / 注册"), nullptr);
  // The calendar state loads after the page does, hence the wait.
  EXPECT_TRUE(waitUntil([&] { return description(QAccessible::Button, "日历同步") == "订阅链接已绑定"; }));
  EXPECT_EQ(description(QAccessible::Button, "端到端加密"), "未开启");
  EXPECT_TRUE(checked("自动同步"));
  EXPECT_EQ(description(QAccessible::CheckBox, "自动同步"), "回到应用时自动同步一次");

  pressEntry("立即同步");
  ASSERT_TRUE(waitForSnack("同步完成"));
  EXPECT_GE(fake.requestCount("/api/sync/pull"), 1);
  EXPECT_TRUE(waitUntil([&] { return description(QAccessible::Button, QString::fromStdString(kEmail)) == "上次同步：刚刚"; }));
  screenshot("settings_signed_in");

  pressSwitch("自动同步");
  EXPECT_FALSE(checked("自动同步"));
  // Turning the switch off writes "sync.auto" at once, without any confirmation.
  EXPECT_EQ(prefs->getBool(QStringLiteral("sync.auto")), false);

  const std::vector<std::pair<QString, QString>> entries = {{QString::fromStdString(kEmail), "/account-detail"},
                                                            {"端到端加密", "/e2ee"},
                                                            {"日历同步", "/calendar-sync"}};
  for (const auto& [entry, location] : entries) {
    pressEntry(entry);
    EXPECT_TRUE(waitUntil([&] { return router().currentLocation() == location; }))
        << entry.toStdString() << " left " << router().currentLocation().toStdString();
    router().pop();
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
  }

  // A sync the service refuses shows its message, not a success.
  dismissSnack();
  // With its tokens invalidated, the next sync is refused. The page then shows the service's
  // message and goes back to the signed-out entry.
  fake.invalidateTokens(kEmail);
  pressEntry("立即同步");
  ASSERT_TRUE(waitForSnack("登录已过期，请重新登录"));
  EXPECT_TRUE(waitUntil([&] { return control(QAccessible::Button, "登录 / 注册") != nullptr; }));
}

// Ids: 1 is the daily reminder and 2 the weekly one. An off reminder is cancelled on each apply.
TEST_F(SettingsTest, EveryReminderControlIsAppliedToTheSchedule) {
  start();
  auto& fakeN = *fakeNotifications;

  pressSwitch("晨间计划提醒");
  ASSERT_TRUE(waitUntil([&] { return fakeN.calls.size() == 3; }));
  // Only the daily reminder is on, so the weekly one (2) is cancelled rather than scheduled.
  EXPECT_EQ(fakeN.calls, (QStringList{"requestPermission", "schedule 1", "cancel 2"}));
  EXPECT_TRUE(checked("晨间计划提醒"));
  EXPECT_EQ(prefs->getBool(ReminderSettings::kDailyEnabled), true);
  ASSERT_NE(control(QAccessible::Button, "提醒时间 07:30"), nullptr);

  fakeN.calls.clear();
  pressSwitch("周计划提醒");
  ASSERT_TRUE(waitUntil([&] { return fakeN.calls.size() == 2; }));
  // Both reminders are re-applied whenever either one changes.
  EXPECT_EQ(fakeN.calls, (QStringList{"schedule 1", "schedule 2"})) << "only the daily switch asks for permission";
  ASSERT_NE(weekdayBoxIn(root()), nullptr);

  // A weekday chosen from the drop-down re-applies both reminders.
  fakeN.calls.clear();
  auto* weekday = page()->findChild<QComboBox*>(QStringLiteral("weekdayBox"));
  ASSERT_NE(weekday, nullptr);
  weekday->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's choice
  // would. Index 2 gives weekday 3, shown as 周三.
  emit weekday->activated(2);
  ASSERT_TRUE(waitUntil([&] { return fakeN.calls.size() == 2; }));
  EXPECT_EQ(fakeN.calls, (QStringList{"schedule 1", "schedule 2"}));
  EXPECT_EQ(fakeN.scheduled.last().value("weekday").toInt(), 3);
  EXPECT_TRUE(shows("每周三 20:00"));

  // A time picked for the daily reminder; a cancelled picker changes nothing.
  for (bool confirm : {false, true}) {
    fakeN.calls.clear();
    pressEntry("提醒时间 07:30");
    kit::TimePickerDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = app->findChild<kit::TimePickerDialog*>()) && picker->isVisible(); }));
    picker->setTime(QTime(6, 15));
    (confirm ? picker->confirmButton() : picker->cancelButton())->click();
    ASSERT_TRUE(waitUntil([&] { return !app->findChild<kit::TimePickerDialog*>() || !picker->isVisible(); }));
    // Lets queued work finish, so an empty call list really means nothing was scheduled.
    EXPECT_TRUE(testing_support::settle());
    if (!confirm) {
      EXPECT_TRUE(fakeN.calls.isEmpty());
      EXPECT_TRUE(shows("每天 07:30"));
    }
  }
  ASSERT_TRUE(waitUntil([&] { return fakeN.calls.size() == 2; }));
  EXPECT_TRUE(shows("每天 06:15"));
  EXPECT_EQ(fakeN.scheduled.last().value("id").toInt(), 2);
  // The last scheduled entry is the weekly one (id 2). The one before it is the daily one, now at
  // hour 6.
  EXPECT_EQ(fakeN.scheduled[fakeN.scheduled.size() - 2].value("hour").toInt(), 6);
  EXPECT_EQ(prefs->getInt(ReminderSettings::kDailyMinute), 15);
  screenshot("settings_reminders_on");

  // Off and on again asks again; a refusal is said once and the reminder is scheduled anyway.
  fakeN.calls.clear();
  // Turning daily off cancels 1 and re-schedules 2. The daily time entry is hidden again.
  pressSwitch("晨间计划提醒");
  ASSERT_TRUE(waitUntil([&] { return fakeN.calls.size() == 2; }));
  EXPECT_EQ(fakeN.calls, (QStringList{"cancel 1", "schedule 2"}));
  EXPECT_EQ(control(QAccessible::Button, "提醒时间 06:15"), nullptr);
  // Permission is now refused. A single bar says so, yet both reminders are still scheduled.
  fakeN.permission = false;
  fakeN.calls.clear();
  pressSwitch("晨间计划提醒");
  ASSERT_TRUE(waitForSnack("未获得通知权限，提醒可能无法送达"));
  EXPECT_EQ(fakeN.calls, (QStringList{"requestPermission", "schedule 1", "schedule 2"}));
}

TEST_F(SettingsTest, StoredRemindersAreShownAndOutOfRangeOnesAsTheirDefaults) {
  // The preferences are replaced before start, since start hands prefs to the root view. Weekday 0
  // and hour 31 are out of range.
  prefs = kit::SharedPreferences::inMemory({{ReminderSettings::kDailyEnabled, true},
                                            {ReminderSettings::kDailyHour, 6},
                                            {ReminderSettings::kDailyMinute, 5},
                                            {ReminderSettings::kWeeklyEnabled, true},
                                            {ReminderSettings::kWeeklyWeekday, 0},
                                            {ReminderSettings::kWeeklyHour, 31}});
  start();
  EXPECT_TRUE(checked("晨间计划提醒"));
  // Stored hour 6 and minute 5 are shown padded, while the out-of-range weekly values fall back to
  // 周日 20:00.
  EXPECT_TRUE(shows("每天 06:05"));
  EXPECT_TRUE(shows("每周日 20:00"));
  ASSERT_NE(weekdayBoxIn(root()), nullptr);
  EXPECT_EQ(weekdayBoxIn(root())->text(QAccessible::Value), "周日");
  // start clears the start-up calls, so any call here would come from the page.
  EXPECT_TRUE(fakeNotifications->calls.isEmpty()) << "opening the page schedules nothing";

  // Tab walks the reminder controls in the order they stand, each with its focus mark.
  app->activateWindow();
  // The window must be active before key clicks move focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  page()->findChild<QWidget*>(QStringLiteral("dailySwitch"))->setFocus(Qt::TabFocusReason);
  // Each Tab must move focus to the next named control in order, ending at the export entry.
  for (const char* next : {"dailyTimeEntry", "weeklySwitch", "weekdayBox", "weeklyTimeEntry", "exportEntry"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), next);
    if (qstrcmp(next, "weekdayBox") == 0) screenshot("settings_focus_weekday");
  }
}

// A store whose host refuses every write, as a full disk would.
std::shared_ptr<kit::SharedPreferences> refusingStore() {
  // getAll answers with an empty map, so the store loads empty. Every set answers false.
  auto& ch = engine::channel(kit::SharedPreferences::kChannel);
  ch.setMethodHandler("getAll", [](const QVariant&) { return kit::readyFuture(QVariant(QVariantMap{})); });
  ch.setMethodHandler("set", [](const QVariant&) { return kit::readyFuture(QVariant(false)); });
  return await(kit::SharedPreferences::load());
}

// With no fake notifications installed, the page shows the unavailable label. The switch stays
// checked even though saving failed.
TEST_F(SettingsTest, WithoutANotificationServiceAndAFullDiskTheSwitchStaysAndOneBarSaysSo) {
  withNotifications = false;
  prefs = refusingStore();
  start();
  ASSERT_NE(page()->findChild<QLabel*>(QStringLiteral("remindersUnavailable")), nullptr);
  EXPECT_TRUE(page()->findChild<QLabel*>(QStringLiteral("remindersUnavailable"))->isVisible());
  screenshot("settings_reminders_unavailable");
  pressSwitch("周计划提醒");
  ASSERT_TRUE(waitForSnack("保存失败：提醒设置未能写入磁盘"));
  EXPECT_TRUE(testing_support::settle());
  // After settling, no second bar is queued for the same failed change.
  EXPECT_EQ(app->snackBars().pendingCount(), 0) << "one bar for one failed change";
  EXPECT_TRUE(checked("周计划提醒"));
}

}  // namespace
