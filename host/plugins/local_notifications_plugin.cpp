/*
 * Serves the notifications channel: it keeps a persistent schedule and shows its reminders through
 * the desktop notification server over D-Bus. Handlers check their arguments, update the scheduler
 * and answer with a ready or a failed future. The scheduler's fired signal leads to show(). Two
 * maps link each schedule id to the server's id for its current notification, and that server id
 * to the payload. A click then returns the payload to the app as a tap event, and a close makes
 * the plug-in forget both.
 */
#include "host/plugins/local_notifications_plugin.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QPromise>
#include <QStandardPaths>

#include "kit/core/result.h"

namespace host {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

QFuture<QVariant> refused(const QString& message) {
  return kit::failedFuture<QVariant>(engine::PlatformException(message));
}

std::optional<ScheduledNotification> parseSchedule(const QVariant& arguments) {
  const QVariantMap args = arguments.toMap();
  // A key counts as a number when its value converts to int, so 8 and the string "8" pass, while
  // an absent key or "8:30" does not.
  const auto isNumber = [&](QLatin1String key) {
    bool ok = false;
    args.value(key).toInt(&ok);
    return ok;
  };
  if (!isNumber(QLatin1String("id")) || !isNumber(QLatin1String("hour")) || !isNumber(QLatin1String("minute"))) return std::nullopt;
  ScheduledNotification n;
  n.id = args.value(QStringLiteral("id")).toInt();
  n.title = args.value(QStringLiteral("title")).toString();
  n.body = args.value(QStringLiteral("body")).toString();
  n.payload = args.value(QStringLiteral("payload")).toString();
  n.hour = args.value(QStringLiteral("hour")).toInt();
  n.minute = args.value(QStringLiteral("minute")).toInt();
  // Only "daily" and "weekly" are accepted: {id:3, hour:8, minute:30} with no repeat gives an
  // empty string and is rejected.
  const QString repeat = args.value(QStringLiteral("repeat")).toString();
  if (repeat == QLatin1String("weekly")) {
    if (!isNumber(QLatin1String("weekday"))) return std::nullopt;
    n.repeat = ScheduledNotification::Repeat::Weekly;
    n.weekday = args.value(QStringLiteral("weekday")).toInt();
  } else if (repeat != QLatin1String("daily")) {
    return std::nullopt;
  }
  if (!n.isValid()) return std::nullopt;
  return n;
}

}  // namespace

LocalNotificationsPlugin::LocalNotificationsPlugin(QDBusConnection bus, QString storePath,
                                                   NotificationScheduler::ZoneSource zone, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), scheduler_(std::move(storePath), std::move(zone), this) {
  connect(&scheduler_, &NotificationScheduler::fired, this,
          [this](const ScheduledNotification& n, const QDateTime&) { show(n); });
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint)));
}

QString LocalNotificationsPlugin::defaultStorePath() {
  // The location derives from the application names, so this must be called after
  // AppDelegate::applyIdentity().
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("notifications.json"));
}

void LocalNotificationsPlugin::registerWith(engine::Registrar& registrar) {
  // The registrar owns the plug-in, which keeps the this pointers captured by the handlers below
  // valid until the registry is reset.
  auto& plugin = registrar.adopt(std::make_shared<LocalNotificationsPlugin>(
      QDBusConnection::sessionBus(), defaultStorePath(), [] { return QTimeZone::systemTimeZone(); }));
  // restore() runs before serve(), so it has finished before the channel can deliver any call.
  plugin.scheduler().restore();
  plugin.serve(registrar.channel(QLatin1String(kChannel)));
}

