/*
 * Shows the tasks from masterTasksProvider as a tickable list, with a faded line in its place when
 * none are listed. The ticks belong to the flow: showSelection hands them in, and each toggle of
 * the list is re-emitted as toggled. After every answer of the query, the ticked ids that are no
 * longer listed are reported through unlisted.
 */
#include "features/daily/planning/master_step.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/providers/daily_providers.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "features/daily/planning_master_list.h"

namespace planning_flow {

StepMaster::StepMaster(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  setObjectName(QStringLiteral("planningStepMaster"));
  // The list scrolls by itself, so the page does not.
  QVBoxLayout* column = headed(this, QStringLiteral("从待安排任务取任务"), {QStringLiteral("勾选的任务将移入今天的任务清单")});
  column->setContentsMargins(20, 16, 20, 0);
  empty_ = ink_text::label(QStringLiteral("待安排任务是空的"), 13, theme::kFadedInk, this);
  empty_->setObjectName(QStringLiteral("planningMasterEmpty"));
  column->addWidget(empty_);
  list_ = new MasterTaskList(this);
  column->addWidget(list_, 1);
  column->addStretch();
  // Both stay hidden until the query first answers, so neither the empty line nor an empty list
  // shows while it loads.
  empty_->hide();
  list_->hide();
  connect(list_, &MasterTaskList::toggled, this, &StepMaster::toggled);
  watch_ = ctx_.container.watch(daily_providers::masterTasksProvider, this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (waitingForFirst(tasks)) return;
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    const QList<Task> list = tasks.valueOr({});
    list_->setTasks(list);
    empty_->setVisible(list.isEmpty());
    list_->setVisible(!list.isEmpty());
    QList<qint64> gone;
    const QList<qint64> listed = listedIds();
    // Example: ticked [3, 7], now listed [7, 9], emits unlisted([3]); ticked_ itself only changes
    // through showSelection.
    for (const qint64 id : ticked_) {
      if (!listed.contains(id)) gone.append(id);
    }
    if (!gone.isEmpty()) emit unlisted(gone);
  });
}

// Only recorded: the list does not depend on the day, so nothing is watched again.
void StepMaster::setToday(QDate today) { today_ = today; }

void StepMaster::showSelection(const QList<qint64>& ids) {
  ticked_ = ids;
  list_->setTicked(ids);
}

QList<qint64> StepMaster::listedIds() const {
  QList<qint64> out;
  for (const Task& t : list_->taskModel()->tasks()) out.append(t.id);
  return out;
}

}  // namespace planning_flow
