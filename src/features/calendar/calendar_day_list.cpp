/*
 * Builds the selected day's list as a blank label, two section headings and two columns of rows
 * that are kept and reused. DayList::setDay grows each row pool only when the day needs more rows,
 * hands each used row its item, hides the surplus and records how many rows are on show; rows are
 * never deleted, so appointmentRows() and taskRows() trim the pools by those counts. Each row
 * copies the action callbacks it needs when it is built and calls them with the item it last
 * received, so a reused row acts on its new item. chainTabOrder then threads keyboard focus
 * through the pooled rows in pool order.
 */
#include "features/calendar/calendar_day_list.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/status_mark.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_title.h"
#include "common/week_utils.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/pressable.h"

namespace calendar_page_detail {

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = ink_text::label(text, 13, theme::kFadedInk, parent, 600);
  // The left margin of 16 is the same as the appointment rows' left margin, so a heading and its
  // rows start at the same x.
  label->setContentsMargins(16, 10, 16, 2);
  return label;
}

}  // namespace

// ---- appointment row -----------------------------------------------------------

AppointmentRow::AppointmentRow(const DayListActions& actions, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("calendarAppointmentRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 8, 4);
  row->setSpacing(12);
  // Created empty; setAppointment fills it with the time span.
  time_ = ink_text::label(QString(), 13, theme::kFadedInk, this);
  time_->setObjectName(QStringLiteral("calendarAppointmentTime"));
  row->addWidget(time_);
  title_ = ink_text::label(QString(), 15, theme::kInk, this);
  title_->setObjectName(QStringLiteral("calendarAppointmentTitle"));
  // An Ignored horizontal policy lets the title shrink below its text width, so a long title
  // cannot push the delete button off the row; setAppointment puts the full title in the tooltip.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title_, 1);
  delete_ = new QToolButton(this);
  delete_->setObjectName(QStringLiteral("calendarAppointmentDelete"));
  delete_->setToolTip(QStringLiteral("删除约会"));
  delete_->setAccessibleName(QStringLiteral("删除约会"));
  delete_->setAutoRaise(true);
  delete_->setFocusPolicy(Qt::TabFocus);
  delete_->setCursor(Qt::PointingHandCursor);
  delete_->setIcon(ink_icons::icon(ink_icons::Kind::Trash, theme::kFadedInk, 20));
  delete_->setIconSize(QSize(20, 20));
  delete_->setFixedSize(36, 36);
  row->addWidget(delete_);
  // The callback is copied when the row is built, and appointment_ is read at click time, so a row
  // reused for another day deletes the appointment it shows now. An empty callback makes the click
  // do nothing.
  connect(delete_, &QToolButton::clicked, this, [this, remove = actions.removeAppointment] {
    if (remove) remove(appointment_);
  });
}

void AppointmentRow::setAppointment(const Appointment& appointment) {
  appointment_ = appointment;
  // The start and end minute labels are joined by an en dash; the same span is reused below in the
  // button's accessible description.
  const QString span = week_utils::minuteLabel(int(appointment.startMinute)) + QStringLiteral("–") +
                       week_utils::minuteLabel(int(appointment.endMinute));
  time_->setText(span);
  title_->setText(appointment.title);
  title_->setToolTip(appointment.title);
  // Every row's button has the same name; which appointment it deletes is said after it.
  delete_->setAccessibleDescription(span + QLatin1Char(' ') + appointment.title);
}

QString AppointmentRow::timeText() const { return time_->text(); }
QString AppointmentRow::titleText() const { return title_->text(); }

// ---- task row ---------------------------------------------------------------------

TaskRow::TaskRow(const DayListActions& actions, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("calendarTaskRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 2, 16, 2);
  row->setSpacing(8);
  // Each of the three callbacks reads task_ when it fires rather than when it is built, so a
  // reused row changes, forwards or removes its current task; an empty callback is skipped.
  mark_ = new StatusMark(
      TaskStatus::Open,
      [this, setStatus = actions.setStatus](TaskStatus s) {
        if (setStatus) setStatus(task_, s);
      },
      [this, forward = actions.forward] {
        if (forward) forward(task_);
      },
      [this, remove = actions.remove] {
        if (remove) remove(task_);
      },
      28, this);
  row->addWidget(mark_, 0, Qt::AlignVCenter);

  // The priority letter and the title sit inside one TapArea, so a tap on either emits tapped once
  // and goes to the edit action.
  body_ = new TapArea(this);
  body_->setObjectName(QStringLiteral("calendarTaskBody"));
  auto* body = new QHBoxLayout(body_);
  body->setContentsMargins(0, 6, 0, 6);
  body->setSpacing(8);
  letter_ = ink_text::label(QString(), 14, theme::kSealRed, body_, 700);
  letter_->setObjectName(QStringLiteral("calendarTaskPriority"));
  body->addWidget(letter_, 0, Qt::AlignVCenter);
  title_ = new TaskTitle(body_);
  title_->setObjectName(QStringLiteral("calendarTaskTitle"));
  title_->setMaxLines(2);
  body->addWidget(title_, 1, Qt::AlignVCenter);
  row->addWidget(body_, 1);
  connect(body_, &TapArea::tapped, this, [this, edit = actions.edit] {
    if (edit) edit(task_);
  });
}

// The mark shows status.orDefault(), while muting and striking compare the raw status. Cancelled
// gives faded and struck text, Undone gives faded text only, and any other status gives plain ink.
void TaskRow::setTask(const Task& task) {
  task_ = task;
  mark_->setStatus(task.status.orDefault());
  letter_->setText(task.priority.text());
  title_->setText(task.title);
  const bool muted = task.status == TaskStatus::Cancelled || task.status == TaskStatus::Undone;
  ink_text::style(title_, 15, muted ? theme::kFadedInk : theme::kInk);
  title_->setStruck(task.status == TaskStatus::Cancelled);
  // This runs last so that kit::visibleText(body_) reads the letter and title that were just set,
  // not the previous task's.
  StatusMark::sayOnRow(this, body_, kit::visibleText(body_), task.status.orDefault());
}

QString TaskRow::titleText() const { return title_->text(); }
QColor TaskRow::titleColor() const { return title_->palette().color(title_->foregroundRole()); }
bool TaskRow::titleStruck() const { return title_->isStruck(); }

// ---- the list ---------------------------------------------------------------------

DayList::DayList(DayListActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("calendarDayList"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 24);
  column->setSpacing(0);
  blank_ = ink_text::label(QStringLiteral("这一天还是空白"), 14, theme::kFadedInk, this);
  blank_->setObjectName(QStringLiteral("calendarDayBlank"));
  blank_->setAlignment(Qt::AlignCenter);
  blank_->setContentsMargins(16, 32, 16, 32);
  blank_->hide();
  column->addWidget(blank_);
  appointmentsTitle_ = sectionTitle(QStringLiteral("约会"), this);
  appointmentsTitle_->hide();
  column->addWidget(appointmentsTitle_);
  appointmentColumn_ = new QVBoxLayout;
  appointmentColumn_->setSpacing(0);
  column->addLayout(appointmentColumn_);
  tasksTitle_ = sectionTitle(QStringLiteral("任务"), this);
  tasksTitle_->hide();
  column->addWidget(tasksTitle_);
  taskColumn_ = new QVBoxLayout;
  taskColumn_->setSpacing(0);
  column->addLayout(taskColumn_);
  column->addStretch(1);
}

void DayList::setDay(const QList<Appointment>& appointments, const QList<Task>& tasks) {
  // The blank text shows only when both lists are empty; each heading follows its own list.
  blank_->setVisible(appointments.isEmpty() && tasks.isEmpty());
  appointmentsTitle_->setVisible(!appointments.isEmpty());
  tasksTitle_->setVisible(!tasks.isEmpty());

  // The pool only grows. For example, after a day with 3 appointments and then a day with 1, row 0
  // gets the new item and rows 1 and 2 are hidden but keep their old data.
  while (appointmentRows_.size() < appointments.size()) {
    auto* row = new AppointmentRow(actions_, this);
    appointmentColumn_->addWidget(row);
    appointmentRows_ << row;
  }
  for (int i = 0; i < appointmentRows_.size(); ++i) {
    const bool used = i < appointments.size();
    if (used) appointmentRows_[i]->setAppointment(appointments[i]);
    appointmentRows_[i]->setVisible(used);
  }
  // Records the shown count so appointmentRows() can leave out the hidden surplus.
  appointmentsShown_ = int(appointments.size());

  while (taskRows_.size() < tasks.size()) {
    auto* row = new TaskRow(actions_, this);
    taskColumn_->addWidget(row);
    taskRows_ << row;
  }
  // Same reuse as the appointment pool: rows past tasks.size() are hidden and keep their old task.
  for (int i = 0; i < taskRows_.size(); ++i) {
    const bool used = i < tasks.size();
    if (used) taskRows_[i]->setTask(tasks[i]);
    taskRows_[i]->setVisible(used);
  }
  tasksShown_ = int(tasks.size());
}

// Walks every pooled row, shown or hidden. An appointment row adds only its delete button; a task
// row adds its mark and then its body. This needs to run after each setDay, because setDay may
// have created new rows.
void DayList::chainTabOrder(QWidget* before) {
  QWidget* previous = before;
  for (AppointmentRow* row : appointmentRows_) {
    QWidget::setTabOrder(previous, row->deleteButton());
    previous = row->deleteButton();
  }
  for (TaskRow* row : taskRows_) {
    QWidget::setTabOrder(previous, row->statusMark());
    QWidget::setTabOrder(row->statusMark(), row->body());
    previous = row->body();
  }
}

// isHidden reads only this label's own flag, so the answer holds even while the list itself is not
// on screen, unlike isVisible.
bool DayList::showsBlankDay() const { return !blank_->isHidden(); }

// mid(0, n) leaves out the hidden rows at the end of each pool.
QList<AppointmentRow*> DayList::appointmentRows() const { return appointmentRows_.mid(0, appointmentsShown_); }
QList<TaskRow*> DayList::taskRows() const { return taskRows_.mid(0, tasksShown_); }

}  // namespace calendar_page_detail
