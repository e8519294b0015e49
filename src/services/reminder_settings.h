#pragma once
// The user's reminder choices, kept in the preference store, and the one
// place that turns a change of them into the notification schedule.
#include <QFuture>
#include <QObject>
#include <QString>
#include <QTime>
#include <memory>
#include <optional>

#include "kit/state/provider.h"

namespace kit {
class SharedPreferences;
}

struct ReminderSettings {
  static constexpr const char* kDailyEnabled = "notif.daily.enabled";
  static constexpr const char* kDailyHour = "notif.daily.hour";
  static constexpr const char* kDailyMinute = "notif.daily.minute";
  static constexpr const char* kWeeklyEnabled = "notif.weekly.enabled";
  static constexpr const char* kWeeklyWeekday = "notif.weekly.weekday";
  static constexpr const char* kWeeklyHour = "notif.weekly.hour";
  static constexpr const char* kWeeklyMinute = "notif.weekly.minute";

  // Both off; the daily one set for 07:30, the weekly one for Sunday 20:00.
  bool dailyEnabled = false;
  QTime dailyTime{7, 30};
  bool weeklyEnabled = false;
  int weeklyWeekday = 7;  // 1 Monday ... 7 Sunday
  QTime weeklyTime{20, 0};

  // The fields to replace; the others stay.
  struct Change {
    std::optional<bool> dailyEnabled;
    std::optional<QTime> dailyTime;
    std::optional<bool> weeklyEnabled;
    std::optional<QTime> weeklyTime;
    std::optional<int> weeklyWeekday;
  };
  ReminderSettings copyWith(const Change& change) const;

  // The store is in memory, so this never waits. A key that is missing, of
  // another type or out of range (an hour of 25, weekday 0) reads as its
  // default, each on its own: a damaged file must not make a reminder that
  // cannot fire.
  static ReminderSettings load(const kit::SharedPreferences& prefs);
  // Writes all seven keys in the order above; fails with the store's words
  // when one of them did not reach the disk (memory has them all at once).
  QFuture<void> save(kit::SharedPreferences& prefs) const;

  bool operator==(const ReminderSettings&) const = default;
};

// Applies reminder changes one after another: each saves the settings it is
// given and schedules or cancels both reminders from them, and only when it
// has finished does the next begin. So however fast the switches move, the
// schedule the platform ends up with is the one the switches show. Runs go on
// when the page that asked has gone. A run that switches a reminder on asks
// the desktop's notification server again first, so a server that went away
// is noticed when it matters instead of at the reminder's time.
class ReminderApplier : public QObject {
  Q_OBJECT
 public:
  // What went wrong in one run; each is worth one message.
  struct Outcome {
    std::optional<QString> saveFailure;      // the store's words
    bool permissionRefused = false;          // asked, and not granted
    std::optional<QString> scheduleFailure;  // the platform's words
    // A reminder was switched on and the notification server, there before,
    // no longer answers: the reminder is kept but will not show.
    bool serverLost = false;
  };

  explicit ReminderApplier(std::shared_ptr<kit::SharedPreferences> prefs, QObject* parent = nullptr);

  // `shown` is what the user saw before the change: permission is asked only
  // when the daily reminder goes from off to on.
  QFuture<Outcome> apply(const ReminderSettings& shown, const ReminderSettings& next);

 private:
  struct Run;
  void save(std::shared_ptr<Run> run);
  void probeServer(std::shared_ptr<Run> run);
  void askPermission(std::shared_ptr<Run> run);
  void applyDaily(std::shared_ptr<Run> run);
  void applyWeekly(std::shared_ptr<Run> run);
  void finish(std::shared_ptr<Run> run);

  std::shared_ptr<kit::SharedPreferences> prefs_;
  QFuture<void> tail_;  // settles when the last queued run has finished
};

namespace reminder_detail {
// The preference store of the root container (the sync layer's provider).
std::shared_ptr<kit::SharedPreferences> sharedPrefs(kit::Ref& ref);
}  // namespace reminder_detail

inline const auto reminderApplierProvider = kit::provider<ReminderApplier>([](kit::Ref& ref) {
  return std::make_shared<ReminderApplier>(reminder_detail::sharedPrefs(ref));
});
