#pragma once
// The live queries of the month calendar: the tasks and the appointments of
// the 42 days a month's grid can show, keyed by the month's first day.
//
// The window starts on the Monday of the week holding the 1st and runs 42
// days, both ends included, so every cell of a 4-, 5- or 6-row month is
// covered whatever the month. Both families are auto-disposing: a month
// paged away drops its live queries.
#include <QDate>
#include <QList>

#include "common/date_ext.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/task_repo.h"
#include "common/week_utils.h"
#include "kit/state/provider.h"

namespace calendar_providers {

// The first and last day of the window of the month starting `firstOfMonth`.
struct MonthWindow {
  QDate from;
  QDate to;
};
inline MonthWindow monthWindow(QDate firstOfMonth) {
  const QDate from = OrvantaDateExt::weekStart(firstOfMonth);
  return {from, week_utils::addDays(from, 41)};
}

// The window's live tasks of every status, by date, priority, sort order.
inline const auto monthTasksProvider = kit::streamFamily<QDate, QList<Task>>(
    [](kit::Ref& ref, QDate firstOfMonth) {
      const MonthWindow w = monthWindow(firstOfMonth);
      return ref.read(taskRepoProvider).watchTasksBetween(w.from, w.to);
    },
    kit::AutoDispose);

// The window's live appointments, by date, then start minute.
inline const auto monthAppointmentsProvider = kit::streamFamily<QDate, QList<Appointment>>(
    [](kit::Ref& ref, QDate firstOfMonth) {
      const MonthWindow w = monthWindow(firstOfMonth);
      return ref.read(appointmentRepoProvider).watchAppointmentsBetween(w.from, w.to);
    },
    kit::AutoDispose);

}  // namespace calendar_providers
