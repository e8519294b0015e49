#pragma once
// The "月历" tab: one month as a grid of day cells with markers for the days
// that hold appointments or tasks, and under it the selected day: its date,
// the two add buttons and the day's appointments and tasks.
//
// The grid's month (the focused day's) keys the two month providers; the
// selected day keys the two day providers, and it stays where it is when
// the month is paged, so the list may show a day outside the shown month.
// A tap on a neighbouring month's day selects it and keeps the month. Today
// outside the calendar's range is clamped into it for the grid only; the
// selected day stays today and its list still shows.
//
// Everything shown comes from live queries; every action writes through
// TaskRepo or AppointmentRepo, says in a snack bar when the store refuses,
// and the page redraws when the queries re-emit.
#include <QDate>
#include <QList>
#include <QWidget>

#include "common/page_context.h"
#include "data/rows.h"
#include "features/calendar/month_markers.h"
#include "kit/state/provider.h"

class QLabel;
class QPushButton;
class QScrollArea;
namespace kit {
class MonthGrid;
}
namespace calendar_page_detail {
class DayList;
}

class CalendarPage : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~CalendarPage() override;

  // The day that decides the shown month, and that month's first day.
  QDate focusedDay() const { return focused_; }
  QDate shownMonth() const;
  QDate selectedDay() const { return selected_; }
  kit::MonthGrid* grid() const { return grid_; }
  calendar_page_detail::DayList* dayList() const { return dayList_; }
  // The markers of the days the grid shows.
  const month_markers::Counts& counts() const { return counts_; }

  // What the controls do.
  void selectDay(QDate day);
  void addTask();
  void addAppointment();

 private:
  void showMonth(QDate firstOfMonth);
  void showSelectedDay();
  void renderMarkers();
  void setTaskStatus(const Task& task, TaskStatus status);
  void forwardTask(const Task& task);
  void deleteTask(const Task& task);
  void deleteAppointment(const Appointment& appointment);

  PageContext ctx_;
  QDate focused_;
  QDate selected_;
  QDate keyedMonth_;
  QList<Task> monthTasks_;
  QList<Appointment> monthAppointments_;
  month_markers::Counts counts_;
  kit::Watch monthTasksWatch_;
  kit::Watch monthAppointmentsWatch_;
  kit::Watch dayTasksWatch_;
  kit::Watch dayAppointmentsWatch_;

  kit::MonthGrid* grid_ = nullptr;
  QLabel* dayTitle_ = nullptr;
  QPushButton* addAppointment_ = nullptr;
  QPushButton* addTask_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  calendar_page_detail::DayList* dayList_ = nullptr;
};
