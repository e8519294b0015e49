#pragma once
// Reminders that repeat at a local wall-clock time, and the in-process timer
// that fires them. Desktop notification servers only show what they are sent,
// so the program keeps its own schedule, stores it, and re-arms it at start.
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

#include "kit/core/stream.h"

namespace host {

struct ScheduledNotification {
  enum class Repeat { Daily, Weekly };

  int id = 0;
  QString title;
  QString body;
  QString payload;
  int hour = 0;
  int minute = 0;
  Repeat repeat = Repeat::Daily;
  int weekday = 0;  // 1 Monday ... 7 Sunday; weekly only

  // False for hours, minutes or weekdays no clock shows: a weekday outside
  // 1-7 would make the search for the next instance run forever.
  bool isValid() const;
  QJsonObject toJson() const;
  static std::optional<ScheduledNotification> fromJson(const QJsonObject& json);
  bool operator==(const ScheduledNotification&) const = default;
};

// The next moment the notification is due: the first day from `from`'s local
// date on (with the right weekday for weekly ones) whose hour:minute is not
// before `from` (strictly after it when `inclusive` is false). A time that
// falls in a daylight-saving gap moves to the first valid minute after it; a
// time that occurs twice (the clocks go back) counts once, at its first
// occurrence. Answers an invalid QDateTime for an invalid notification.
QDateTime nextOccurrence(const ScheduledNotification& n, const QDateTime& from, const QTimeZone& zone, bool inclusive);

// Keeps the schedule, stores it in a JSON file after every change and arms
// one timer per notification through kit::Clock (so tests drive time).
// Timers sleep at most a minute at a time and compare with the wall clock on
// waking, so a suspended machine or a changed clock cannot make a reminder
// wait for an out-of-date deadline.
class NotificationScheduler : public QObject {
  Q_OBJECT
 public:
  using ZoneSource = std::function<QTimeZone()>;

  NotificationScheduler(QString storePath, ZoneSource zone, QObject* parent = nullptr);

  // Reads the stored schedule and arms it; due times already passed while
  // the program was not running are not made up for.
  void restore();

  // Replaces any notification with the same id. Answers false when the
  // notification is invalid or the schedule could not be stored.
  bool schedule(const ScheduledNotification& n);
  // Answer false only when the change could not be stored.
  bool cancel(int id);
  bool cancelAll();

  QList<ScheduledNotification> entries() const;
  std::optional<QDateTime> nextDue(int id) const;
  const QString& storePath() const { return storePath_; }

 signals:
  // Emitted at the due time, before the notification is re-armed.
  void fired(const host::ScheduledNotification& notification, const QDateTime& due);

 private:
  struct Entry {
    ScheduledNotification notification;
    QDateTime due;
    QDateTime lastFired;
    kit::Subscription timer;
  };

  void arm(int id, const QDateTime& from, bool inclusive);
  void wake(int id);
  void sleepUntilDue(Entry& entry, int id);
  bool store() const;

  QString storePath_;
  ZoneSource zone_;
  QHash<int, std::shared_ptr<Entry>> entries_;
};

}  // namespace host

Q_DECLARE_METATYPE(host::ScheduledNotification)
