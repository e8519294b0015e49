#pragma once
// The three adding sheets of the calendar and the master list: a task for a
// day, an appointment for a day, and an undated task for the master list.
//
// Each sheet hands its answer to `submit`, which starts the store write; the
// sheet closes (answering) once that write has landed. A write that fails
// leaves the sheet open with everything typed and says why over the sheet.
// An empty title (spaces only included) does nothing: no message, the sheet
// stays. Dismissing answers nothing and writes nothing.
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "data/codes.h"
#include "data/rows.h"

class QWidget;

namespace add_sheets {

template <class Answer>
using Submit = std::function<QFuture<void>(const Answer&)>;

struct TaskAnswer {
  TaskPriority priority = TaskPriority::B;
  QString title;  // trimmed
};

struct AppointmentAnswer {
  int endMinute = 600;
  int startMinute = 540;
  QString title;  // trimmed
};

struct MasterTaskAnswer {
  std::optional<qint64> goalId;  // none: "不挂靠"
  QString title;                 // trimmed
};

// "5月8日 · 添加任务": a title field (Enter submits), the priorities
// "A 必须", "B 应该", "C 可以" starting at B, and "保存".
QFuture<std::optional<TaskAnswer>> showAddTaskSheet(QWidget* context, QDate day, Submit<TaskAnswer> submit);

// "5月8日 · 添加约会": the appointment form (a pick keeps the end after the
// start) and "保存".
QFuture<std::optional<AppointmentAnswer>> showAddAppointmentSheet(QWidget* context, QDate day,
                                                                  Submit<AppointmentAnswer> submit);

// "记一件事（先不定日期）": a title field, the goal choice ("不挂靠", then
// `goals` as they were when the sheet opened) and "添加".
QFuture<std::optional<MasterTaskAnswer>> showAddMasterTaskSheet(QWidget* context, const QList<Goal>& goals,
                                                                Submit<MasterTaskAnswer> submit);

}  // namespace add_sheets
