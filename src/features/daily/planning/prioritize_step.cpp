/*
 * Builds the ranking step of the planning flow. PrioritizeTile is one row: rank, title with rock
 * and goal markers, and a checkable letter button for each TaskPriority value; a letter click
 * emits priorityChosen. StepPrioritize puts a quick-add bar above a PriorityGroupedTasks list of
 * these tiles for today's tasks and wires every tile to choose, which writes the priority through
 * the task repository, reports a failed write on the snack bars and emits prioritySettled either
 * way. A tile never keeps a clicked letter itself; it shows the stored priority until the live
 * query re-emits.
 */
#include "features/daily/planning/prioritize_step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/providers/daily_providers.h"
#include "common/theme/theme.h"
#include "common/widgets/add_task_bar.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/status_mark.h"
#include "common/widgets/task_markers.h"
#include "common/widgets/task_title.h"
#include "common/widgets/write_failure.h"
#include "data/repos/task_repo.h"
#include "kit/core/result.h"
#include "kit/widgets/snack_bar_host.h"

namespace planning_flow {

PrioritizeTile::PrioritizeTile(const Task& task, const QString& rankLabel, QWidget* parent)
    : TaskRowWidget(parent), task_(task), rank_(rankLabel) {
  setObjectName(QStringLiteral("planningPrioritizeTile"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(6);
  rankText_ = ink_text::label(QString(), 12, theme::kSealRed, this, 700);
  rankText_->setObjectName(QStringLiteral("planningPrioritizeRank"));
  rankText_->setFixedWidth(26);
  row->addWidget(rankText_, 0, Qt::AlignVCenter);
  title_ = new TaskTitle(this);
  title_->setObjectName(QStringLiteral("planningPrioritizeTitle"));
  title_->setMaxLines(1);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  rock_ = new RockSeal(14, false, false, this);
  row->addWidget(rock_, 0, Qt::AlignVCenter);
  goal_ = new GoalFlag(14, QString(), this);
  row->addWidget(goal_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  auto* letters = new QHBoxLayout;
  letters->setSpacing(0);
  // One button per value, in codes::all order; letters_ keeps that order, and refresh and letter
  // rely on it to pair a button with its priority.
  const auto all = codes::all<TaskPriority>();
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    const TaskPriority p = all[i];
    auto* b = new QPushButton(codes::text(p), this);
    b->setObjectName(QStringLiteral("planningPriority") + codes::text(p));
    b->setCheckable(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    theme::setRole(b, "segment");
    if (i == 0) b->setProperty("segment", QStringLiteral("first"));
    if (i == static_cast<int>(all.size()) - 1) b->setProperty("segment", QStringLiteral("last"));
    b->setFont(ink_text::font(12));
    // A click and the toggle action of assistive technology both arrive
    // here. The letters go on showing the stored priority; a new one comes
    // with the list's next version.
    connect(b, &QPushButton::toggled, this, [this, p](bool on) {
      // refresh calls setChecked, which emits toggled again; without this guard each programmatic
      // check would re-enter refresh and could emit priorityChosen for the stored priority.
      if (refreshing_) return;
      refresh();
      // Example, stored B: clicking A toggles A on, refresh checks B again and unchecks A, then
      // priorityChosen(id, A) goes out; clicking the checked B toggles it off, refresh checks it
      // again, and nothing is emitted.
      if (on && task_.priority != p) emit priorityChosen(task_.id, p);
    });
    letters->addWidget(b);
    letters_.append(b);
  }
  row->addLayout(letters);
  refresh();
}

void PrioritizeTile::setTask(const Task& task, const QString& rankLabel) {
  // No equality check: every call redraws the row and sets all the letters again.
  task_ = task;
  rank_ = rankLabel;
  refresh();
}

QPushButton* PrioritizeTile::letter(TaskPriority priority) const {
  const auto all = codes::all<TaskPriority>();
  const auto at = std::find(all.begin(), all.end(), priority);
  // A priority's index in codes::all is its button's index in letters_; value returns nullptr when
  // letters_ has no entry there.
  return at == all.end() ? nullptr : letters_.value(static_cast<int>(at - all.begin()), nullptr);
}

bool PrioritizeTile::titleStruck() const { return title_->isStruck(); }

void PrioritizeTile::refresh() {
  const bool open = task_.status == TaskStatus::Open;
  if (rankText_->text() != rank_) rankText_->setText(rank_);
  if (title_->text() != task_.title) title_->setText(task_.title);
  ink_text::style(title_, 14, open ? theme::kInk : theme::kFadedInk);
  title_->setStruck(task_.status == TaskStatus::Cancelled);
  rock_->setVisible(task_.rockWeek.has_value());
  goal_->setVisible(task_.goalId.has_value());
  const auto all = codes::all<TaskPriority>();
  refreshing_ = true;
  for (int i = 0; i < letters_.size(); ++i) {
    letters_[i]->setChecked(task_.priority == all[i]);
    // Each letter's name carries the task title, so a screen reader can tell one row's letters
    // from another's.
    letters_[i]->setAccessibleName(task_.title + QStringLiteral(" 的优先级 ") + codes::text(all[i]));
  }
  refreshing_ = false;
  // Struck or faded is not heard: the row says its status after its name.
  setAccessibleName(rank_ + QLatin1Char(' ') + task_.title + QStringLiteral("，") +
                    StatusMark::statusText(task_.status.orDefault()));
}

StepPrioritize::StepPrioritize(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  setObjectName(QStringLiteral("planningStepPrioritize"));
  QWidget* body = scrolledBody();
  QVBoxLayout* column = headed(body, QStringLiteral("为今天的任务排优先级"),
                               {QStringLiteral("A/B/C 排今天的先后：A 必须做 · B 应该做 · C 可以做"),
                                QStringLiteral("重不重要，看它挂不挂目标（小旗）与石印")});
  // Starts with a null date; setToday sets it to the day the list shows.
  addBar_ = new AddTaskBar(QDate(), TaskPriority::B, ctx_.container, body);
  column->addWidget(addBar_);
  column->addSpacing(8);
  empty_ = ink_text::label(QStringLiteral("今天还没有任务，在上面直接添加"), 13, theme::kFadedInk, body);
  empty_->setObjectName(QStringLiteral("planningPrioritizeEmpty"));
  column->addWidget(empty_);
  list_ = new PriorityGroupedTasks(
      {},
      [this](const Task& task, const QString& rank) -> TaskRowWidget* {
        auto* tile = new PrioritizeTile(task, rank);
        // Every tile the list creates through this factory is connected to choose.
        connect(tile, &PrioritizeTile::priorityChosen, this, &StepPrioritize::choose);
        return tile;
      },
      ctx_.container, body);
  column->addWidget(list_);
  column->addStretch();
  // Hidden until the first answer of today's list; setToday's watch then shows exactly one of the
  // two.
  empty_->hide();
  list_->hide();
  kit::SnackBarHost* bars = &ctx_.snackBars;
  connect(addBar_, &AddTaskBar::addFailed, this,
          [bars](const QString& message) { write_failure::report(*bars, write_failure::kSave, message); });
  // Write failures from the add bar and from the list are both reported as save failures on the
  // same snack bars.
  connect(list_, &PriorityGroupedTasks::writeFailed, this,
          [bars](const QString& message) { write_failure::report(*bars, write_failure::kSave, message); });
}

void StepPrioritize::setToday(QDate today) {
  // Same date handed again at a step change: keep the current watch and the add bar's date.
  if (today == today_) return;
  today_ = today;
  addBar_->setDate(today);
  watch_ = ctx_.container.watch(dailyTasksProvider(today), this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (waitingForFirst(tasks)) return;
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    const QList<Task> list = tasks.valueOr({});
    empty_->setVisible(list.isEmpty());
    list_->setVisible(!list.isEmpty());
    list_->setTasks(list);
  });
}

void StepPrioritize::choose(qint64 id, TaskPriority priority) {
  kit::SnackBarHost* bars = &ctx_.snackBars;
  // The priority alone: the task keeps its sort order and so takes its place
  // in the new group by it.
  TaskUpdate change;
  change.priority = priority;
  auto written = kit::attempt([&] { return ctx_.container.read(taskRepoProvider).updateTask(id, change); });
  kit::onSettled(written, this, [this, bars](kit::Result<int> done) {
    if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
    // Emitted whether or not the write succeeded, so prioritySettled follows every call to choose.
    emit prioritySettled();
  });
}

}  // namespace planning_flow
