// The reminder choices in the preference store, and the applier that turns
// each change into the schedule, one change after another.
#include <algorithm>
#include <gtest/gtest.h>

#include "fake_channels.h"
#include "kit/prefs/shared_preferences.h"
#include "services/notification_service.h"
#include "services/reminder_settings.h"
#include "support/wait.h"

using reminders_test::FakeNotifications;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Compares through text, so a failing case prints every field of both sides.
QString describe(const ReminderSettings& s) {
  return QStringLiteral("daily %1 %2, weekly %3 day %4 %5")
      .arg(s.dailyEnabled)
      .arg(s.dailyTime.toString("HH:mm"))
      .arg(s.weeklyEnabled)
      .arg(s.weeklyWeekday)
      .arg(s.weeklyTime.toString("HH:mm"));
}

struct LoadCase {
  const char* name;
  QVariantMap stored;
  ReminderSettings expected;
};

// Starts from the defaults and sets only the named fields, so each expectation lists just what
// differs. Designated initializers must keep the order in which Change declares its fields.
ReminderSettings with(ReminderSettings::Change change) { return ReminderSettings{}.copyWith(change); }

// The rows imply defaults of daily minute 30, weekly hour 20 and weekday 7. Each key is judged on
// its own: in one row weekday 8 falls back while daily hour 9 is kept. Wrong types such as int 1
// for a bool or "8" for an int are not converted, and neither are values beyond 32 bits; all of
// them read as defaults.
TEST(ReminderSettingsLoad, MissingDamagedAndOutOfRangeValuesReadAsTheirDefaults) {
  const std::vector<LoadCase> cases = {
      {"fresh installation", {}, ReminderSettings{}},
      {"every key",
       {{"notif.daily.enabled", true},
        {"notif.daily.hour", 6},
        {"notif.daily.minute", 5},
        {"notif.weekly.enabled", true},
        {"notif.weekly.weekday", 3},
        {"notif.weekly.hour", 21},
        {"notif.weekly.minute", 45}},
       with({.dailyEnabled = true, .dailyTime = QTime(6, 5), .weeklyEnabled = true, .weeklyTime = QTime(21, 45),
             .weeklyWeekday = 3})},
      {"some keys", {{"notif.daily.enabled", true}, {"notif.weekly.minute", 15}},
       with({.dailyEnabled = true, .weeklyTime = QTime(20, 15)})},
      {"edges kept",
       {{"notif.daily.hour", 0}, {"notif.daily.minute", 0}, {"notif.weekly.weekday", 1}, {"notif.weekly.hour", 23},
        {"notif.weekly.minute", 59}},
       with({.dailyTime = QTime(0, 0), .weeklyTime = QTime(23, 59), .weeklyWeekday = 1})},
      {"out of range",
       {{"notif.daily.hour", 24}, {"notif.daily.minute", 60}, {"notif.weekly.weekday", 0}, {"notif.weekly.hour", -1},
        {"notif.weekly.minute", 75}},
       ReminderSettings{}},
      {"weekday past Sunday, hour kept", {{"notif.weekly.weekday", 8}, {"notif.daily.hour", 9}},
       with({.dailyTime = QTime(9, 30)})},
      {"huge numbers", {{"notif.daily.hour", qint64(1) << 40}, {"notif.weekly.weekday", qint64(-1) << 40}},
       ReminderSettings{}},
      {"wrong types",
       {{"notif.daily.enabled", 1}, {"notif.daily.hour", "8"}, {"notif.weekly.enabled", "true"}, {"notif.weekly.weekday", true}},
       ReminderSettings{}},
  };
  for (const auto& c : cases) {
    // Seeds an in-memory store with exactly the row's keys and no others.
    const auto prefs = kit::SharedPreferences::inMemory(c.stored);
    EXPECT_EQ(describe(ReminderSettings::load(*prefs)), describe(c.expected)) << c.name;
  }
}