void LocalNotificationsPlugin::serve(engine::Channel& channel) {
  channel_ = &channel;
  // A channel that answers but a server that does not would make every
  // reminder vanish without a word: the first answer already asks the server.
  for (const char* method : {"initialize", "probe", "requestPermission"}) {
    channel.setMethodHandler(QString::fromLatin1(method), [this](const QVariant&) { return probeServer(); });
  }
  channel.setMethodHandler(QStringLiteral("schedule"), [this](const QVariant& arguments) {
    const auto n = parseSchedule(arguments);
    if (!n) return refused(QStringLiteral("提醒的时间或重复方式无效"));
    if (!scheduler_.schedule(*n)) return refused(QStringLiteral("提醒无法保存"));
    // The answer is the next due time as an ISO 8601 string, or an empty string when nextDue() has
    // none.
    const auto due = scheduler_.nextDue(n->id);
    return kit::readyFuture(QVariant(due ? due->toString(Qt::ISODate) : QString()));
  });
  channel.setMethodHandler(QStringLiteral("cancel"), [this](const QVariant& arguments) {
    bool ok = false;
    // The id must convert to int; a missing or non-numeric id is refused before the scheduler is
    // touched.
    const int id = arguments.toMap().value(QStringLiteral("id")).toInt(&ok);
    if (!ok) return refused(QStringLiteral("提醒编号无效"));
    if (!scheduler_.cancel(id)) return refused(QStringLiteral("提醒无法保存"));
    return kit::readyFuture(QVariant(true));
  });
  channel.setMethodHandler(QStringLiteral("cancelAll"), [this](const QVariant&) {
    if (!scheduler_.cancelAll()) return refused(QStringLiteral("提醒无法保存"));
    return kit::readyFuture(QVariant(true));
  });
  channel.setMethodHandler(QStringLiteral("pending"), [this](const QVariant&) {
    QVariantList list;
    for (const auto& n : scheduler_.entries()) {
      const auto due = scheduler_.nextDue(n.id);
      list << QVariantMap{{QStringLiteral("id"), n.id}, {QStringLiteral("payload"), n.payload}, {QStringLiteral("due"), due ? due->toString(Qt::ISODate) : QString()}};
    }
    return kit::readyFuture(QVariant(list));
  });
}

QFuture<QVariant> LocalNotificationsPlugin::probeServer() {
  // Asking the server itself, not only whether the name is owned, also starts
  // a server the bus can activate on demand, and finds one that is wedged.
  auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
  // The promise is shared so that the finished lambda, which runs after this returns, can still
  // complete it.
  auto promise = std::make_shared<QPromise<QVariant>>();
  promise->start();
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kProbeTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [promise](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    // The future always succeeds: its value is true when the server answered and false on any
    // D-Bus error, a timeout included.
    promise->addResult(QVariant(!w->isError()));
    promise->finish();
  });
  return promise->future();
}

void LocalNotificationsPlugin::show(const ScheduledNotification& n) {
  // 0 asks the server for a new notification; a known server id makes it replace the one still
  // shown for this schedule.
  const uint replaces = serverIdByScheduleId_.value(n.id, 0);
  auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // "default" is the action a server invokes when the notification itself is clicked.
  message << QStringLiteral("Tavrin") << replaces << QString() << n.title << n.body
          << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << QVariantMap{} << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
  const int scheduleId = n.id;
  const QString payload = n.payload;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, scheduleId, payload](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<uint> reply = *w;
    // No server, or one that refused: the reminder is simply not shown this
    // time; the schedule stays armed for the next one.
    if (reply.isError()) return;
    const uint serverId = reply.value();
    // A server that gave a new id instead of replacing leaves the old id mapped; dropping it means
    // a click on that stale notification no longer taps.
    if (const uint old = serverIdByScheduleId_.value(scheduleId, 0); old != 0 && old != serverId) {
      payloadByServerId_.remove(old);
    }
    serverIdByScheduleId_.insert(scheduleId, serverId);
    payloadByServerId_.insert(serverId, payload);
  });
}

void LocalNotificationsPlugin::onActionInvoked(uint serverId, const QString& actionKey) {
  // Only a click on the notification body counts; any other action key is ignored.
  if (actionKey != QLatin1String("default")) return;
  auto it = payloadByServerId_.constFind(serverId);
  // Ids not in the map, such as other programs' notifications or closed ones, are ignored.
  if (it == payloadByServerId_.cend()) return;
  const QString payload = *it;
  if (channel_) channel_->sendEvent(QStringLiteral("tap"), payload);
}

void LocalNotificationsPlugin::onNotificationClosed(uint serverId, uint /*reason*/) {
  // Closing (expired, dismissed, closed by a call) is not a tap, whatever the reason.
  payloadByServerId_.remove(serverId);
  // Erasing through the returned iterator keeps the loop valid; the schedule's next show() then
  // passes 0 and gets a fresh notification.
  for (auto it = serverIdByScheduleId_.begin(); it != serverIdByScheduleId_.end();) {
    it = it.value() == serverId ? serverIdByScheduleId_.erase(it) : std::next(it);
  }
}

}  // namespace host
