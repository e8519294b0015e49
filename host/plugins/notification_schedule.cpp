/*
 * Keeps repeating local-time reminders in a table of shared entries, one per id, each holding the
 * notification, its next due time, when it last fired and a timer from kit::Clock. schedule and
 * restore add an entry and call arm, which gets the due time from nextOccurrence in the zone the
 * ZoneSource gives at that moment. sleepUntilDue then waits at most a minute at a time, and wake
 * either sleeps again or emits fired and re-arms after that due time. Every change except restore
 * writes the whole table, sorted by id, to the JSON file through store.
 */
#include "host/plugins/notification_schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include "kit/core/clock.h"
#include "kit/core/wall_clock.h"

namespace host {

namespace {

// With a due time five minutes away, the timer wakes five times and compares with the wall clock
// each time, so a suspend or a clock change costs at most a minute of delay.
constexpr qint64 kMaxSleepMs = 60'000;

const char* repeatName(ScheduledNotification::Repeat r) {
  return r == ScheduledNotification::Repeat::Weekly ? "weekly" : "daily";
}

}  // namespace

bool ScheduledNotification::isValid() const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  if (repeat == Repeat::Weekly && (weekday < 1 || weekday > 7)) return false;
  return true;
}

QJsonObject ScheduledNotification::toJson() const {
  QJsonObject json{{QStringLiteral("id"), id},         {QStringLiteral("title"), title},   {QStringLiteral("body"), body},
                   {QStringLiteral("payload"), payload}, {QStringLiteral("hour"), hour},   {QStringLiteral("minute"), minute},
                   {QStringLiteral("repeat"), QString::fromLatin1(repeatName(repeat))}};
  // Daily entries leave weekday out; fromJson then reads 0, which isValid ignores for them.
  if (repeat == Repeat::Weekly) json.insert(QStringLiteral("weekday"), weekday);
  return json;
}

std::optional<ScheduledNotification> ScheduledNotification::fromJson(const QJsonObject& json) {
  ScheduledNotification n;
  const QString repeat = json.value(QStringLiteral("repeat")).toString();
  if (repeat == QLatin1String("weekly")) {
    n.repeat = Repeat::Weekly;
  } else if (repeat != QLatin1String("daily")) {
    return std::nullopt;
  }
  // A missing or non-numeric id, hour or minute rejects the entry. A fractional hour such as 7.5
  // passes here, but toInt(-1) gives -1, which isValid rejects.
  if (!json.value(QStringLiteral("id")).isDouble() || !json.value(QStringLiteral("hour")).isDouble() || !json.value(QStringLiteral("minute")).isDouble()) {
    return std::nullopt;
  }
  n.id = json.value(QStringLiteral("id")).toInt();
  n.title = json.value(QStringLiteral("title")).toString();
  n.body = json.value(QStringLiteral("body")).toString();
  n.payload = json.value(QStringLiteral("payload")).toString();
  n.hour = json.value(QStringLiteral("hour")).toInt(-1);
  n.minute = json.value(QStringLiteral("minute")).toInt(-1);
  n.weekday = json.value(QStringLiteral("weekday")).toInt(0);
  if (!n.isValid()) return std::nullopt;
  return n;
}

QDateTime nextOccurrence(const ScheduledNotification& n, const QDateTime& from, const QTimeZone& zone, bool inclusive) {
  if (!n.isValid() || !from.isValid()) return {};
  // The search starts from the date of `from` in the given zone, not in its own zone: 23:30 UTC on
  // a Monday is already Tuesday's date in a zone eight hours ahead.
  const QDate start = from.toTimeZone(zone).date();
  // Eight days reach every weekday once after today's, even when today's has passed.
  for (int day = 0; day <= 8; ++day) {
    const QDate date = start.addDays(day);
    if (n.repeat == ScheduledNotification::Repeat::Weekly && date.dayOfWeek() != n.weekday) continue;
    const auto moment = kit::firstShownMinute(date, QTime(n.hour, n.minute), zone);
    // A day whose minute the helper cannot place is skipped, and the next day is tried.
    if (!moment) continue;
    if (*moment > from || (inclusive && *moment == from)) return *moment;
  }
  return {};
}

NotificationScheduler::NotificationScheduler(QString storePath, ZoneSource zone, QObject* parent)
    : QObject(parent), storePath_(std::move(storePath)), zone_(std::move(zone)) {
  qRegisterMetaType<host::ScheduledNotification>();
}

