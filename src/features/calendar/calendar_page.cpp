/*
 * Builds the calendar page: a MonthGrid, a header with the selected day's title and two add
 * buttons, and a scrolling DayList. Two pairs of watches feed it. showMonth keys the month task
 * and appointment providers by the shown month's first day and merges both into counts_, which the
 * grid's marker provider and describer read. showSelectedDay keys the day providers by selected_
 * and hands both lists to the DayList once each has answered. Action methods write through the
 * repositories or task_actions and send failures to the snack bars; what is on screen changes only
 * when the watched queries re-emit.
 */
#include "features/calendar/calendar_page.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/task_actions.h"
#include "common/widgets/task_edit_sheet.h"
#include "common/widgets/write_failure.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/task_repo.h"
#include "features/calendar/add_sheets.h"
#include "features/calendar/calendar_day_list.h"
#include "features/calendar/calendar_providers.h"
#include "features/calendar/widgets/ink_date_picker.h"
#include "common/week_utils.h"
#include "common/providers/weekly_providers.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/widgets/month_grid.h"
#include "kit/widgets/snack_bar_host.h"

using calendar_page_detail::DayList;
using calendar_page_detail::DayListActions;

namespace {

QDate today() { return kit::Clock::current().now().date(); }

QDate firstOfMonth(QDate day) { return QDate(day.year(), day.month(), 1); }

// Keeps the grid's day inside the picker's bounds. If today is after kLastDay, the grid opens on
// kLastDay's month while selected_ stays today. std::clamp needs kFirstDay not to be after
// kLastDay.
QDate clampIntoRange(QDate day) {
  return std::clamp(day, ink_date_picker::kFirstDay, ink_date_picker::kLastDay);
}

QPushButton* headerButton(const QString& text, ink_icons::Kind icon, const QString& name, const QString& tooltip,
                          QWidget* parent) {
  auto* button = new QPushButton(ink_icons::icon(icon, theme::kSealRed, 18), text, parent);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::PointingHandCursor);
  theme::setRole(button, "sealText");
  return button;
}

// A write whose only news is a failure: the list shows the stored state when
// the live query re-emits, so a refused write leaves it as it was and the
// bar says why.
template <class T>
void reportFailure(QFuture<T> written, kit::SnackBarHost* bars, const QString& lead) {
  // Only a failed Result is reported, with lead naming the action, for example
  // write_failure::kDelete when deleting an appointment; success is left to the live query.
  kit::onSettled(written, bars, [bars, lead](kit::Result<T> done) {
    if (!done) write_failure::report(*bars, lead, done.error());
  });
}

}  // namespace

