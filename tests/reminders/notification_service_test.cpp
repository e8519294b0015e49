// The notification service against fake handlers on the host's channels:
// the next instance of a reminder on the local wall clock, start-up without a
// working notification service, what a schedule sends, and where a tap goes.
#include <gtest/gtest.h>

#include "fake_channels.h"
#include "kit/core/clock.h"
#include "services/notification_service.h"
#include "support/wait.h"

using reminders_test::FakeNotifications;
using testing_support::await;

namespace {

// A function-local static, so the zone is built once and shared by every case; each call that
// takes a zone is passed it explicitly, so no answer depends on the zone of the machine running
// the tests.
const QTimeZone& berlin() {
  static const QTimeZone zone("Europe/Berlin");
  return zone;
}

// Parses an ISO text that carries its offset, then converts it to Berlin. The moment is kept, and
// toString later prints it with the Berlin offset; for example "2024-03-30T08:00:00+01:00" stays
// 08:00 at +01:00.
QDateTime berlinAt(const char* text) {
  return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toTimeZone(berlin());
}

// One row of the table. As the rows show, weekday runs 1 to 7 with 1 as Monday: 2024-05-06 is a
// Monday, weekday 3 lands on 2024-05-08, and weekday 7 lands on 2024-05-12, a Sunday. An empty
// weekday means daily.
struct InstanceCase {
  const char* name;
  const char* now;  // local Berlin time with its offset
  QTime time;
  std::optional<int> weekday;
  const char* expected;  // the answer with its offset, or "" for none
};

// An instance exactly at now still counts (07:30:00 gives the same day), but 07:30:20 is already
// past (the next day). On 2024-03-31 the hour from 02:00 to 03:00 does not exist, so 02:30 becomes
// 03:00 at +02:00. On 2024-10-27 02:30 happens twice, and the first showing at +02:00 is expected.
// The last three rows need no answer at all.
TEST(NextInstance, IsTheNextWallClockTimeInTheLocalZoneAcrossDaylightSavingChanges) {
  const std::vector<InstanceCase> cases = {
      {"daily, a minute before", "2024-05-08T07:29:00+02:00", QTime(7, 30), {}, "2024-05-08T07:30:00+02:00"},
      {"daily, exactly at it", "2024-05-08T07:30:00+02:00", QTime(7, 30), {}, "2024-05-08T07:30:00+02:00"},
      {"daily, later in its minute", "2024-05-08T07:30:20+02:00", QTime(7, 30), {}, "2024-05-09T07:30:00+02:00"},
      {"daily, a minute after", "2024-05-08T07:31:00+02:00", QTime(7, 30), {}, "2024-05-09T07:30:00+02:00"},
      {"seconds of the time are dropped", "2024-05-08T07:29:00+02:00", QTime(7, 30, 45), {}, "2024-05-08T07:30:00+02:00"},
      {"weekly on its own day, passed", "2024-05-08T21:00:00+02:00", QTime(20, 0), 3, "2024-05-15T20:00:00+02:00"},
      {"weekly on its own day, ahead", "2024-05-08T19:00:00+02:00", QTime(20, 0), 3, "2024-05-08T20:00:00+02:00"},
      {"weekly from a Monday", "2024-05-06T10:00:00+02:00", QTime(20, 0), 3, "2024-05-08T20:00:00+02:00"},
      {"Sunday from a Monday", "2024-05-06T10:00:00+02:00", QTime(20, 0), 7, "2024-05-12T20:00:00+02:00"},
      {"daily past the spring change", "2024-03-30T08:00:00+01:00", QTime(7, 30), {}, "2024-03-31T07:30:00+02:00"},
      {"in the skipped hour: the first minute after", "2024-03-30T12:00:00+01:00", QTime(2, 30), {},
       "2024-03-31T03:00:00+02:00"},
      {"the day after the skipped hour", "2024-03-31T04:00:00+02:00", QTime(2, 30), {}, "2024-04-01T02:30:00+02:00"},
      {"in the repeated hour: its first showing", "2024-10-26T12:00:00+02:00", QTime(2, 30), {},
       "2024-10-27T02:30:00+02:00"},
      {"weekly past the autumn change", "2024-10-21T09:00:00+02:00", QTime(20, 0), 7, "2024-10-27T20:00:00+01:00"},
      {"a weekday before Monday", "2024-05-06T10:00:00+02:00", QTime(20, 0), 0, ""},
      {"a weekday after Sunday", "2024-05-06T10:00:00+02:00", QTime(20, 0), 8, ""},
      {"no time", "2024-05-06T10:00:00+02:00", QTime(), {}, ""},
  };
  // An empty optional prints as an empty QString, so "no instance" compares against the "" kept in
  // expected.
  for (const auto& c : cases) {
    const auto next = NotificationService::nextInstanceOf(c.time, c.weekday, berlinAt(c.now), berlin());
    EXPECT_EQ(next ? next->toString(Qt::ISODate) : QString(), QString::fromLatin1(c.expected)) << c.name;
  }
}

// The overload without a clock or a zone uses the ones picked by init. Here they are Shanghai and
// the fake clock at 07:29, so 07:30 gives the same day at +08:00.
TEST(NextInstance, UsesTheClockAndTheZoneChosenAtStart) {
  FakeNotifications fake;
  // Installed before init, because init is what asks this channel for the zone.
  engine::channel("time_zone").setMethodHandler("getLocalTimezone", [](const QVariant&) {
    return kit::readyFuture(QVariant(QStringLiteral("Asia/Shanghai")));
  });
  // The fake clock takes milliseconds since the epoch. 07:29 in Shanghai is 23:29 UTC on the day
  // before, so a wrong zone would give a different date.
  kit::ScopedFakeClock clock(QDateTime(QDate(2024, 5, 8), QTime(7, 29), QTimeZone("Asia/Shanghai")).toMSecsSinceEpoch());
  await(NotificationService::init({}));
  EXPECT_EQ(NotificationService::nextInstanceOf(QTime(7, 30))->toString(Qt::ISODate), "2024-05-08T07:30:00+08:00");
  NotificationService::shutdown();
}

// ---- start-up ----

struct InitCase {
  const char* name;
  std::function<void()> setUp;  // handlers on the channels
  bool available;
  QByteArray zone;
};

// The expected zone falls back to Europe/Berlin when the platform gives no usable name, so these
// cases assume Berlin is the host's system zone.
TEST(NotificationInit, NeverFailsAndFallsBackToTheSystemZoneBeforeUtc) {
  // Answers with any QVariant at all, so that a non-string answer such as 42 can be tried.
  const auto zoneAnswer = [](QVariant answer) {
    engine::channel("time_zone").setMethodHandler("getLocalTimezone",
                                                  [answer](const QVariant&) { return kit::readyFuture(answer); });
  };
  // When works is false, the call fails with a PlatformException instead of answering false.
  const auto initialize = [](bool works) {
    engine::channel("notifications").setMethodHandler("initialize", [works](const QVariant&) {
      return works ? kit::readyFuture(QVariant(true))
                   : kit::failedFuture<QVariant>(engine::PlatformException(QStringLiteral("无法连接通知服务")));
    });
  };
  // In these rows available is true only when initialize answered true. When the platform names a
  // known zone, that zone is kept even if notifications are unavailable.
  const std::vector<InitCase> cases = {
      {"no plug-ins at all", [] {}, false, "Europe/Berlin"},
      {"the platform's zone", [&] { zoneAnswer(QStringLiteral("Asia/Shanghai")), initialize(true); }, true, "Asia/Shanghai"},
      {"a zone the database does not know", [&] { zoneAnswer(QStringLiteral("Mars/Olympus")), initialize(true); }, true,
       "Europe/Berlin"},
      {"an answer that is no name", [&] { zoneAnswer(QVariant(42)), initialize(true); }, true, "Europe/Berlin"},
      {"notifications refused", [&] { zoneAnswer(QStringLiteral("Asia/Shanghai")), initialize(false); }, false,
       "Asia/Shanghai"},
      {"a channel whose desktop has no notification server",
       [&] {
         // This row answers false successfully rather than failing, which takes a different path
         // from the refused row.
         zoneAnswer(QStringLiteral("Asia/Shanghai"));
         engine::channel("notifications").setMethodHandler("initialize", [](const QVariant&) {
           return kit::readyFuture(QVariant(false));
         });
       },
       false, "Asia/Shanghai"},
  };
  for (const auto& c : cases) {
    c.setUp();
    auto done = NotificationService::init({});
    // init must finish, and not be canceled, in every case, including with no handlers at all.
    ASSERT_TRUE(testing_support::waitFor(done)) << c.name;
    EXPECT_FALSE(done.isCanceled()) << c.name;
    EXPECT_EQ(NotificationService::available(), c.available) << c.name;
    EXPECT_EQ(NotificationService::localZone().id(), c.zone) << c.name;
    // Clears every handler that setUp installed, so each row starts from nothing; the first row
    // relies on that.
    engine::PluginRegistry::instance().reset();
  }
  NotificationService::shutdown();
}

TEST(NotificationInit, AServiceThatNeverAnswersDoesNotHoldStartUp) {
  kit::ScopedFakeClock clock;
  // Started but not finished until the end of the test, so the future from initialize stays
  // pending.
  QPromise<QVariant> never;
  never.start();
  bool asked = false;
  engine::channel("notifications").setMethodHandler("initialize", [&](const QVariant&) {
    asked = true;
    return never.future();
  });
  auto done = NotificationService::init({});
  ASSERT_TRUE(testing_support::waitUntil([&] { return asked; }));
  // settle lets pending work run first. A still-unfinished init then shows it is waiting for the
  // limit, not merely that it has not run yet.
  EXPECT_TRUE(testing_support::settle());
  EXPECT_FALSE(done.isFinished());
  // Advancing by exactly kInitLimitMs is enough to end the wait.
  clock->advance(NotificationService::kInitLimitMs);
  EXPECT_TRUE(testing_support::waitFor(done));
  EXPECT_FALSE(NotificationService::available());
  // Scheduling without a service is refused before anything is sent.
  EXPECT_THROW(await(NotificationService::scheduleDaily(QTime(7, 30))), kit::StateError);
  never.finish();
  engine::PluginRegistry::instance().reset();
  NotificationService::shutdown();
}

// ---- scheduling and permission ----

class Scheduling : public ::testing::Test {
 protected:
  // fake is constructed with the fixture, before SetUp runs, so it exists when init runs.
  void SetUp() override { await(NotificationService::init({})); }
  void TearDown() override { NotificationService::shutdown(); }
  FakeNotifications fake;
};

// At 07:31 the daily 07:30 has passed, so the next day is returned. Weekly Sunday (7), counted
// from Wednesday 2024-05-08, is 2024-05-12.
TEST_F(Scheduling, SendsTheReminderOfEachIdAndAnswersItsFirstTime) {
  kit::ScopedFakeClock clock(berlinAt("2024-05-08T07:31:00+02:00").toMSecsSinceEpoch());
  const QDateTime daily = await(NotificationService::scheduleDaily(QTime(7, 30)));
  EXPECT_EQ(daily.toString(Qt::ISODate), "2024-05-09T07:30:00+02:00");
  const QDateTime weekly = await(NotificationService::scheduleWeekly(7, QTime(20, 0)));
  EXPECT_EQ(weekly.toString(Qt::ISODate), "2024-05-12T20:00:00+02:00");
  await(NotificationService::cancel(NotificationService::kWeeklyId));
  // cancel records a call but adds no entry, so two entries remain. hour and minute are wall-clock
  // values, and only the weekly map carries weekday.
  ASSERT_EQ(fake.scheduled.size(), 2);
  EXPECT_EQ(fake.scheduled[0], (QVariantMap{{"id", 1},
                                            {"title", QStringLiteral("该做今日计划了")},
                                            {"body", QStringLiteral("花 10 分钟，让今天有主次")},
                                            {"payload", QStringLiteral("daily")},
                                            {"hour", 7},
                                            {"minute", 30},
                                            {"repeat", QStringLiteral("daily")}}));
  EXPECT_EQ(fake.scheduled[1], (QVariantMap{{"id", 2},
                                            {"title", QStringLiteral("周计划时间")},
                                            {"body", QStringLiteral("回顾这一周，定下周的 3~5 件重点")},
                                            {"payload", QStringLiteral("weekly")},
                                            {"hour", 20},
                                            {"minute", 0},
                                            {"repeat", QStringLiteral("weekly")},
                                            {"weekday", 7}}));
  EXPECT_EQ(fake.calls.last(), "cancel 2");

  // A weekday no clock shows never reaches the platform.
  for (int weekday : {0, 8, -1}) EXPECT_THROW(await(NotificationService::scheduleWeekly(weekday, QTime(20, 0))), kit::StateError);
  // A rejected weekday throws before schedule is ever called, so the count stays at two.
  EXPECT_EQ(fake.scheduled.size(), 2);
}

// Only a bool true counts as granted. Integer 1 and an invalid QVariant both read as refused.
TEST_F(Scheduling, PermissionIsTrueOnlyWhenThePlatformGrantsIt) {
  const std::vector<std::pair<QVariant, bool>> answers = {
      {QVariant(true), true}, {QVariant(false), false}, {QVariant(1), false}, {QVariant(), false}};
  for (const auto& [answer, granted] : answers) {
    fake.permission = answer;
    EXPECT_EQ(await(NotificationService::requestPermission()), granted) << answer.toString().toStdString();
  }
  engine::channel("notifications").removeMethodHandler("requestPermission");
  // With no handler on the channel, the call yields false rather than throwing.
  EXPECT_FALSE(await(NotificationService::requestPermission())) << "no plug-in answers no";
}

// ---- taps ----

TEST(NotificationTap, EachPayloadOpensItsFlowAndAnythingElseNothing) {
  QStringList opened;
  await(NotificationService::init([&](const QString& route) { opened << route; }));
  auto& ch = engine::channel("notifications");
  // Each row gives the event, the payload and the routes it should open. Matching is
  // case-sensitive ("Daily" opens nothing), only "tap" opens anything, and a null payload opens
  // nothing.
  const std::vector<std::tuple<QString, QVariant, QStringList>> taps = {
      {"tap", QStringLiteral("daily"), {"/planning"}},
      {"tap", QStringLiteral("weekly"), {"/weekly-planning"}},
      {"tap", QStringLiteral("Daily"), {}},
      {"tap", QStringLiteral("other"), {}},
      {"tap", QVariant(), {}},
      {"closed", QStringLiteral("daily"), {}},
  };
  for (const auto& [event, payload, routes] : taps) {
    opened.clear();
    ch.sendEvent(event, payload);
    // opened is checked right after sendEvent, so the opener must run before sendEvent returns.
    EXPECT_EQ(opened, routes) << event.toStdString() << " " << payload.toString().toStdString();
  }
  // An opener that throws (no window any more) drops the tap quietly.
  await(NotificationService::init([](const QString&) { throw kit::StateError(QStringLiteral("应用尚未启动")); }));
  // The second init replaces the opener, and its exception must not escape sendEvent.
  EXPECT_NO_THROW(engine::channel("notifications").sendEvent("tap", QStringLiteral("daily")));
  NotificationService::shutdown();
  opened.clear();
  engine::channel("notifications").sendEvent("tap", QStringLiteral("daily"));
  // After shutdown a tap reaches no opener, even though the first opener would still append.
  EXPECT_TRUE(opened.isEmpty());
  engine::PluginRegistry::instance().reset();
}

}  // namespace