void NotificationScheduler::restore() {
  QFile file(storePath_);
  if (!file.open(QIODevice::ReadOnly)) return;  // nothing stored yet
  const auto doc = QJsonDocument::fromJson(file.readAll());
  // A damaged file restores nothing; the next change writes a sound one.
  for (const auto& item : doc.object().value(QStringLiteral("notifications")).toArray()) {
    auto n = ScheduledNotification::fromJson(item.toObject());
    if (!n) continue;
    auto entry = std::make_shared<Entry>();
    entry->notification = *n;
    // A later duplicate id in the file replaces the earlier one; restore does not write the file
    // back.
    entries_.insert(n->id, entry);
    arm(n->id, kit::Clock::current().now(), true);
  }
}

bool NotificationScheduler::schedule(const ScheduledNotification& n) {
  if (!n.isValid()) return false;
  auto entry = std::make_shared<Entry>();
  entry->notification = n;
  entries_.insert(n.id, entry);  // drops the old entry and its timer
  // The entry is armed before it is stored, so when the write fails and the answer is false it is
  // still armed in memory.
  arm(n.id, kit::Clock::current().now(), true);
  return store();
}

bool NotificationScheduler::cancel(int id) {
  // An unknown id writes nothing and answers true.
  if (!entries_.remove(id)) return true;
  return store();
}

bool NotificationScheduler::cancelAll() {
  entries_.clear();
  return store();
}

QList<ScheduledNotification> NotificationScheduler::entries() const {
  QList<ScheduledNotification> list;
  for (const auto& e : entries_) list << e->notification;
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return list;
}

std::optional<QDateTime> NotificationScheduler::nextDue(int id) const {
  auto it = entries_.constFind(id);
  if (it == entries_.cend() || !(*it)->due.isValid()) return std::nullopt;
  return (*it)->due;
}

void NotificationScheduler::arm(int id, const QDateTime& from, bool inclusive) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& entry = **it;
  entry.due = nextOccurrence(entry.notification, from, zone_(), inclusive);
  sleepUntilDue(entry, id);
}

void NotificationScheduler::sleepUntilDue(Entry& entry, int id) {
  // Without a valid due time the timer is dropped, and the entry stays idle until it is replaced.
  if (!entry.due.isValid()) {
    entry.timer = {};
    return;
  }
  const qint64 remaining = entry.due.toMSecsSinceEpoch() - kit::Clock::current().wallMs();
  entry.timer = kit::Clock::current().schedule(std::clamp<qint64>(remaining, 0, kMaxSleepMs), this,
                                               [this, id] { wake(id); });
}

void NotificationScheduler::wake(int id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  const std::shared_ptr<Entry> entry = *it;  // a slot may cancel it while we fire
  const QDateTime now = kit::Clock::current().now();
  if (now < entry->due) {
    // The wall clock may have been set back: an earlier instance that has not
    // fired yet takes precedence over the one armed before.
    const QDateTime sooner = nextOccurrence(entry->notification, now, zone_(), true);
    // Example: a reminder fired at 08:00 and was re-armed for tomorrow, then the clock is set back
    // to 07:00. Today's 08:00 is sooner than the armed time but not after lastFired, so it does
    // not fire twice.
    if (sooner.isValid() && sooner < entry->due && (!entry->lastFired.isValid() || sooner > entry->lastFired)) {
      entry->due = sooner;
    }
    sleepUntilDue(*entry, id);
    return;
  }
  // Example: daily at 08:00, machine suspended from day 1 at 07:00 to day 3 at 10:30. fired is
  // emitted once with day 1's 08:00, and re-arming strictly after day 3 at 10:30 gives day 4 at
  // 08:00, so day 2 and day 3 never fire.
  const QDateTime due = entry->due;
  entry->lastFired = due;
  emit fired(entry->notification, due);
  if (entries_.value(id) != entry) return;  // cancelled or replaced by a listener
  // After a long sleep only the latest missed instance is shown, once.
  arm(id, std::max(due, now), false);
}

bool NotificationScheduler::store() const {
  QJsonArray list;
  for (const auto& n : entries()) list.append(n.toJson());
  // The folder is created first. QSaveFile writes to a temporary file and only commit replaces the
  // stored one, so a failed write leaves the old schedule in place.
  QDir().mkpath(QFileInfo(storePath_).absolutePath());
  QSaveFile file(storePath_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(QJsonObject{{QStringLiteral("notifications"), list}}).toJson(QJsonDocument::Indented));
  return file.commit();
}

}  // namespace host
