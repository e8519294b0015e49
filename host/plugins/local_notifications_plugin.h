#pragma once
// Local notifications: reminders that repeat at a local wall-clock time,
// shown through the desktop's notification server (org.freedesktop.Notifications
// on the session bus). Registration key "LocalNotificationsPlugin".
//
// Channel "notifications":
//   "initialize"        no arguments -> bool: whether a notification server
//                       answers on the session bus (its server information,
//                       asked with a short time-out). Nothing is asked of the
//                       user, and the schedule works either way.
//   "probe"             no arguments -> bool: the same question again, for a
//                       server that started or stopped since.
//   "requestPermission" no arguments -> bool: the same answer (desktops have
//                       no per-app permission to ask for; a missing server is
//                       the refusal).
//   "schedule"          {"id": int, "title": QString, "body": QString,
//                        "payload": QString, "hour": 0-23, "minute": 0-59,
//                        "repeat": "daily" | "weekly", "weekday": 1-7 (Monday
//                        first; weekly only)} -> QString, the next due local
//                       time in ISO 8601 with offset. Replaces the notification
//                       with the same id. Fails (engine::PlatformException) on
//                       arguments out of range or a schedule that could not be stored.
//   "cancel"            {"id": int} -> true; nothing happens for an unknown id.
//   "cancelAll"         no arguments -> true.
//   "pending"           no arguments -> QVariantList of {"id", "payload", "due"}.
// Events on the same channel:
//   "tap"               data: the tapped notification's payload (QString).
//
// The schedule is kept in a JSON file and re-armed when the program starts;
// reminders fire while the program runs.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QTimeZone>

#include "engine/channel.h"
#include "host/plugins/notification_schedule.h"

namespace host {

class LocalNotificationsPlugin : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kRegistrationKey = "LocalNotificationsPlugin";
  static constexpr const char* kChannel = "notifications";
  // A server that is there answers at once; one that takes longer is as good
  // as none for a reminder due now, and the program's start waits for it.
  static constexpr int kProbeTimeoutMs = 1000;

  // `storePath` holds the schedule; `zone` gives the local zone whenever a due
  // time is worked out, so a changed system zone applies to the next one.
  LocalNotificationsPlugin(QDBusConnection bus, QString storePath, NotificationScheduler::ZoneSource zone,
                           QObject* parent = nullptr);

  // Creates the plug-in on the session bus with the schedule in the
  // application's data folder, restores the schedule and serves the channel.
  static void registerWith(engine::Registrar& registrar);
  void serve(engine::Channel& channel);

  NotificationScheduler& scheduler() { return scheduler_; }
  static QString defaultStorePath();

 private slots:
  void onActionInvoked(uint serverId, const QString& actionKey);
  void onNotificationClosed(uint serverId, uint reason);

 private:
  void show(const ScheduledNotification& n);
  // Whether the server answers within kProbeTimeoutMs.
  QFuture<QVariant> probeServer();

  QDBusConnection bus_;
  NotificationScheduler scheduler_;
  engine::Channel* channel_ = nullptr;
  // The server broadcasts its signals to every client: only ids it gave us
  // are ours to act on.
  QHash<uint, QString> payloadByServerId_;
  QHash<int, uint> serverIdByScheduleId_;
};

}  // namespace host
