/*
 * Loads and saves the reminder settings in shared preferences and applies a change to the
 * notification service. Each apply becomes a Run that waits for the previous run's finished
 * future, then goes through a fixed chain: save, probe the server, ask permission, schedule or
 * cancel daily, schedule or cancel weekly, finish. No step stops the chain; failures are gathered
 * in the Outcome, and the caller's answer resolves with it at the end.
 */
#include "services/reminder_settings.h"

#include <QPromise>
#include <QFuture>

#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"
#include "services/notification_service.h"
#include "services/sync/sync_providers.h"

namespace {

// A missing stored value or one outside low..high gives the fallback; a stored hour 25 loads as
// the default's hour.
int intIn(const kit::SharedPreferences& prefs, const char* key, int low, int high, int fallback) {
  const auto value = prefs.getInt(QString::fromLatin1(key));
  return value && *value >= low && *value <= high ? static_cast<int>(*value) : fallback;
}

// Hour and minute fall back separately, so a bad hour alone keeps the stored minute.
QTime timeIn(const kit::SharedPreferences& prefs, const char* hourKey, const char* minuteKey, QTime fallback) {
  return QTime(intIn(prefs, hourKey, 0, 23, fallback.hour()), intIn(prefs, minuteKey, 0, 59, fallback.minute()));
}

}  // namespace

// Only the fields the change carries are replaced; the rest come from this.
ReminderSettings ReminderSettings::copyWith(const Change& change) const {
  ReminderSettings out = *this;
  if (change.dailyEnabled) out.dailyEnabled = *change.dailyEnabled;
  if (change.dailyTime) out.dailyTime = *change.dailyTime;
  if (change.weeklyEnabled) out.weeklyEnabled = *change.weeklyEnabled;
  if (change.weeklyTime) out.weeklyTime = *change.weeklyTime;
  if (change.weeklyWeekday) out.weeklyWeekday = *change.weeklyWeekday;
  return out;
}

ReminderSettings ReminderSettings::load(const kit::SharedPreferences& prefs) {
  const ReminderSettings defaults;
  ReminderSettings s;
  s.dailyEnabled = prefs.getBool(QString::fromLatin1(kDailyEnabled)).value_or(defaults.dailyEnabled);
  s.dailyTime = timeIn(prefs, kDailyHour, kDailyMinute, defaults.dailyTime);
  s.weeklyEnabled = prefs.getBool(QString::fromLatin1(kWeeklyEnabled)).value_or(defaults.weeklyEnabled);
  s.weeklyWeekday = intIn(prefs, kWeeklyWeekday, 1, 7, defaults.weeklyWeekday);
  s.weeklyTime = timeIn(prefs, kWeeklyHour, kWeeklyMinute, defaults.weeklyTime);
  return s;
}

QFuture<void> ReminderSettings::save(kit::SharedPreferences& prefs) const {
  // The host's store writes in the order it is asked, so the seven go out in
  // key order and the run waits for all of them.
  QList<QFuture<bool>> writes{
      prefs.setBool(QString::fromLatin1(kDailyEnabled), dailyEnabled),
      prefs.setInt(QString::fromLatin1(kDailyHour), dailyTime.hour()),
      prefs.setInt(QString::fromLatin1(kDailyMinute), dailyTime.minute()),
      prefs.setBool(QString::fromLatin1(kWeeklyEnabled), weeklyEnabled),
      prefs.setInt(QString::fromLatin1(kWeeklyWeekday), weeklyWeekday),
      prefs.setInt(QString::fromLatin1(kWeeklyHour), weeklyTime.hour()),
      prefs.setInt(QString::fromLatin1(kWeeklyMinute), weeklyTime.minute()),
  };
  return QtFuture::whenAll(writes.begin(), writes.end()).then([](const QList<QFuture<bool>>& done) {
    for (const auto& write : done) {
      // A write that was cancelled, gave no result or answered false fails the whole save with one
      // message; all seven writes have settled by then.
      if (write.isCanceled() || write.resultCount() == 0 || !write.result()) {
        throw kit::StateError(QStringLiteral("提醒设置未能写入磁盘"));
      }
    }
  });
}

// shown is what the page held before the change and next what is applied; comparing them tells
// which reminders were just switched on.
struct ReminderApplier::Run {
  ReminderSettings shown;
  ReminderSettings next;
  Outcome outcome;
  QPromise<Outcome> answer;
  // answer goes to the caller; finished is this run's place in the queue, the future the next
  // apply waits on.
  QPromise<void> finished;
};

