/*
 * Drives the local-notifications plug-in through its engine channel on the session bus, against a
 * fake notification server and a fake wall clock that the tests move forward. The fixture builds
 * the plug-in on a schedule file in a scratch folder. It hooks the scheduler's fired signal to
 * record each firing's id and UTC time, restores the stored schedule and only then serves the
 * channel; restart repeats this on the same file. Parameterized cases step the clock an hour at a
 * time across Berlin's daylight-saving changes, and other tests cover argument checks, cancelling,
 * restarts, click routing and permission with and without a server.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTimeZone>

#include "engine/channel.h"
#include "fake_notification_server.h"
#include "host/plugins/local_notifications_plugin.h"
#include "kit/core/clock.h"
#include "qt_printers.h"
#include "support/wait.h"
#include "support/scratch.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr qint64 kMinute = 60'000;
// A fixed 86,400,000 ms, so advancing by kDay across a daylight-saving change moves Berlin's wall
// clock by 23 or 25 hours, not to the same local time.
constexpr qint64 kDay = 24 * 60 * kMinute;

// Built once on first use and shared by the helpers and by every zone-provider lambda handed to
// the plug-in.
const QTimeZone& berlin() {
  static const QTimeZone zone("Europe/Berlin");
  return zone;
}

// Reads "yyyy-MM-dd HH:mm" as Berlin wall-clock time, e.g. "2024-05-06 07:31" is summer time
// (UTC+2), so it gives 05:31 UTC in epoch milliseconds.
qint64 berlinMs(const char* localTime) {
  const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(localTime), "yyyy-MM-dd HH:mm");
  return QDateTime(parsed.date(), parsed.time(), berlin()).toMSecsSinceEpoch();
}

// The payload defaults to "daily", the value a click is expected to deliver back as "tap:daily".
QVariantMap dailyArgs(int id, int hour, int minute, const QString& payload = QStringLiteral("daily")) {
  return {{"id", id},     {"title", QStringLiteral("该做今日计划了")}, {"body", QStringLiteral("花 10 分钟，让今天有主次")},
          {"payload", payload}, {"hour", hour}, {"minute", minute}, {"repeat", "daily"}};
}

// Weekday runs 1 to 7 from Monday: weekday 3 fires on Wednesday 2024-05-08 and 7 on Sunday
// 2024-10-27, while 8 is refused.
QVariantMap weeklyArgs(int id, int weekday, int hour, int minute) {
  return {{"id", id},         {"title", QStringLiteral("周计划时间")}, {"body", QStringLiteral("回顾这一周，定下周的 3~5 件重点")},
          {"payload", "weekly"}, {"hour", hour}, {"minute", minute}, {"repeat", "weekly"}, {"weekday", weekday}};
}

// One plug-in on the test's session bus with its schedule file in a
// temporary folder; "restarting" builds a new plug-in on the same file.
class NotificationsPluginTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp stops the test before it can start a plug-in without a bus, without the fake
  // server's name, or without a scratch folder.
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ASSERT_TRUE(server_.isRegistered());
    ASSERT_TRUE(dir_.isValid());
  }
  // The plug-in goes before the registry is cleared, so none of its handlers outlive the reset
  // into the next test.
  void TearDown() override {
    plugin_.reset();
    engine::PluginRegistry::instance().reset();
  }

  // Must run before any call: the fake clock is in place before the plug-in exists, so its
  // scheduler only ever sees the driven time; emplace replaces any earlier clock.
  void start(qint64 wallMs) {
    clock_.emplace(wallMs);
    restart();
  }
  // The old plug-in and registry go first so the channel cannot keep its handlers. The fired hook
  // is made before restore so firings of restored entries are recorded, and serve comes last.
  void restart() {
    plugin_.reset();
    engine::PluginRegistry::instance().reset();
    plugin_ = std::make_unique<host::LocalNotificationsPlugin>(QDBusConnection::sessionBus(), dir_.filePath("schedule.json"),
                                                               [] { return berlin(); });
    QObject::connect(&plugin_->scheduler(), &host::NotificationScheduler::fired, &plugin_->scheduler(),
                     [this](const host::ScheduledNotification& n, const QDateTime&) {
                       // Records where the fake clock stands when the signal arrives; the expected
                       // :30 times show the clock stops at each due instant inside a one-hour
                       // advance.
                       fired_ << qMakePair(n.id, QDateTime::fromMSecsSinceEpoch((*clock_)->wallMs(), Qt::UTC));
                     });
    plugin_->scheduler().restore();
    plugin_->serve(channel());
  }
  // A round trip to the server after a Notify: replies come back in order,
  // so once this one is in, the plug-in has also read the Notify reply.
  void settle() { call("requestPermission"); }
  engine::Channel& channel() { return engine::channel(host::LocalNotificationsPlugin::kChannel); }
  // A handler's refusal comes back from await as a thrown engine::PlatformException, which the
  // EXPECT_THROW checks rely on.
  QVariant call(const QString& method, const QVariant& args = {}) { return await(channel().invoke(method, args)); }
  // One "id@time" string per firing, e.g. "1@2024-03-30T06:30:00Z", in firing order.
  QStringList firedUtc() const {
    QStringList list;
    for (const auto& [id, at] : fired_) list << QStringLiteral("%1@%2").arg(id).arg(at.toString(Qt::ISODate));
    return list;
  }

  // Declared first, so the server is up before any plug-in and torn down after it.
  FakeNotificationServer server_;
  testing_support::ScratchDir dir_{QStringLiteral("notifications")};
  // Empty until start, so each test chooses its own starting wall time.
  std::optional<kit::ScopedFakeClock> clock_;
  std::unique_ptr<host::LocalNotificationsPlugin> plugin_;
  QList<QPair<int, QDateTime>> fired_;
};

struct FiringCase {
  const char* name;
  const char* startBerlin;
  QVariantMap args;
  int days;
  // Each firing's expected time, written in UTC.
  QStringList expected;  // id@UTC time of each firing, in order
};

class NotificationFiringTest : public NotificationsPluginTest, public ::testing::WithParamInterface<FiringCase> {};

TEST_P(NotificationFiringTest, FiresAtTheLocalWallClockTimeUnderADrivenClock) {
  const auto& c = GetParam();
  start(berlinMs(c.startBerlin));
  call("schedule", c.args);
  // One step per hour, e.g. 72 steps for days = 3.
  for (int hour = 0; hour < c.days * 24; ++hour) {
    const auto before = fired_.size();
    (*clock_)->advance(60 * kMinute);
    if (fired_.size() == before) continue;
    // Each firing reaches the notification server before the next one is due.
    ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == fired_.size(); }));
    // Without this, the next firing could be sent before the plug-in knows the id the server gave
    // the previous one, and the replaces check below would see a wrong id.
    settle();
  }
  EXPECT_EQ(firedUtc(), c.expected);
  ASSERT_EQ(server_.shown.size(), c.expected.size());
  EXPECT_EQ(server_.shown.first().summary, c.args["title"].toString());
  EXPECT_EQ(server_.shown.first().body, c.args["body"].toString());
  // "default" is the action a plain click on the notification reports.
  EXPECT_TRUE(server_.shown.first().actions.contains("default"));
  // A repeat replaces the reminder still on screen instead of piling up.
  for (int i = 1; i < server_.shown.size(); ++i) EXPECT_EQ(server_.shown[i].replaces, server_.shown[0].id);
}

// In the gap case, 02:30 on 2024-03-31 does not exist in Berlin (02:00 jumps to 03:00), so it
// fires at 03:00 CEST = 01:00Z, then 02:30 CEST = 00:30Z. In the repeated hour, 02:30 on
// 2024-10-27 happens twice and fires only once, at the first (CEST, 00:30Z); the next day it is
// 02:30 CET = 01:30Z.
INSTANTIATE_TEST_SUITE_P(
    Schedules, NotificationFiringTest,
    ::testing::Values(
        FiringCase{"daily_across_spring_forward", "2024-03-30 07:29", dailyArgs(1, 7, 30), 3,
                   // 72 hours from 07:29 winter time end at 08:29 summer time: four firings.
                   {"1@2024-03-30T06:30:00Z", "1@2024-03-31T05:30:00Z", "1@2024-04-01T05:30:00Z", "1@2024-04-02T05:30:00Z"}},
        FiringCase{"daily_in_the_gap", "2024-03-30 12:00", dailyArgs(1, 2, 30), 2,
                   {"1@2024-03-31T01:00:00Z", "1@2024-04-01T00:30:00Z"}},
        FiringCase{"daily_in_the_repeated_hour", "2024-10-26 12:00", dailyArgs(1, 2, 30), 2,
                   {"1@2024-10-27T00:30:00Z", "1@2024-10-28T01:30:00Z"}},
        FiringCase{"weekly_wednesday", "2024-05-06 10:00", weeklyArgs(2, 3, 20, 0), 15,
                   {"2@2024-05-08T18:00:00Z", "2@2024-05-15T18:00:00Z"}},
        FiringCase{"weekly_across_fall_back", "2024-10-21 09:00", weeklyArgs(2, 7, 20, 0), 14,
                   {"2@2024-10-27T19:00:00Z", "2@2024-11-03T19:00:00Z"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(NotificationsPluginTest, ScheduleAnswersTheDueTimeAndRefusesBadArguments) {
  start(berlinMs("2024-05-06 07:31"));
  // 07:31 is already past 07:30, so the answer is the next day, with Berlin's summer offset.
  EXPECT_EQ(call("schedule", dailyArgs(1, 7, 30)).toString(), QStringLiteral("2024-05-07T07:30:00+02:00"));

  auto badHour = dailyArgs(3, 24, 0);
  auto badMinute = dailyArgs(3, 7, 60);
  auto badWeekday = weeklyArgs(3, 8, 20, 0);
  auto noWeekday = weeklyArgs(3, 1, 20, 0);
  noWeekday.remove("weekday");
  auto monthly = dailyArgs(3, 7, 0);
  monthly["repeat"] = "monthly";
  auto noId = dailyArgs(3, 7, 0);
  noId.remove("id");
  // Hour 24, minute 60, weekday 8, weekly with no weekday, an unknown repeat and a missing id are
  // each refused, and none is stored beside the first entry.
  for (const auto& args : {badHour, badMinute, badWeekday, noWeekday, monthly, noId}) {
    EXPECT_THROW(call("schedule", args), engine::PlatformException);
  }
  EXPECT_EQ(plugin_->scheduler().entries().size(), 1);
}

TEST_F(NotificationsPluginTest, CancelByIdStopsOnlyThatReminder) {
  start(berlinMs("2024-05-06 06:00"));
  call("schedule", dailyArgs(1, 7, 30));
  // 2024-05-06 is a Monday, so weekday 1 at 08:00 is due the same day at 06:00Z.
  call("schedule", weeklyArgs(2, 1, 8, 0));
  EXPECT_TRUE(call("cancel", QVariantMap{{"id", 1}}).toBool());
  EXPECT_TRUE(call("cancel", QVariantMap{{"id", 9}}).toBool());  // unknown ids are fine
  (*clock_)->advance(8 * kDay);
  EXPECT_EQ(firedUtc(), (QStringList{"2@2024-05-06T06:00:00Z", "2@2024-05-13T06:00:00Z"}));
  const auto pending = call("pending").toList();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].toMap()["id"].toInt(), 2);

  EXPECT_TRUE(call("cancelAll").toBool());
  (*clock_)->advance(8 * kDay);
  // The count stays at two: nothing fires after cancelAll.
  EXPECT_EQ(fired_.size(), 2);
}

TEST_F(NotificationsPluginTest, RestartReArmsTheStoredScheduleWithoutMakingUpMissedOnes) {
  start(berlinMs("2024-05-06 06:00"));
  call("schedule", dailyArgs(1, 7, 30));
  call("schedule", weeklyArgs(2, 3, 20, 0));
  call("schedule", dailyArgs(3, 9, 0, "other"));
  // Only the daily and the weekly entry are meant to survive into the stored file.
  call("cancel", QVariantMap{{"id", 3}});

  plugin_.reset();  // the program ends...
  (*clock_)->setWallMs(berlinMs("2024-05-06 08:00"));  // ...and is started again after 07:30
  restart();

  const auto entries = plugin_->scheduler().entries();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].payload, QStringLiteral("daily"));
  EXPECT_EQ(entries[1].weekday, 3);
  EXPECT_EQ(plugin_->scheduler().nextDue(1)->toUTC().toString(Qt::ISODate), QStringLiteral("2024-05-07T05:30:00Z"));
  (*clock_)->advance(2 * kDay + 13 * 60 * kMinute);  // to Wednesday 21:00
  EXPECT_EQ(firedUtc(),
            (QStringList{"1@2024-05-07T05:30:00Z", "1@2024-05-08T05:30:00Z", "2@2024-05-08T18:00:00Z"}));
}

TEST_F(NotificationsPluginTest, AClickDeliversThePayloadAndNothingElseDoes) {
  start(berlinMs("2024-05-06 07:29"));
  QStringList taps;
  auto sub = channel().listen([&](const QString& event, const QVariant& data) { taps << event + ":" + data.toString(); });
  call("schedule", dailyArgs(1, 7, 30));
  (*clock_)->advance(kMinute);
  ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 1; }));
  const uint daily = server_.shown[0].id;

  server_.click(daily + 1000);          // another program's notification
  server_.click(daily, "snooze");       // an action that is not the click itself
  server_.click(daily);                 // the user clicks ours
  server_.close(daily, 2);              // dismissed afterwards: not a second tap
  server_.click(daily);                 // a stale id after closing is no longer ours
  // The clock stands at 07:30, so a Monday 07:31 weekly reminder is due after one more minute.
  call("schedule", weeklyArgs(2, 1, 7, 31));
  (*clock_)->advance(kMinute);
  ASSERT_TRUE(waitUntil([&] { return server_.shown.size() == 2; }));
  server_.click(server_.shown[1].id);

  // Waiting for two taps alone would miss an extra late one; the full list is compared after the
  // settle.
  ASSERT_TRUE(waitUntil([&] { return taps.size() >= 2; }));
  EXPECT_TRUE(testing_support::settle());
  EXPECT_EQ(taps, (QStringList{"tap:daily", "tap:weekly"}));
}

TEST_F(NotificationsPluginTest, PermissionAnswersWhetherAServerIsPresent) {
  start(berlinMs("2024-05-06 07:00"));
  EXPECT_TRUE(call("requestPermission").toBool());
  EXPECT_TRUE(call("initialize").toBool());
  // With the fake server answering, each of the three checks reports true.
  EXPECT_TRUE(call("probe").toBool());
}

// Nothing takes the notification name on the bus here, and the plug-in is served on a channel of
// its own rather than the registry's.
TEST(NotificationsWithoutServerTest, PermissionIsRefusedAndFiringStillRearms) {
  kit::ScopedFakeClock clock(berlinMs("2024-05-06 07:29"));
  testing_support::ScratchDir dir{QStringLiteral("notifications")};
  host::LocalNotificationsPlugin plugin(QDBusConnection::sessionBus(), dir.filePath("s.json"), [] { return berlin(); });
  engine::Channel channel("notifications-no-server");
  plugin.serve(channel);
  for (const char* asked : {"initialize", "probe", "requestPermission"}) {
    EXPECT_FALSE(await(channel.invoke(asked)).toBool()) << asked;
  }
  await(channel.invoke("schedule", dailyArgs(1, 7, 30)));
  clock->advance(kMinute);
  // The 07:30 firing had no server to show it, yet the reminder is still moved on to the next day.
  EXPECT_EQ(plugin.scheduler().nextDue(1)->toUTC().toString(Qt::ISODate), QStringLiteral("2024-05-07T05:30:00Z"));
}

}  // namespace
