#pragma once
// The providers the daily page, the morning planning flow and the editors
// read: the shown day, two preference flags and the day's live queries.
#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "data/repos/appointment_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "data/repos/week_repo.h"
#include "kit/core/clock.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/state/provider.h"
#include "services/sync/sync_providers.h"

namespace daily_providers {

// The store behind sync_providers::sharedPrefsProvider, for builders that derive a value from it.
inline QFuture<std::shared_ptr<kit::SharedPreferences>> loadSharedPrefs(kit::Ref& ref) {
  return kit::readyFuture(ref.container().readShared(sync_providers::sharedPrefsProvider));
}

// The preference store loaded at start-up, as a future for the screens: the
// very object sync_providers::sharedPrefsProvider holds, not a second copy,
// so a flag written here is what every other reader sees.
inline const auto sharedPrefsProvider = kit::futureProvider<std::shared_ptr<kit::SharedPreferences>>(
    [](kit::Ref& ref) { return loadSharedPrefs(ref); });

// Undated open tasks (read by the morning planning flow).
inline const auto masterTasksProvider = kit::streamProvider<QList<Task>>(
    [](kit::Ref& ref) { return ref.read(taskRepoProvider).watchMasterTasks(); }, kit::AutoDispose);

// A day's appointments by start minute.
inline const auto dayAppointmentsProvider = kit::streamFamily<QDate, QList<Appointment>>(
    [](kit::Ref& ref, QDate day) { return ref.read(appointmentRepoProvider).watchAppointmentsForDate(day); },
    kit::AutoDispose);

}  // namespace daily_providers

// The day the daily page shows; today at first, and it stays where the user
// left it (it does not follow midnight).
inline const auto dailySelectedDateProvider =
    kit::stateProvider<QDate>([](kit::Ref&) { return kit::Clock::current().now().date(); });

// The preference "lastPlannedDate" (a day key), none when absent.
inline const auto lastPlannedDateProvider = kit::futureProvider<std::optional<QString>>(
    [](kit::Ref& ref) {
      return daily_providers::loadSharedPrefs(ref).then([](std::shared_ptr<kit::SharedPreferences> prefs) {
        return prefs ? prefs->getString(QStringLiteral("lastPlannedDate")) : std::optional<QString>();
      });
    });

// The preference "guideSeen", false when absent.
inline const auto guideSeenProvider = kit::futureProvider<bool>([](kit::Ref& ref) {
  return daily_providers::loadSharedPrefs(ref).then([](std::shared_ptr<kit::SharedPreferences> prefs) {
    return prefs && prefs->getBool(QStringLiteral("guideSeen")).value_or(false);
  });
});

// The note of the week holding that day.
inline const auto weekNoteProvider = kit::streamFamily<QDate, std::optional<WeeklyNote>>(
    [](kit::Ref& ref, QDate day) { return ref.read(weekRepoProvider).watchNoteForWeek(day); }, kit::AutoDispose);

// The day's live tasks by priority, then sort order.
inline const auto dailyTasksProvider = kit::streamFamily<QDate, QList<Task>>(
    [](kit::Ref& ref, QDate day) { return ref.read(taskRepoProvider).watchDailyTasks(day); }, kit::AutoDispose);

// The day's journal entry, if any.
inline const auto dayJournalProvider = kit::streamFamily<QDate, std::optional<JournalEntry>>(
    [](kit::Ref& ref, QDate day) { return ref.read(journalRepoProvider).watchEntryByDate(day); }, kit::AutoDispose);

namespace daily_providers {

// The store of daily_providers::sharedPrefsProvider once it has loaded (at once when it has).
// Fails when the store could not be loaded.
inline QFuture<std::shared_ptr<kit::SharedPreferences>> sharedPrefs(kit::ProviderContainer& container) {
  return container.future(daily_providers::sharedPrefsProvider);
}

}  // namespace daily_providers
