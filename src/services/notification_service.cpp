/*
 * Keeps the reminder service's state in one process-wide State and talks to the host only through
 * the notifications and time_zone channels. init takes a new run number, resets the flags and
 * listens for taps, then asks for the zone name and only after it initialises the channel. Each
 * later answer compares run numbers, so a superseded init or a shutdown in between keeps its
 * flags. Scheduling works the first firing out locally with nextInstanceOf before asking the host.
 * A tap goes from payload to route to the opener given to init.
 */
#include "services/notification_service.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QVariantMap>

#include "engine/channel.h"
#include "kit/core/clock.h"
#include "kit/core/wall_clock.h"
#include "kit/core/result.h"

namespace {

// Far enough to pass a weekday whose day the clocks skip entirely (a zone
// that moved across the date line), near enough that a search always ends.
constexpr int kSearchDays = 14;

// Fixed text and identity of one reminder; the payload comes back in the tap event and picks the
// route.
struct Reminder {
  int id;
  const char* payload;
  QString title;
  QString body;
};

const Reminder& daily() {
  static const Reminder r{NotificationService::kDailyId, "daily", QStringLiteral("该做今日计划了"),
                          QStringLiteral("花 10 分钟，让今天有主次")};
  return r;
}

const Reminder& weekly() {
  static const Reminder r{NotificationService::kWeeklyId, "weekly", QStringLiteral("周计划时间"),
                          QStringLiteral("回顾这一周，定下周的 3~5 件重点")};
  return r;
}

struct State {
  QTimeZone zone = QTimeZone::utc();
  bool connected = false;
  bool available = false;
  NotificationService::RouteOpener opener;
  kit::Subscription taps;
  quint64 run = 0;
};

State& state() {
  static State s;
  return s;
}

// The static service's continuations run on the application's thread.
QObject* context() {
  // Parented to the application, so when the application object deletes it the QPointer turns null
  // and a new one is made.
  static QPointer<QObject> object;
  if (!object) object = new QObject(QCoreApplication::instance());
  return object;
}

// The zone the platform names, else the system's, else UTC: a name the
// database does not know must not move reminders to another continent's hours.
QTimeZone chooseZone(const QString& name) {
  if (!name.isEmpty()) {
    QTimeZone named(name.toUtf8());
    if (named.isValid()) return named;
  }
  const QTimeZone system = QTimeZone::systemTimeZone();
  return system.isValid() ? system : QTimeZone::utc();
}

template <class T>
QFuture<T> refused(const QString& why) {
  return kit::failedFuture<T>(kit::StateError(why));
}

const QString& unavailableText() {
  static const QString text = QStringLiteral("通知服务不可用，提醒无法送达");
  return text;
}

// The host answers whether its server is there; anything but true is not.
bool serverAnswered(const kit::Result<QVariant>& answer) {
  // A false, a non-Bool answer such as the string "true", or a failed call all count as no server.
  return answer.ok() && answer.value().typeId() == QMetaType::Bool && answer.value().toBool();
}

QFuture<QDateTime> schedule(const Reminder& r, QTime time, std::optional<int> weekday) {
  if (!NotificationService::connected()) return refused<QDateTime>(unavailableText());
  // The first firing is worked out here in the local zone, so an invalid time fails before the
  // host is asked, and the host's answer itself is ignored.
  const auto first = NotificationService::nextInstanceOf(time, weekday);
  if (!first) return refused<QDateTime>(QStringLiteral("提醒的时间或星期无效"));
  QVariantMap args{{QStringLiteral("id"), r.id},
                   {QStringLiteral("title"), r.title},
                   {QStringLiteral("body"), r.body},
                   {QStringLiteral("payload"), QString::fromLatin1(r.payload)},
                   {QStringLiteral("hour"), time.hour()},
                   {QStringLiteral("minute"), time.minute()},
                   {QStringLiteral("repeat"), weekday ? QStringLiteral("weekly") : QStringLiteral("daily")}};
  // The weekday goes out only for the weekly repeat; the daily one carries none.
  if (weekday) args.insert(QStringLiteral("weekday"), *weekday);
  const QDateTime due = *first;
  return engine::channel(QLatin1String(NotificationService::kChannel))
      .invoke(QStringLiteral("schedule"), args)
      .then([due](const QVariant&) { return due; });
}

}  // namespace

