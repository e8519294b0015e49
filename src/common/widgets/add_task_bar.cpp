/*
 * Builds the bar's widgets and keeps four pieces of state that every new task reads: the day, the
 * priority, the linked goal and the rock flag. The priority chips, the goal picker and the rock
 * toggle change that state through setPriority, setGoal and setRock, which also refresh the
 * widgets. Enter and the send button call submit, which trims the text, clears the field and the
 * rock flag, then calls add. add snapshots the state, writes the task through the task repository
 * and reports the result with taskAdded or addFailed.
 */
#include "common/widgets/add_task_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/goal_picker_sheet.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/task_markers.h"
#include "data/repos/task_repo.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"
#include "kit/widgets/elided_label.h"

namespace {

// Tab-only focus means a mouse click on one of these buttons leaves the keyboard focus in the text
// field, so typing can go on. The 20 px icon sits in a 34 px square.
QToolButton* iconButton(const QString& name, const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);  // an icon alone names nothing
  button->setFocusPolicy(Qt::TabFocus);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize(QSize(20, 20));
  button->setFixedSize(34, 34);
  return button;
}

}  // namespace

AddTaskBar::AddTaskBar(QDate date, TaskPriority defaultPriority, kit::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), date_(date), priority_(defaultPriority), container_(container) {
  setObjectName(QStringLiteral("addTaskBar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 10);
  column->setSpacing(6);

  // The linked goal, shown only while one is linked.
  goalLine_ = new QWidget(this);
  goalLine_->setObjectName(QStringLiteral("addTaskGoalLine"));
  {
    auto* line = new QHBoxLayout(goalLine_);
    line->setContentsMargins(4, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new GoalFlag(14, QString(), goalLine_));
    goalText_ = new kit::ElidedLabel(goalLine_);
    goalText_->setObjectName(QStringLiteral("addTaskGoalText"));
    goalText_->setMaxLines(1);
    ink_text::style(goalText_, 12, theme::kFadedInk);
    line->addWidget(goalText_, 1);
    auto* clear = new QToolButton(goalLine_);
    clear->setObjectName(QStringLiteral("addTaskGoalClear"));
    clear->setFocusPolicy(Qt::TabFocus);
    clear->setToolTip(QStringLiteral("取消挂靠"));
    clear->setAccessibleName(QStringLiteral("取消挂靠"));
    clear->setAutoRaise(true);
    clear->setIcon(ink_icons::icon(ink_icons::Kind::Close, theme::kFadedInk, 14));
    clear->setIconSize(QSize(14, 14));
    // Clearing the goal hides this line again and dims the flag button, so the next task is added
    // without a goal.
    connect(clear, &QToolButton::clicked, this, [this] { setGoal(std::nullopt); });
    line->addWidget(clear);
  }
  goalLine_->hide();
  column->addWidget(goalLine_);

  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  // One checkable chip per priority code, in the order codes::all gives. Each chip is later
  // matched to its priority by its label text alone.
  for (const TaskPriority p : codes::all<TaskPriority>()) {
    auto* chip = new QPushButton(codes::text(p), this);
    chip->setObjectName(QStringLiteral("addTaskPriority") + codes::text(p));
    chip->setFixedSize(28, 28);
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setToolTip(QStringLiteral("优先级 ") + codes::text(p));
    chip->setAccessibleName(QStringLiteral("优先级 ") + codes::text(p));
    theme::setRole(chip, "chip");
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(ink_text::font(13, 700));
    // Checkable, so assistive technology hears which one is chosen. A click,
    // Space and the accessible Toggle all arrive as a change of the checked
    // state; the chosen chip cannot be unchosen.
    chip->setCheckable(true);
    // toggled fires on unchecking too. A click on the chosen chip unchecks it, then setPriority(p)
    // checks it again under a signal blocker, which is why a choice can never be cleared.
    connect(chip, &QPushButton::toggled, this, [this, p](bool) { setPriority(p); });
    chips_.append(chip);
    row->addWidget(chip);
  }

  input_ = new QLineEdit(this);
  input_->setObjectName(QStringLiteral("addTaskInput"));
  input_->setPlaceholderText(QStringLiteral("快速添加任务…"));
  input_->setAccessibleName(QStringLiteral("快速添加任务"));  // a placeholder names nothing to assistive technology
  connect(input_, &QLineEdit::returnPressed, this, &AddTaskBar::submit);
  row->addWidget(input_, 1);

  goalButton_ = iconButton(QStringLiteral("addTaskGoalButton"), QStringLiteral("挂靠目标"), this);
  connect(goalButton_, &QToolButton::clicked, this, &AddTaskBar::pickGoal);
  row->addWidget(goalButton_);

  rockToggle_ = iconButton(QStringLiteral("addTaskRockToggle"), QStringLiteral("标为本周大石头"), this);
  // The seal is a child of the toggle, and (34 - 20) / 2 = 7 centres the 20 px seal inside the 34
  // px button.
  rockSeal_ = new RockSeal(20, false, true, rockToggle_);
  rockSeal_->move(7, 7);
  connect(rockToggle_, &QToolButton::clicked, this, [this] { setRock(!rock_); });
  row->addWidget(rockToggle_);

  auto* send = iconButton(QStringLiteral("addTaskSend"), QStringLiteral("添加任务"), this);
  send->setIcon(ink_icons::icon(ink_icons::Kind::Send, theme::kSealRed, 20));
  connect(send, &QToolButton::clicked, this, &AddTaskBar::submit);
  row->addWidget(send);
  column->addLayout(row);

  // The first setPriority gives every chip its "selected" property, so the style sheet has a value
  // to match from the start.
  setPriority(priority_);
  setGoal(std::nullopt);
  setRock(false);
}

void AddTaskBar::setPriority(TaskPriority priority) {
  priority_ = priority;
  for (QPushButton* chip : chips_) {
    // The chosen chip is found by comparing labels, so two priorities with the same text would
    // both show as chosen.
    const bool chosen = chip->text() == codes::text(priority_);
    {
      const QSignalBlocker quiet(chip);  // showing the choice is not choosing
      chip->setChecked(chosen);
    }
    // A chip whose property already holds the same value skips the costly re-polish. isValid()
    // makes the first call set the property on every chip.
    if (chip->property("selected").toBool() == chosen && chip->property("selected").isValid()) continue;
    chip->setProperty("selected", chosen);
    theme::setRole(chip, "chip");  // re-polished, so the style sheet sees the change
  }
}

void AddTaskBar::setGoal(std::optional<Goal> goal) {
  goal_ = std::move(goal);
  goalLine_->setVisible(goal_.has_value());
  goalText_->setText(goal_ ? QStringLiteral("目标：") + goal_->title : QString());
  goalButton_->setIcon(ink_icons::icon(ink_icons::Kind::Flag, goal_ ? theme::kSealRed : theme::kFadedInk, 20));
}

void AddTaskBar::setRock(bool on) {
  rock_ = on;
  rockSeal_->setActive(on);
  rockSeal_->setMuted(!on);
  rockToggle_->setProperty("active", on);
}

void AddTaskBar::pickGoal() {
  // The current goal's id is passed so the picker can show it as chosen; with no goal, nothing is
  // preselected.
  auto picked = goal_picker_sheet::showGoalPickerSheet(this, container_, goal_ ? std::optional<qint64>(goal_->id) : std::nullopt);
  kit::onSettled(picked, this, [this](kit::Result<std::optional<GoalPick>> answer) {
    if (!answer || !answer.value()) return;  // dismissed: nothing changes
    setGoal(answer.value()->goal);
  });
}

void AddTaskBar::submit() {
  const QString title = input_->text().trimmed();
  if (title.isEmpty()) return;
  // The flag is read before setRock(false) resets it. Otherwise a rock task would be written as an
  // ordinary one.
  const bool rock = rock_;
  input_->clear();
  setRock(false);
  add(title, rock);
}

void AddTaskBar::add(const QString& title, bool rock) {
  // Snapshot of the day, priority and goal at submit time. Changing the bar while the write is
  // running does not alter this task.
  const QDate day = date_;
  const TaskPriority priority = priority_;
  const std::optional<qint64> goalId = goal_ ? std::optional<qint64>(goal_->id) : std::nullopt;
  // failed may run after the answer arrives, so the bar can be gone by then. The QPointer turns
  // those late calls into no-ops.
  QPointer<AddTaskBar> self(this);
  auto failed = [self, title](const kit::Error& error) {
    if (!self) return;
    // The text was cleared for the next task; a task that was not added
    // gives it back, unless something new was typed meanwhile.
    if (self->input_->text().isEmpty()) self->input_->setText(title);
    emit self->addFailed(error.message);
  };
  AddTaskOptions args;
  args.priority = priority;
  args.goalId = goalId;
  // The rock week is stored as the day key of the week's start day. Every day of one week
  // therefore shares the same key.
  if (rock) args.rockWeek = OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(day));
  // The day's tasks are read and the new one placed after its group in one
  // job: once Enter is pressed the task is written even if the page or the
  // whole program goes before the answer comes back.
  QFuture<qint64> added;
  // Reading the provider or starting the write can throw before any future exists. Such an error
  // goes through the same path as a failed future, and the title is given back.
  try {
    added = container_.read(taskRepoProvider).addTaskLastInGroup(title, day, args);
  } catch (...) {
    failed(kit::errorFrom(std::current_exception()));
    return;
  }
  // With the bar as the context object, the handler is dropped if the bar is destroyed first. The
  // write itself is not stopped.
  kit::onSettled(added, this, [=](kit::Result<qint64> id) {
    if (!id) return failed(id.error());
    emit self->taskAdded(id.value());
  });
}

// Raised-paper fill with a 1 px rule line along the top edge, which separates the bar from the
// list above it.
void AddTaskBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::kRaisedPaper);
  p.setPen(QPen(theme::kRuleLine, 1));
  p.drawLine(0, 0, width(), 0);
}
