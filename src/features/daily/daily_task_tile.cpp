#include "features/daily/daily_task_tile.h"

#include <QHBoxLayout>
#include <initializer_list>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/status_mark.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_actions.h"
#include "common/widgets/task_edit_sheet.h"
#include "common/widgets/task_markers.h"
#include "features/calendar/widgets/ink_date_picker.h"
#include "common/widgets/task_title.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/widgets/done_pulse.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/pressable.h"
#include "kit/widgets/style_sheet_exempt.h"

namespace {

// The row's texts take their font and colour straight, not through a style
// sheet of their own: each widget with one gets a style object and rule
// caches of its own, and a day's rows paid for them many times over. No rule
// of the application's sheet reaches these widgets, so their palettes stand.
void inkText(QWidget* widget, int px, const QColor& color, int weight = 400) {
  const QFont font = ink_text::font(px, weight);
  if (widget->font() != font) widget->setFont(font);
  if (widget->palette().color(QPalette::WindowText) == color) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

}  // namespace

DailyTaskTile::DailyTaskTile(const Task& task, const QString& rankLabel, const PageContext& ctx, QWidget* parent)
    : TaskRowWidget(parent), task_(task), rank_(rankLabel), ctx_(ctx) {
  setObjectName(QStringLiteral("dailyTaskTile"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 16, 6);
  row->setSpacing(6);

  mark_ = new StatusMark(
      task_.status.orDefault(), [this](TaskStatus s) { onStatusChanged(s); }, [this] { onForwardRequested(); },
      [this] { onDelete(); }, 28, this);
  row->addWidget(mark_, 0, Qt::AlignTop);
  pulse_ = new kit::DonePulse(this);
  connect(pulse_, &kit::DonePulse::scaleChanged, mark_, &StatusMark::setScale);

  auto* tap = body_ = new TapArea(this);
  tap->setObjectName(QStringLiteral("dailyTaskTileBody"));
  auto* body = new QHBoxLayout(tap);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(6);
  rankText_ = new kit::ElidedLabel(tap);
  rankText_->setObjectName(QStringLiteral("dailyTaskRank"));
  rankText_->setFixedWidth(26);
  body->addWidget(rankText_, 0, Qt::AlignVCenter);
  title_ = new TaskTitle(tap);
  title_->setObjectName(QStringLiteral("dailyTaskTitle"));
  title_->setMaxLines(2);
  body->addWidget(title_, 0, Qt::AlignVCenter);
  // The rock seal follows the title, as in an appointment row; the goal
  // flag keeps to the end.
  rock_ = new RockSeal(14, false, false, tap);
  body->addWidget(rock_, 0, Qt::AlignVCenter);
  body->addStretch(1);
  goal_ = new GoalFlag(14, QString(), tap);
  body->addWidget(goal_, 0, Qt::AlignVCenter);
  connect(tap, &TapArea::tapped, this, &DailyTaskTile::openEditSheet);
  row->addWidget(tap, 1);
  // A day shows hundreds of these rows, and nothing in them is drawn by the
  // style sheet (see inkText): polishing them would only cost its caches.
  for (QWidget* part : std::initializer_list<QWidget*>{this, mark_, tap, rankText_, title_, rock_, goal_})
    kit::exemptFromStyleSheet(part);
  refresh();
}

void DailyTaskTile::setTask(const Task& task, const QString& rankLabel) {
  if (task == task_ && rankLabel == rank_) return;  // a re-emit that did not touch this row
  // The list hands a row another task when the day changes; that task is
  // new to the row, so a done one does not pulse and a running pulse ends.
  const bool sameTask = task.id == task_.id;
  const bool becameDone = sameTask && task_.status != TaskStatus::Done && task.status == TaskStatus::Done;
  if (!sameTask) pulse_->stop();
  task_ = task;
  rank_ = rankLabel;
  refresh();
  if (becameDone) pulse_->trigger();
}

void DailyTaskTile::refresh() {
  const auto& status = task_.status;
  const bool open = status == TaskStatus::Open;
  mark_->setStatus(status.orDefault());
  if (rankText_->text() != rank_) rankText_->setText(rank_);
  const QColor rankColor = status == TaskStatus::Done ? theme::kOchre : open ? theme::kSealRed : theme::kFadedInk;
  inkText(rankText_, 12, rankColor, 700);
  if (title_->text() != task_.title) title_->setText(task_.title);
  styleTitle();
  rock_->setVisible(task_.rockWeek.has_value());
  goal_->setVisible(task_.goalId.has_value());
  StatusMark::sayOnRow(this, body_, kit::visibleText(body_), status.orDefault());
}

void DailyTaskTile::styleTitle() {
  const bool open = task_.status == TaskStatus::Open;
  inkText(title_, 15, open ? theme::kInk : theme::kFadedInk);
  static_cast<TaskTitle*>(title_)->setStruck(task_.status == TaskStatus::Cancelled);
}

bool DailyTaskTile::titleStruck() const { return static_cast<TaskTitle*>(title_)->isStruck(); }

void DailyTaskTile::onStatusChanged(TaskStatus status) {
  task_actions::setStatus({ctx_.container, ctx_.snackBars}, task_.id, status);
}

void DailyTaskTile::onForwardRequested() {
  // The next calendar day after the task's day (today for an undated task).
  const QDate from = task_.date.value_or(kit::Clock::current().now().date());
  ink_date_picker::Options options;
  options.initialDate = from.addDays(1);
  options.showPoolOption = true;
  auto picked = ink_date_picker::showInkDatePicker(this, QStringLiteral("顺延到哪一天"), options);
  kit::onSettled(picked, this, [this, asked = task_](kit::Result<std::optional<InkDatePick>> answer) {
    if (!answer || !answer.value()) return;  // dismissed
    // The task as the row shows it now, changed while the picker was up;
    // unless the row was handed another task meanwhile.
    const Task& task = task_.id == asked.id ? task_ : asked;
    task_actions::forwardOrReturn({ctx_.container, ctx_.snackBars}, task, answer.value()->date);
  });
}

void DailyTaskTile::onDelete() { task_actions::remove({ctx_.container, ctx_.snackBars}, task_.id); }

void DailyTaskTile::openEditSheet() {
  task_edit_sheet::showTaskEditSheet(this, ctx_.container, task_);
}