TEST(ReminderSettingsSave, WritesAllSevenKeysTypedSoALoadGivesEveryFieldBack) {
  // The store starts with an out-of-range hour that save must overwrite, and an unrelated key that
  // save must leave alone.
  const auto prefs = kit::SharedPreferences::inMemory({{"notif.daily.hour", 99}, {"other", QStringLiteral("kept")}});
  const ReminderSettings chosen = with({.dailyEnabled = true, .dailyTime = QTime(6, 45), .weeklyEnabled = true,
                                        .weeklyTime = QTime(19, 5), .weeklyWeekday = 2});
  await(chosen.save(*prefs));
  EXPECT_EQ(ReminderSettings::load(*prefs), chosen);
  // The typed getters check that values are written as int and bool, not as text.
  EXPECT_EQ(prefs->getInt("notif.daily.hour"), 6);
  EXPECT_EQ(prefs->getBool("notif.weekly.enabled"), true);
  EXPECT_EQ(prefs->getString("other"), QStringLiteral("kept"));
  // Saving the defaults writes them too: an explicit off is stored as off.
  await(ReminderSettings{}.save(*prefs));
  EXPECT_EQ(prefs->getBool("notif.daily.enabled"), false);
  EXPECT_EQ(prefs->getInt("notif.weekly.weekday"), 7);
}

// A store whose host refuses every write, as a full disk would.
std::shared_ptr<kit::SharedPreferences> refusingStore() {
  // getAll answers an empty map so that load succeeds, while every set answers false.
  auto& ch = engine::channel(kit::SharedPreferences::kChannel);
  ch.setMethodHandler("getAll", [](const QVariant&) { return kit::readyFuture(QVariant(QVariantMap{})); });
  ch.setMethodHandler("set", [](const QVariant&) { return kit::readyFuture(QVariant(false)); });
  // Loaded through the channel rather than in memory, so every write reaches the refusing handler.
  return await(kit::SharedPreferences::load());
}

TEST(ReminderSettingsSave, AWriteTheDiskRefusedFailsTheSave) {
  const auto prefs = refusingStore();
  // A set answering false surfaces as a StateError from save.
  EXPECT_THROW(await(with({.dailyEnabled = true}).save(*prefs)), kit::StateError);
  engine::PluginRegistry::instance().reset();
}

// ---- the applier ----

class Applier : public ::testing::Test {
 protected:
  void SetUp() override {
    await(NotificationService::init([](const QString&) {}));
    // Clears the calls made during init, so expectations hold only what apply sent.
    fake.calls.clear();
  }
  void TearDown() override { NotificationService::shutdown(); }

  // shown is what the switches showed before the change, and next is the new choice.
  ReminderApplier::Outcome apply(const ReminderSettings& shown, const ReminderSettings& next) {
    return await(applier.apply(shown, next));
  }

  FakeNotifications fake;
  std::shared_ptr<kit::SharedPreferences> prefs = kit::SharedPreferences::inMemory();
  // Declared after prefs, so prefs is already initialised when the applier receives it.
  ReminderApplier applier{prefs};
};

struct ApplyCase {
  const char* name;
  ReminderSettings shown;
  ReminderSettings next;
  QStringList calls;
};

// Every row touches both ids, daily first and then weekly: an enabled reminder is scheduled and a
// disabled one cancelled. requestPermission appears only when daily goes from off to on; switching
// weekly on asks for nothing.
TEST_F(Applier, EveryChangeReappliesBothRemindersAndOnlyDailyOffToOnAsksPermission) {
  const ReminderSettings dailyOn = with({.dailyEnabled = true});
  const ReminderSettings bothOn = with({.dailyEnabled = true, .weeklyEnabled = true});
  const std::vector<ApplyCase> cases = {
      {"daily switched on", {}, dailyOn, {"requestPermission", "schedule 1", "cancel 2"}},
      {"daily switched off", dailyOn, {}, {"cancel 1", "cancel 2"}},
      {"weekly switched on", {}, with({.weeklyEnabled = true}), {"cancel 1", "schedule 2"}},
      {"weekday changed with both on", bothOn, bothOn.copyWith({.weeklyWeekday = 3}), {"schedule 1", "schedule 2"}},
      {"daily time changed", dailyOn, dailyOn.copyWith({.dailyTime = QTime(8, 0)}), {"schedule 1", "cancel 2"}},
  };
  for (const auto& c : cases) {
    fake.calls.clear();
    const auto outcome = apply(c.shown, c.next);
    EXPECT_EQ(fake.calls, c.calls) << c.name;
    EXPECT_FALSE(outcome.saveFailure || outcome.scheduleFailure || outcome.permissionRefused) << c.name;
    EXPECT_EQ(ReminderSettings::load(*prefs), c.next) << c.name;
  }
  // Searches from the end for the latest weekly entry, which comes from the weekday-change row.
  const auto weeklyAt = std::find_if(fake.scheduled.rbegin(), fake.scheduled.rend(),
                                     [](const QVariantMap& m) { return m.value("id").toInt() == 2; });
  ASSERT_NE(weeklyAt, fake.scheduled.rend());
  const QVariantMap weekly = *weeklyAt;
  EXPECT_EQ(weekly.value("weekday").toInt(), 3);
  EXPECT_EQ(weekly.value("payload").toString(), QStringLiteral("weekly"));
}