ReminderApplier::ReminderApplier(std::shared_ptr<kit::SharedPreferences> prefs, QObject* parent)
    : QObject(parent), prefs_(std::move(prefs)), tail_(kit::readyFuture()) {}

QFuture<ReminderApplier::Outcome> ReminderApplier::apply(const ReminderSettings& shown, const ReminderSettings& next) {
  auto run = std::make_shared<Run>();
  run->shown = shown;
  run->next = next;
  run->answer.start();
  run->finished.start();
  QFuture<Outcome> answer = run->answer.future();
  // tail_ holds the latest run's finished future, so runs go one at a time in call order; the
  // first waits on the ready future set in the constructor.
  const QFuture<void> before = std::exchange(tail_, run->finished.future());
  // However the previous run ended, this one starts only after it.
  kit::onSettled(before, this, [this, run](kit::Result<void>) { save(run); });
  return answer;
}

void ReminderApplier::save(std::shared_ptr<Run> run) {
  auto saved = kit::attempt([&] { return run->next.save(*prefs_); });
  kit::onSettled(saved, this, [this, run](kit::Result<void> done) {
    // A failed save is recorded, and the reminders are applied all the same.
    if (!done) run->outcome.saveFailure = done.error().message;
    probeServer(run);
  });
}

void ReminderApplier::probeServer(std::shared_ptr<Run> run) {
  // Only a reminder turned from off to on makes the server be probed.
  const bool switchedOn = (run->next.dailyEnabled && !run->shown.dailyEnabled) ||
                          (run->next.weeklyEnabled && !run->shown.weeklyEnabled);
  if (!switchedOn) return askPermission(run);
  const bool before = NotificationService::available();
  kit::onSettled(NotificationService::probe(), this, [this, run, before](kit::Result<bool> answered) {
    // serverLost is set only when the server was there before and the probe did not answer true.
    run->outcome.serverLost = before && !(answered && answered.value());
    askPermission(run);
  });
}

void ReminderApplier::askPermission(std::shared_ptr<Run> run) {
  // Permission is asked only when daily goes from off to on; weekly turning on alone asks nothing.
  if (!run->next.dailyEnabled || run->shown.dailyEnabled) return applyDaily(run);
  kit::onSettled(NotificationService::requestPermission(), this, [this, run](kit::Result<bool> granted) {
    run->outcome.permissionRefused = !granted || !granted.value();
    applyDaily(run);
  });
}

void ReminderApplier::applyDaily(std::shared_ptr<Run> run) {
  const ReminderSettings& s = run->next;
  // A disabled reminder is cancelled, which is refused without a connected channel, as scheduling
  // is.
  auto done = s.dailyEnabled ? kit::attempt([&] { return NotificationService::scheduleDaily(s.dailyTime).then([](QDateTime) {}); })
                             : kit::attempt([] { return NotificationService::cancel(NotificationService::kDailyId); });
  kit::onSettled(done, this, [this, run](kit::Result<void> r) {
    // Only the first scheduling failure is kept; a weekly one after a daily one is dropped.
    if (!r && !run->outcome.scheduleFailure) run->outcome.scheduleFailure = r.error().message;
    applyWeekly(run);
  });
}

void ReminderApplier::applyWeekly(std::shared_ptr<Run> run) {
  const ReminderSettings& s = run->next;
  auto done = s.weeklyEnabled ? kit::attempt([&] {
    return NotificationService::scheduleWeekly(s.weeklyWeekday, s.weeklyTime).then([](QDateTime) {});
  })
                              : kit::attempt([] { return NotificationService::cancel(NotificationService::kWeeklyId); });
  kit::onSettled(done, this, [this, run](kit::Result<void> r) {
    if (!r && !run->outcome.scheduleFailure) run->outcome.scheduleFailure = r.error().message;
    finish(run);
  });
}

void ReminderApplier::finish(std::shared_ptr<Run> run) {
  run->answer.addResult(run->outcome);
  run->answer.finish();
  // finished is settled last, so the next queued run starts only after this run's answer is set.
  run->finished.finish();
}

namespace reminder_detail {
std::shared_ptr<kit::SharedPreferences> sharedPrefs(kit::Ref& ref) {
  ref.watch(sync_providers::sharedPrefsProvider);
  return ref.container().readShared(sync_providers::sharedPrefsProvider);
}
}  // namespace reminder_detail