CalendarPage::CalendarPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("calendarPage"));
  // selected_ is always today's bare date at start; only focused_ is clamped.
  selected_ = OrvantaDateExt::dateOnly(today());
  focused_ = clampIntoRange(selected_);

  // barPage returns the page's column layout; its parent widget is the body that every child below
  // is parented to.
  QVBoxLayout* column = page_scaffold::barPage(this, QStringLiteral("月历"), nullptr);
  QWidget* body = column->parentWidget();

  grid_ = new kit::MonthGrid(body);
  grid_->setObjectName(QStringLiteral("calendarGrid"));
  // These are the same bounds that clampIntoRange uses, so setMonth(focused_) below is always
  // inside the grid's range.
  grid_->setDateRange(ink_date_picker::kFirstDay, ink_date_picker::kLastDay);
  grid_->setRowHeight(46);
  grid_->setWeekdayRowHeight(22);
  kit::MonthGridStyle style = grid_->gridStyle();
  style.text = theme::kInk;
  style.todayText = theme::kInk;
  style.selectedFill = theme::kSealRed;
  style.selectedText = theme::kPaper;
  style.outsideMonthText = theme::kRuleLine;
  style.disabledText = QColor(0xBF, 0xBF, 0xBF);
  style.weekdayText = theme::kFadedInk;
  style.chevron = theme::kFadedInk;
  style.headerText = theme::kInk;
  style.headerFont = theme::serifTitleStyle(18).font();
  // Small enough that the markers under the number stay clear of the
  // today and selected circles.
  style.circleDiameter = 28;
  grid_->setStyle(style);
  grid_->setMonth(focused_);
  grid_->setSelectedDate(selected_);
  // Reads counts_ on every call, so after renderMarkers replaces counts_ and calls refreshMarkers,
  // the grid sees the new counts. A day with no entry gives a null QVariant, meaning no marker.
  grid_->setMarkerProvider([this](QDate day) -> QVariant {
    auto it = counts_.constFind(day);
    return it == counts_.constEnd() ? QVariant() : QVariant::fromValue(*it);
  });
  grid_->setCellPainter(month_markers::paintCell);
  // counts_.value(day) yields a default-constructed count for days that have no entry.
  grid_->setDayDescriber([this](QDate day) { return month_markers::describe(counts_.value(day)); });
  connect(grid_, &kit::MonthGrid::clicked, this, &CalendarPage::selectDay);
  // Paging moves only focused_ and the month watches. selected_ is left alone, so the day list
  // keeps showing its day.
  connect(grid_, &kit::MonthGrid::monthChanged, this, [this](QDate first) {
    focused_ = first;
    showMonth(first);
  });
  column->addWidget(grid_);
  column->addWidget(theme::makeDivider(Qt::Horizontal, body));

  auto* header = new QWidget(body);
  header->setObjectName(QStringLiteral("calendarDayHeader"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 6, 8, 6);
  headerRow->setSpacing(4);
  dayTitle_ = new QLabel(header);
  dayTitle_->setObjectName(QStringLiteral("calendarDayTitle"));
  dayTitle_->setTextFormat(Qt::PlainText);
  theme::serifTitleStyle(16).apply(dayTitle_);
  headerRow->addWidget(dayTitle_, 1);
  addAppointment_ = headerButton(QStringLiteral("约会"), ink_icons::Kind::Clock, QStringLiteral("calendarAddAppointment"),
                                 QStringLiteral("添加约会"), header);
  addTask_ = headerButton(QStringLiteral("任务"), ink_icons::Kind::AddTask, QStringLiteral("calendarAddTask"),
                          QStringLiteral("添加任务"), header);
  connect(addAppointment_, &QPushButton::clicked, this, &CalendarPage::addAppointment);
  connect(addTask_, &QPushButton::clicked, this, &CalendarPage::addTask);
  headerRow->addWidget(addAppointment_);
  headerRow->addWidget(addTask_);
  column->addWidget(header);
  column->addWidget(theme::makeDivider(Qt::Horizontal, body));

  DayListActions actions;
  actions.setStatus = [this](const Task& t, TaskStatus s) { setTaskStatus(t, s); };
  actions.forward = [this](const Task& t) { forwardTask(t); };
  actions.remove = [this](const Task& t) { deleteTask(t); };
  // Editing opens the shared edit sheet directly; the sheet's write shows up through the day
  // watches.
  actions.edit = [this](const Task& t) { task_edit_sheet::showTaskEditSheet(this, ctx_.container, t); };
  actions.removeAppointment = [this](const Appointment& a) { deleteAppointment(a); };
  // The list is created without a parent and handed to page_scaffold::scrollArea, which places it
  // in the scroll area added below.
  dayList_ = new DayList(std::move(actions), nullptr);
  scroll_ = page_scaffold::scrollArea(dayList_, body);
  scroll_->setObjectName(QStringLiteral("calendarDayScroll"));
  column->addWidget(scroll_, 1);

  // These run last because their callbacks touch grid_, dayTitle_, dayList_ and addTask_, which
  // must exist by then.
  showMonth(grid_->month());
  showSelectedDay();
}

CalendarPage::~CalendarPage() = default;

// focused_ may be a mid-month day (today, at start) or a month's first day (after paging); either
// way this returns the 1st of that month.
QDate CalendarPage::shownMonth() const { return firstOfMonth(focused_); }

void CalendarPage::selectDay(QDate day) {
  // The cell's calendar day; a neighbouring month's day is selected without
  // leaving the shown month.
  selected_ = QDate(day.year(), day.month(), day.day());
  // The grid is told first so its highlight moves at once; the list waits for the new day's
  // watches to answer.
  grid_->setSelectedDate(selected_);
  showSelectedDay();
}

void CalendarPage::showMonth(QDate firstOfMonth) {
  // keyedMonth_ starts as a null QDate, so the first call always subscribes. A repeated
  // monthChanged for the same month does not restart the watches.
  if (firstOfMonth == keyedMonth_) return;
  keyedMonth_ = firstOfMonth;
  // A new key starts loading; the markers drawn so far stay until it answers.
  monthTasksWatch_ = ctx_.container.watch(calendar_providers::monthTasksProvider(firstOfMonth), this,
                                          [this](const kit::AsyncValue<QList<Task>>& tasks) {
                                            // Loading with no value yet keeps the old markers;
                                            // loading with a value still renders it. An error
                                            // counts as an empty list, so this half's markers
                                            // disappear.
                                            if (tasks.isLoading() && !tasks.hasValue()) return;
                                            monthTasks_ = tasks.hasError() ? QList<Task>() : tasks.valueOr({});
                                            renderMarkers();
                                          });
  monthAppointmentsWatch_ = ctx_.container.watch(
      calendar_providers::monthAppointmentsProvider(firstOfMonth), this,
      [this](const kit::AsyncValue<QList<Appointment>>& appointments) {
        if (appointments.isLoading() && !appointments.hasValue()) return;
        // Same handling as the task watch: no value yet keeps the markers, and an error empties
        // this half.
        monthAppointments_ = appointments.hasError() ? QList<Appointment>() : appointments.valueOr({});
        renderMarkers();
      });
}

// Runs when either half answers. Until the other half answers for the new month, it still holds
// its previous list, so markers can briefly mix two months' data.
void CalendarPage::renderMarkers() {
  counts_ = month_markers::countByDay(monthTasks_, monthAppointments_);
  grid_->refreshMarkers();
}

