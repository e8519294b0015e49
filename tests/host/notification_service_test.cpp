// The app's notification service over the real plug-in on a private session
// bus: a reminder scheduled from the app fires on the local wall clock, a
// click on it opens its flow, and permission follows whether a notification
// server answers.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTimeZone>

#include "engine/channel.h"
#include "fake_notification_server.h"
#include "host/plugins/local_notifications_plugin.h"
#include "host/plugins/platform_info_plugins.h"
#include "kit/core/clock.h"
#include "services/notification_service.h"
#include "support/wait.h"
#include "support/scratch.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

qint64 berlinMs(QDate day, QTime time) { return QDateTime(day, time, QTimeZone("Europe/Berlin")).toMSecsSinceEpoch(); }

// The plug-in as the host registers it, with its schedule in a temporary folder.
struct PluginOnTheBus {
  testing_support::ScratchDir dir{QStringLiteral("notifications")};
  host::LocalNotificationsPlugin plugin{QDBusConnection::sessionBus(), dir.filePath("schedule.json"),
                                        [] { return QTimeZone::systemTimeZone(); }};
  PluginOnTheBus() {
    plugin.serve(engine::channel(host::LocalNotificationsPlugin::kChannel));
    host::TimeZonePlugin::registerWith(engine::PluginRegistry::instance().registrarFor(host::TimeZonePlugin::kRegistrationKey));
  }
  ~PluginOnTheBus() {
    NotificationService::shutdown();
    engine::PluginRegistry::instance().reset();
  }
};

TEST(NotificationServiceOnTheBus, ADailyReminderFiresAtItsTimeAndAClickOpensPlanning) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
  FakeNotificationServer server;
  ASSERT_TRUE(server.isRegistered());
  kit::ScopedFakeClock clock(berlinMs(QDate(2024, 3, 30), QTime(7, 29)));
  PluginOnTheBus bus;
  QStringList opened;
  await(NotificationService::init([&](const QString& route) { opened << route; }));
  ASSERT_TRUE(NotificationService::available());
  EXPECT_EQ(NotificationService::localZone().id(), "Europe/Berlin");
  EXPECT_TRUE(await(NotificationService::requestPermission()));

  await(NotificationService::scheduleDaily(QTime(7, 30)));
  await(NotificationService::scheduleWeekly(7, QTime(20, 0)));
  // Across the spring change the reminder keeps its wall-clock time.
  EXPECT_EQ(bus.plugin.scheduler().nextDue(1)->toString(Qt::ISODate), "2024-03-30T07:30:00+01:00");
  clock->advance(60'000);
  ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));
  EXPECT_EQ(server.shown[0].summary, QStringLiteral("该做今日计划了"));
  EXPECT_EQ(bus.plugin.scheduler().nextDue(1)->toString(Qt::ISODate), "2024-03-31T07:30:00+02:00");
  await(NotificationService::requestPermission());  // a round trip: the plug-in has read the Notify reply
  server.click(server.shown[0].id);
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{"/planning"});

  await(NotificationService::cancel(NotificationService::kDailyId));
  ASSERT_EQ(bus.plugin.scheduler().entries().size(), 1);
  EXPECT_EQ(bus.plugin.scheduler().entries()[0].payload, QStringLiteral("weekly"));
}

TEST(NotificationServiceOnTheBus, WithoutANotificationServerRemindersAreUnavailableAndSchedulingStillWorks) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
  PluginOnTheBus bus;
  await(NotificationService::init({}));
  EXPECT_TRUE(NotificationService::connected());
  EXPECT_FALSE(NotificationService::available()) << "nothing on the bus would show a reminder";
  EXPECT_FALSE(await(NotificationService::requestPermission()));
  await(NotificationService::scheduleDaily(QTime(7, 30)));
  EXPECT_EQ(bus.plugin.scheduler().entries().size(), 1) << "kept for a server that comes later";

  // A server that starts later is found when asked again, and one that goes
  // away is missed the same way.
  {
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    EXPECT_TRUE(await(NotificationService::probe()));
    EXPECT_TRUE(NotificationService::available());
  }
  EXPECT_FALSE(await(NotificationService::probe()));
  EXPECT_FALSE(NotificationService::available());
}

}  // namespace
