#pragma once
// The two reminders as local notifications of the desktop, over the host's
// "notifications" channel, and the local time zone they are worked out in.
//
// A static service: the program's entry point awaits init() once; the
// settings page is the only place that schedules or cancels; a tapped
// reminder opens its planning flow through the route opener given to init().
//
// Notification 1 is the daily planning reminder (payload "daily", opens
// "/planning"), notification 2 the weekly one (payload "weekly", opens
// "/weekly-planning"). The host keeps the schedule across restarts and fires
// at the local wall-clock time; nothing here reschedules at start.
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <functional>
#include <optional>

class NotificationService {
 public:
  static constexpr int kDailyId = 1;
  static constexpr int kWeeklyId = 2;
  static constexpr const char* kChannel = "notifications";
  static constexpr const char* kTimeZoneChannel = "time_zone";
  // How long start-up waits for the notification service before it goes on
  // without reminders.
  static constexpr qint64 kInitLimitMs = 5'000;

  // Pushes a route over whatever page is shown and brings the window forward.
  using RouteOpener = std::function<void(const QString& route)>;

  // Chooses the local zone (the platform's zone by name, else the system's,
  // else UTC), initialises the notification channel without asking the user
  // anything, and routes later taps through `openRoute`. Never fails and
  // never waits longer than kInitLimitMs: a notification service that fails
  // or does not answer leaves reminders unavailable and start-up goes on.
  // Called again (a restarted window), it starts over.
  static QFuture<void> init(RouteOpener openRoute);
  // Whether the host's notification channel answered the last init: only
  // then can reminders be scheduled or cancelled.
  static bool connected();
  // Whether reminders reach the desktop: the channel answered and so did the
  // desktop's notification server, at the last init or probe. Without one
  // the schedule is still kept, and reminders show once a server is there.
  static bool available();
  // Asks the desktop's notification server again (one may have started or
  // stopped since) and answers available().
  static QFuture<bool> probe();
  static QTimeZone localZone();
  // Stops routing taps (the window that opened routes is gone).
  static void shutdown();

  // True only when the platform grants permission to show reminders; false
  // when it refuses, gives no answer or fails.
  static QFuture<bool> requestPermission();
  // Replace the earlier notification of the same id; each answers the first
  // time it will fire. They fail with the platform's words when it refuses
  // (an unusable weekday is refused before anything is asked).
  static QFuture<QDateTime> scheduleDaily(QTime time);
  static QFuture<QDateTime> scheduleWeekly(int weekday, QTime time);
  static QFuture<void> cancel(int id);

  // The next moment at `time` (and on `weekday`, 1 Monday ... 7 Sunday) that
  // is not before `now`, on the wall clock of `zone`. A time the clocks skip
  // that day (the spring change) falls on the first minute they show after
  // it; a time shown twice (the autumn change) counts at its first showing.
  // The search looks a fortnight ahead at most and answers nothing for a
  // weekday outside 1-7 or an invalid time.
  static std::optional<QDateTime> nextInstanceOf(QTime time, std::optional<int> weekday, const QDateTime& now,
                                                 const QTimeZone& zone);
  // The same from the clock's now in the local zone.
  static std::optional<QDateTime> nextInstanceOf(QTime time, std::optional<int> weekday = std::nullopt);

  // The route a tapped notification opens, or nothing for any other payload.
  static std::optional<QString> routeForPayload(const QString& payload);
  // Routes a tap (what the channel's "tap" event calls).
  static void onTap(const QString& payload);
};