void CalendarPage::showSelectedDay() {
  const QDate day = selected_;
  // For example, 8 May gives "5月8日 · " followed by OrvantaDateExt::weekdayLabel for that date.
  dayTitle_->setText(QStringLiteral("%1月%2日 · ").arg(day.month()).arg(day.day()) + OrvantaDateExt::weekdayLabel(day));
  // The day's two lists arrive apart; the list shows what both say so far.
  struct Shown {
    std::optional<QList<Appointment>> appointments;
    std::optional<QList<Task>> tasks;
  };
  // Each call makes a fresh holder, so answers from the watches this call replaces cannot fill in
  // the new day's lists.
  auto shown = std::make_shared<Shown>();
  auto render = [this, shown] {
    if (!shown->appointments || !shown->tasks) return;
    dayList_->setDay(*shown->appointments, *shown->tasks);
    // The tab order is re-chained after every render, because setDay may have added rows; the
    // chain starts right after the add-task button.
    dayList_->chainTabOrder(addTask_);
  };
  // Until the new day answers, the rows stay as they were, so they can be
  // handed the new day's items instead of flashing the blank text.
  dayAppointmentsWatch_ = ctx_.container.watch(
      weekly_providers::dayAppointmentsProvider(day), this,
      [shown, render](const kit::AsyncValue<QList<Appointment>>& list) {
        if (list.isLoading() && !list.hasValue()) return;
        // An error shows as an empty list rather than keeping the previous day's appointments.
        shown->appointments = list.hasError() ? QList<Appointment>() : list.valueOr({});
        render();
      });
  dayTasksWatch_ = ctx_.container.watch(weekly_providers::dayTasksProvider(day), this,
                                        [shown, render](const kit::AsyncValue<QList<Task>>& list) {
                                          if (list.isLoading() && !list.hasValue()) return;
                                          // Same as the appointment half: an error becomes an
                                          // empty task list and render waits for both halves.
                                          shown->tasks = list.hasError() ? QList<Task>() : list.valueOr({});
                                          render();
                                        });
}

void CalendarPage::addTask() {
  // The day is fixed when the button is pressed, so changing the selection while the sheet is open
  // does not move the new task.
  const QDate day = selected_;
  QPointer<CalendarPage> self(this);
  add_sheets::showAddTaskSheet(this, day, [self, day](const add_sheets::TaskAnswer& answer) -> QFuture<void> {
    // submit may run after the page is gone; the QPointer then reads null and it throws
    // kit::StateError instead of touching a destroyed page.
    if (!self) throw kit::StateError(QStringLiteral("页面已关闭"));
    AddTaskOptions options;
    options.date = day;
    options.priority = answer.priority;
    // The new id is discarded so the future matches Submit's QFuture<void>.
    return self->ctx_.container.read(taskRepoProvider).addTask(answer.title, options).then([](qint64) {});
  });
}

void CalendarPage::addAppointment() {
  // As in addTask, the day is fixed at the press and a destroyed page makes submit throw.
  const QDate day = selected_;
  QPointer<CalendarPage> self(this);
  add_sheets::showAddAppointmentSheet(
      this, day, [self, day](const add_sheets::AppointmentAnswer& answer) -> QFuture<void> {
        if (!self) throw kit::StateError(QStringLiteral("页面已关闭"));
        return self->ctx_.container.read(appointmentRepoProvider)
            .addAppointment(day, answer.startMinute, answer.endMinute, answer.title)
            .then([](qint64) {});
      });
}

void CalendarPage::setTaskStatus(const Task& task, TaskStatus status) {
  task_actions::setStatus({ctx_.container, ctx_.snackBars}, task.id, status);
}

void CalendarPage::forwardTask(const Task& task) {
  ink_date_picker::Options options;
  // The picker opens on the day after the task's date, or after selected_ for an undated task. For
  // example, a task dated 8 May opens on 9 May.
  options.initialDate = week_utils::addDays(task.date.value_or(selected_), 1);
  options.showPoolOption = true;
  auto picked = ink_date_picker::showInkDatePicker(this, QStringLiteral("顺延到哪天"), options);
  kit::onSettled(picked, this, [this, task](kit::Result<std::optional<InkDatePick>> answer) {
    // Both a failed pick and an empty answer count as dismissal, and nothing is written.
    if (!answer || !answer.value()) return;  // dismissed
    task_actions::forwardOrReturn({ctx_.container, ctx_.snackBars}, task, answer.value()->date);
  });
}

void CalendarPage::deleteTask(const Task& task) { task_actions::remove({ctx_.container, ctx_.snackBars}, task.id); }

void CalendarPage::deleteAppointment(const Appointment& appointment) {
  kit::SnackBarHost* bars = &ctx_.snackBars;
  // The repository call runs inside kit::attempt, and the resulting future goes to reportFailure
  // with kDelete as the lead text.
  reportFailure(kit::attempt([&] { return ctx_.container.read(appointmentRepoProvider).deleteAppointment(appointment.id); }),
                bars, write_failure::kDelete);
}
