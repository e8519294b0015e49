#pragma once
// The live queries of a week: the weekly page, the weekly planning flow, the
// awareness cards, the month calendar and the master list watch these.
//
// Every provider is auto-disposing, so a live query runs only while a screen
// watches it, and each family is keyed by the date exactly as passed (two
// days of one week are two providers reading the same rows). Each reads its
// repository through the repository's provider when it builds.
//
// dayAppointmentsProvider and masterTasksProvider have namesakes in
// daily_providers that are separate objects: always write the namespace, so
// a reader sees which one a screen watches.
#include <QDate>
#include <QList>
#include <optional>

#include "common/date_ext.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/goal_repo.h"
#include "data/repos/task_repo.h"
#include "data/repos/week_repo.h"
#include "common/week_utils.h"
#include "kit/state/provider.h"

namespace weekly_providers {

// The day's live tasks of every status, by priority, then sort order.
inline const auto dayTasksProvider = kit::streamFamily<QDate, QList<Task>>(
    [](kit::Ref& ref, QDate day) { return ref.read(taskRepoProvider).watchDailyTasks(OrvantaDateExt::dateOnly(day)); },
    kit::AutoDispose);

// The day's live appointments by start minute.
inline const auto dayAppointmentsProvider = kit::streamFamily<QDate, QList<Appointment>>(
    [](kit::Ref& ref, QDate day) {
      return ref.read(appointmentRepoProvider).watchAppointmentsForDate(OrvantaDateExt::dateOnly(day));
    },
    kit::AutoDispose);

// The note of the week holding the day; none when the week has no live note.
inline const auto weeklyNoteProvider = kit::streamFamily<QDate, std::optional<WeeklyNote>>(
    [](kit::Ref& ref, QDate day) { return ref.read(weekRepoProvider).watchNoteForWeek(OrvantaDateExt::weekStart(day)); },
    kit::AutoDispose);

// Live goals that are not archived, by id.
inline const auto activeGoalsProvider = kit::streamProvider<QList<Goal>>(
    [](kit::Ref& ref) { return ref.read(goalRepoProvider).watchActiveGoals(); }, kit::AutoDispose);

// Live governing values by rank.
inline const auto governingValuesProvider = kit::streamProvider<QList<GoverningValue>>(
    [](kit::Ref& ref) { return ref.read(goalRepoProvider).watchValues(); }, kit::AutoDispose);

// Undated open tasks, oldest first.
inline const auto masterTasksProvider = kit::streamProvider<QList<Task>>(
    [](kit::Ref& ref) { return ref.read(taskRepoProvider).watchMasterTasks(); }, kit::AutoDispose);

// Tasks whose rock week is the day's week, by date, then id.
inline const auto weekRocksProvider = kit::streamFamily<QDate, QList<Task>>(
    [](kit::Ref& ref, QDate day) { return ref.read(taskRepoProvider).watchRocksForWeek(OrvantaDateExt::weekStart(day)); },
    kit::AutoDispose);

// Appointments whose rock week is the day's week, by date, then start minute.
inline const auto weekRockAppointmentsProvider = kit::streamFamily<QDate, QList<Appointment>>(
    [](kit::Ref& ref, QDate day) {
      return ref.read(appointmentRepoProvider).watchRocksForWeek(OrvantaDateExt::weekStart(day));
    },
    kit::AutoDispose);

// The live dated tasks from the day's Monday to its Sunday, by date, priority
// and sort order.
inline const auto weekTasksProvider = kit::streamFamily<QDate, QList<Task>>(
    [](kit::Ref& ref, QDate day) {
      const QDate monday = OrvantaDateExt::weekStart(day);
      return ref.read(taskRepoProvider).watchTasksBetween(monday, week_utils::addDays(monday, 6));
    },
    kit::AutoDispose);

}  // namespace weekly_providers
