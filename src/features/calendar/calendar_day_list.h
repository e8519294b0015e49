#pragma once
// The selected day's list under the month grid: "这一天还是空白" when the day
// holds nothing, else its appointments under "约会" (time span, title and a
// delete button) and then its tasks under "任务" (status glyph with its
// menu, priority letter and title; a tap on letter or title edits the
// task). Rows are reused by position when the day's lists re-emit; the
// list only renders, the page does the store work through `Actions`.
#include <QList>
#include <QWidget>
#include <functional>

#include "data/rows.h"

class QLabel;
class QToolButton;
class QVBoxLayout;
class StatusMark;
class TapArea;
class TaskTitle;

namespace calendar_page_detail {

struct DayListActions {
  std::function<void(const Task&, TaskStatus)> setStatus;
  std::function<void(const Task&)> forward;
  std::function<void(const Task&)> remove;
  std::function<void(const Task&)> edit;
  std::function<void(const Appointment&)> removeAppointment;
};

class AppointmentRow : public QWidget {
  Q_OBJECT
 public:
  AppointmentRow(const DayListActions& actions, QWidget* parent);
  void setAppointment(const Appointment& appointment);
  const Appointment& appointment() const { return appointment_; }
  QString timeText() const;
  QString titleText() const;
  QToolButton* deleteButton() const { return delete_; }

 private:
  Appointment appointment_;
  QLabel* time_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* delete_ = nullptr;
};

class TaskRow : public QWidget {
  Q_OBJECT
 public:
  TaskRow(const DayListActions& actions, QWidget* parent);
  void setTask(const Task& task);
  const Task& task() const { return task_; }
  StatusMark* statusMark() const { return mark_; }
  TapArea* body() const { return body_; }
  QString titleText() const;
  QColor titleColor() const;
  bool titleStruck() const;

 private:
  Task task_;
  StatusMark* mark_ = nullptr;
  TapArea* body_ = nullptr;
  QLabel* letter_ = nullptr;
  TaskTitle* title_ = nullptr;
};

class DayList : public QWidget {
  Q_OBJECT
 public:
  DayList(DayListActions actions, QWidget* parent);

  // Shows the day's lists; before the first call the list is blank.
  void setDay(const QList<Appointment>& appointments, const QList<Task>& tasks);
  // Tab walks the rows in the order they stand, right after `before`.
  void chainTabOrder(QWidget* before);

  bool showsBlankDay() const;  // "这一天还是空白"
  QList<AppointmentRow*> appointmentRows() const;  // the rows on show, in order
  QList<TaskRow*> taskRows() const;

 private:
  DayListActions actions_;
  QLabel* blank_ = nullptr;
  QLabel* appointmentsTitle_ = nullptr;
  QLabel* tasksTitle_ = nullptr;
  QVBoxLayout* appointmentColumn_ = nullptr;
  QVBoxLayout* taskColumn_ = nullptr;
  QList<AppointmentRow*> appointmentRows_;
  QList<TaskRow*> taskRows_;
  int appointmentsShown_ = 0;
  int tasksShown_ = 0;
};

}  // namespace calendar_page_detail