QFuture<void> NotificationService::init(RouteOpener openRoute) {
  State& s = state();
  // A new run number makes continuations of an earlier init, or of a probe, stop writing the
  // flags.
  const quint64 run = ++s.run;
  s.connected = false;
  s.available = false;
  s.zone = QTimeZone::utc();
  s.opener = std::move(openRoute);
  // Taps are routed from here on, even before the channel has answered.
  s.taps = engine::channel(QLatin1String(kChannel)).listen([](const QString& event, const QVariant& data) {
    if (event == QLatin1String("tap")) onTap(data.toString());
  });

  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // Both the limit timer and the channel answer call finish; the shared flag lets only the first
  // one finish the promise.
  auto finish = [promise, settled = std::make_shared<bool>(false)] {
    if (std::exchange(*settled, true)) return;
    promise->finish();
  };
  QObject* ctx = context();
  // A service that never answers must not keep the window from opening.
  auto limit = std::make_shared<kit::Subscription>(kit::Clock::current().schedule(kInitLimitMs, ctx, finish));

  // The zone is asked first and the channel second, so the zone is in place before connected() can
  // turn true.
  auto zoneName = kit::attempt([] { return engine::channel(QLatin1String(kTimeZoneChannel)).invoke(QStringLiteral("getLocalTimezone")); });
  kit::onSettled(zoneName, ctx, [run, finish, limit, ctx](kit::Result<QVariant> name) {
    // A newer init took over: this one only settles its own future.
    if (state().run != run) return finish();
    state().zone = chooseZone(name ? name.value().toString() : QString());
    auto ready = kit::attempt([] { return engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("initialize")); });
    kit::onSettled(ready, ctx, [run, finish, limit](kit::Result<QVariant> answer) {
      // An answer after the limit still counts.
      if (state().run == run) {
        // connected needs only a successful call; available also needs a Bool true, so an answer
        // false gives connected true and available false.
        state().connected = answer.ok();
        state().available = serverAnswered(answer);
      }
      // When the limit already fired, finish returns at once through the settled flag.
      limit->cancel();
      finish();
    });
  });
  return done;
}

bool NotificationService::connected() { return state().connected; }

bool NotificationService::available() { return state().available; }

QFuture<bool> NotificationService::probe() {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  const quint64 run = state().run;
  auto asked = kit::attempt([] { return engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("probe")); });
  kit::onSettled(asked, context(), [promise, run](kit::Result<QVariant> answer) {
    // available never turns true without connected; a probe outlived by a new init or shutdown
    // leaves the flags alone but still answers the current available().
    if (state().run == run) state().available = state().connected && serverAnswered(answer);
    promise->addResult(available());
    promise->finish();
  });
  return promise->future();
}

QTimeZone NotificationService::localZone() { return state().zone; }

void NotificationService::shutdown() {
  State& s = state();
  // Raising run makes any init or probe still waiting leave the flags as set here.
  ++s.run;
  s.taps.cancel();
  s.opener = nullptr;
  s.connected = false;
  s.available = false;
}

QFuture<bool> NotificationService::requestPermission() {
  // Only a Bool true counts as granted; a throw in the call or a failed future resolves to false
  // instead of failing.
  return kit::attempt([] { return engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("requestPermission")); })
      .then([](const QVariant& granted) { return granted.typeId() == QMetaType::Bool && granted.toBool(); })
      .onFailed([] { return false; });
}

QFuture<QDateTime> NotificationService::scheduleDaily(QTime time) { return schedule(daily(), time, std::nullopt); }

QFuture<QDateTime> NotificationService::scheduleWeekly(int weekday, QTime time) {
  // Checked here as well, so the weekday refusal comes even when schedule would first refuse for a
  // missing channel.
  if (weekday < 1 || weekday > 7) return refused<QDateTime>(QStringLiteral("提醒的时间或星期无效"));
  return schedule(weekly(), time, weekday);
}

QFuture<void> NotificationService::cancel(int id) {
  if (!connected()) return refused<void>(unavailableText());
  return engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("cancel"), QVariantMap{{QStringLiteral("id"), id}}).then([](const QVariant&) {});
}

std::optional<QDateTime> NotificationService::nextInstanceOf(QTime time, std::optional<int> weekday,
                                                             const QDateTime& now, const QTimeZone& zone) {
  if (!time.isValid() || !now.isValid() || !zone.isValid()) return std::nullopt;
  if (weekday && (*weekday < 1 || *weekday > 7)) return std::nullopt;
  // Seconds and milliseconds are dropped, so 07:30:45 counts as 07:30.
  const QTime wanted(time.hour(), time.minute());
  // Day 0 is today on the zone's calendar, whatever time spec now carries.
  const QDate today = now.toTimeZone(zone).date();
  // Fifteen days, day 0 to day 14 inclusive, give each weekday at least two chances.
  for (int day = 0; day <= kSearchDays; ++day) {
    const QDate date = today.addDays(day);
    if (weekday && date.dayOfWeek() != *weekday) continue;
    const auto moment = kit::firstShownMinute(date, wanted, zone);
    // A moment already passed moves on: now 09:00, time 08:00 and no weekday give tomorrow 08:00;
    // a moment equal to now still counts.
    if (moment && *moment >= now) return moment->toTimeZone(zone);
  }
  return std::nullopt;
}

std::optional<QDateTime> NotificationService::nextInstanceOf(QTime time, std::optional<int> weekday) {
  return nextInstanceOf(time, weekday, kit::Clock::current().now(), localZone());
}

std::optional<QString> NotificationService::routeForPayload(const QString& payload) {
  if (payload == QLatin1String(daily().payload)) return QStringLiteral("/planning");
  if (payload == QLatin1String(weekly().payload)) return QStringLiteral("/weekly-planning");
  return std::nullopt;
}

void NotificationService::onTap(const QString& payload) {
  const auto route = routeForPayload(payload);
  if (!route) return;
  // The opener may be replaced while it runs (a window closing on a tap).
  const RouteOpener opener = state().opener;
  if (!opener) return;
  try {
    opener(*route);
  } catch (...) {
    // No window to open it in: the tap is dropped, as one before start-up is.
  }
}
