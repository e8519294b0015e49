/*
 * Builds step 1 of the weekly planning: a scrolling column with a heading for the planned week, a
 * hint line, and one DayPreview for each of the seven days from the given Monday. Each DayPreview
 * watches two providers in the shared container: the day's appointments and the day's tasks. It
 * keeps the latest result of each in its own fields and redraws the whole day whenever either one
 * emits. calendarStep is the file's only entry point and hands the step back parented to the
 * caller's widget.
 */
#include "features/weekly/planning/calendar_step.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/providers/weekly_providers.h"
#include "common/theme/theme.h"
#include "common/week_utils.h"
#include "common/widgets/ink_text.h"
#include "features/weekly/planning/step_parts.h"

namespace weekly_planning {

namespace {

// A day of the planned week: its appointments and how many tasks it holds.
class DayPreview : public QWidget {
 public:
  // The first render happens before either watch exists, so a preview shows the empty marker until
  // a provider emits. Each callback replaces only its own field and then redraws everything.
  DayPreview(kit::ProviderContainer& container, QDate day, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dayPreview"));
    static const QString names[7] = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                     QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                     QStringLiteral("周日")};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. For example, a
    // Wednesday on 12 March is titled 周三 3/12.
    auto* title = ink_text::label(
        names[day.dayOfWeek() - 1] + QStringLiteral(" %1/%2").arg(day.month()).arg(day.day()), 14, theme::kInk, this, 700);
    title->setObjectName(QStringLiteral("dayPreviewTitle"));
    column->addWidget(title);
    // The appointment lines sit in their own sub-layout, so render can clear and refill them
    // without touching the title, the task count or the empty marker below.
    lines_ = new QVBoxLayout;
    lines_->setSpacing(2);
    column->addLayout(lines_);
    tasks_ = faded(QString(), this);
    tasks_->setObjectName(QStringLiteral("dayPreviewTasks"));
    column->addWidget(tasks_);
    empty_ = faded(QStringLiteral("空白"), this);
    empty_->setObjectName(QStringLiteral("dayPreviewEmpty"));
    column->addWidget(empty_);
    column->addSpacing(6);
    column->addWidget(theme::makeDivider(Qt::Horizontal, this));
    render();
    appointmentsWatch_ = container.watch(weekly_providers::dayAppointmentsProvider(day), this,
                                         [this](const kit::AsyncValue<QList<Appointment>>& value) {
                                           // A loading or failed read counts as a day without
                                           // appointments, because valueOr({}) yields an empty
                                           // list.
                                           appointments_ = value.valueOr({});
                                           render();
                                         });
    tasksWatch_ = container.watch(weekly_providers::dayTasksProvider(day), this,
                                  [this](const kit::AsyncValue<QList<Task>>& value) {
                                    // The count starts from zero on every emission. Cancelled
                                    // tasks are not counted, so a day holding only cancelled tasks
                                    // shows as empty.
                                    taskCount_ = 0;
                                    for (const Task& t : value.valueOr({}))
                                      if (t.status != TaskStatus::Cancelled) ++taskCount_;
                                    render();
                                  });
  }

 private:
  void render() {
    // takeAt(0) is repeated until it returns null, which empties the sub-layout. The widget and
    // the layout item are both deleted; otherwise the old labels would stay as children of the
    // preview and still show.
    while (QLayoutItem* item = lines_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const Appointment& a : appointments_) {
      // Each line is the start and end minute labels joined by an en dash, then two spaces and the
      // title.
      auto* line = ink_text::label(week_utils::minuteLabel(static_cast<int>(a.startMinute)) + QStringLiteral("–") +
                                       week_utils::minuteLabel(static_cast<int>(a.endMinute)) + QStringLiteral("  ") +
                                       a.title,
                                   13.5, theme::kInk, this);
      line->setObjectName(QStringLiteral("dayPreviewAppointment"));
      lines_->addWidget(line);
    }
    tasks_->setText(QStringLiteral("已排任务 %1 件").arg(taskCount_));
    // The task line and the empty marker never show together: tasks_ needs at least one counted
    // task, and empty_ needs none and no appointments either.
    tasks_->setVisible(taskCount_ > 0);
    empty_->setVisible(appointments_.isEmpty() && taskCount_ == 0);
  }

  QVBoxLayout* lines_ = nullptr;
  QLabel* tasks_ = nullptr;
  QLabel* empty_ = nullptr;
  QList<Appointment> appointments_;
  int taskCount_ = 0;
  kit::Watch appointmentsWatch_;
  kit::Watch tasksWatch_;
};

// Step 1: what already fills the planned week.
class StepCalendar : public QWidget {
 public:
  StepCalendar(const PageContext& ctx, QDate monday, bool forNextWeek, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyPlanningCalendar"));
    // The same week word is used in both the heading and the hint, so the text differs between
    // this week and next week.
    const QString p = plannedWord(forNextWeek);
    QVBoxLayout* column = scrolledColumn(this);
    // The widgets are parented to the widget that carries the column layout, which sits inside the
    // scrolled area.
    QWidget* body = column->parentWidget();
    column->addWidget(heading(p + QStringLiteral("的约会与已排任务（") + week_utils::weekRangeLabel(monday) +
                                  QStringLiteral("）"),
                              body));
    column->addWidget(faded(QStringLiteral("先看看") + p + QStringLiteral("已经被占掉的时间，再写计划。"), body));
    column->addSpacing(6);
    // Offsets 0 to 6 from the Monday give Monday through Sunday of the planned week.
    for (int i = 0; i < 7; ++i) column->addWidget(new DayPreview(ctx.container, week_utils::addDays(monday, i), body));
    column->addStretch(1);
  }
};


}  // namespace

// Ownership passes through Qt parenting to `parent`.
QWidget* calendarStep(const PageContext& ctx, QDate monday, bool forNextWeek, QWidget* parent) {
  return new StepCalendar(ctx, monday, forNextWeek, parent);
}

}  // namespace weekly_planning