TEST_F(Applier, ARefusedPermissionIsReportedAndTheReminderIsScheduledAnyway) {
  // Any answer other than bool true counts as refused, including the string "yes", and scheduling
  // still follows the request.
  for (const QVariant& answer : {QVariant(false), QVariant(QStringLiteral("yes")), QVariant()}) {
    fake.permission = answer;
    fake.calls.clear();
    const auto outcome = apply({}, with({.dailyEnabled = true}));
    EXPECT_TRUE(outcome.permissionRefused) << answer.toString().toStdString();
    EXPECT_EQ(fake.calls, (QStringList{"requestPermission", "schedule 1", "cancel 2"}));
  }
}

TEST_F(Applier, ChangesFasterThanTheScheduleRunOneAfterAnotherAndTheLastWins) {
  // The fake keeps each schedule call pending until release. Three applies are started back to
  // back without waiting.
  fake.holdSchedules = true;
  const ReminderSettings on = with({.dailyEnabled = true});
  const ReminderSettings at8 = on.copyWith({.dailyTime = QTime(8, 0)});
  auto first = applier.apply({}, on);
  auto second = applier.apply(on, at8);
  auto third = applier.apply(at8, {});
  // Only one held call at a time shows that the runs do not overlap.
  ASSERT_TRUE(waitUntil([&] { return fake.held.size() == 1; }));
  EXPECT_TRUE(testing_support::settle());
  // The second run has not started while the first waits for the platform.
  EXPECT_EQ(fake.calls, (QStringList{"requestPermission", "schedule 1"}));
  fake.release();
  // After the first release, the second run reaches its own schedule and is held. The third run
  // only cancels, so it needs no release.
  ASSERT_TRUE(waitUntil([&] { return fake.held.size() == 1; }));
  fake.release();
  await(third);
  EXPECT_TRUE(first.isFinished() && second.isFinished());
  // First run: permission, schedule 1, cancel 2. Second run: no permission, since daily was
  // already on in shown. Third run: both reminders cancelled.
  EXPECT_EQ(fake.calls, (QStringList{"requestPermission", "schedule 1", "cancel 2", "schedule 1", "cancel 2", "cancel 1",
                                     "cancel 2"}));
  // Entry 1 is the second run's daily reminder at 08:00.
  EXPECT_EQ(fake.scheduled[1].value("hour").toInt(), 8);
  // The store ends with the last choice, which is the defaults.
  EXPECT_EQ(ReminderSettings::load(*prefs), ReminderSettings{});
}

TEST_F(Applier, AFailedSaveOrScheduleIsReportedAndTheRestStillRuns) {
  // Every schedule now fails, and the exception's message is what scheduleFailure must carry.
  engine::channel("notifications").setMethodHandler("schedule", [this](const QVariant&) {
    fake.calls << "schedule refused";
    return kit::failedFuture<QVariant>(engine::PlatformException(QStringLiteral("提醒无法保存")));
  });
  auto outcome = apply({}, with({.dailyEnabled = true, .weeklyEnabled = true}));
  EXPECT_EQ(outcome.scheduleFailure, QStringLiteral("提醒无法保存"));
  // Both reminders are still attempted after the first refusal, and neither is cancelled, since
  // both are on.
  EXPECT_EQ(fake.calls, (QStringList{"requestPermission", "schedule refused", "schedule refused"}));

  // The failing schedule handler is still installed, so the weekly schedule in this run is refused
  // as well.
  ReminderApplier refusing(refusingStore());
  fake.calls.clear();
  const auto failedSave = await(refusing.apply({}, with({.weeklyEnabled = true})));
  ASSERT_TRUE(failedSave.saveFailure);
  EXPECT_EQ(*failedSave.saveFailure, QStringLiteral("提醒设置未能写入磁盘"));
  // What the switches show is still what the platform is asked for.
  EXPECT_EQ(fake.calls, (QStringList{"cancel 1", "schedule refused"}));
}

}  // namespace
