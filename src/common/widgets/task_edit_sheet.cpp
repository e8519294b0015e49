/*
 * Builds the content of the sheet that edits one task: a title field, priority segments, a goal
 * row and a rock toggle. Each choice is held in a member until save writes them all in one
 * updateTaskDetails call. showTaskEditSheet passes construction to ink_sheet::showWithActiveGoals,
 * which supplies the provider scope, the active goals and a SheetAnswer. The sheet answers true
 * only after a write succeeds. A failed write keeps the sheet open and is reported on a message
 * host created lazily over the sheet, while saving_ ignores any second save made while a write is
 * pending.
 */
#include "common/widgets/task_edit_sheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/sheet_answer.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_markers.h"
#include "common/widgets/write_failure.h"
#include "data/repos/goal_repo.h"
#include "data/repos/task_repo.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"
#include "kit/widgets/toggle_switch.h"

namespace task_edit_sheet {

namespace {

// The class is private to this file; only showTaskEditSheet creates it.
class TaskEditSheet : public QWidget {
 public:
  TaskEditSheet(kit::ProviderContainer& container, Task task, const QList<Goal>& activeGoals,
                kit::SheetAnswer<bool> done)
      : container_(container), task_(std::move(task)), done_(std::move(done)) {
    setObjectName(QStringLiteral("taskEditSheet"));
    // The priority starts from the task's stored priority, or the default when none is stored.
    priority_ = task_.priority.orDefault();
    // When the task's goal is not among the active goals, goal_ stays empty, and save then writes
    // a null goal id.
    for (const Goal& g : activeGoals) {
      if (task_.goalId && g.id == *task_.goalId) goal_ = g;  // an archived or deleted goal is not offered
    }
    // The rock toggle starts on exactly when the task already carries a rock week.
    rock_ = task_.rockWeek.has_value();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);
    column->addWidget(ink_sheet::title(QStringLiteral("编辑任务"), 17, this));

    title_ = new QLineEdit(task_.title, this);
    title_->setObjectName(QStringLiteral("taskEditTitleInput"));
    title_->setPlaceholderText(QStringLiteral("要做的事"));
    title_->setAccessibleName(QStringLiteral("任务标题"));  // a placeholder names nothing to assistive technology
    // Pressing Return in the title runs the same save as the button.
    connect(title_, &QLineEdit::returnPressed, this, [this] { save(); });
    column->addWidget(title_);

    // The callback only updates priority_; nothing reaches the store before save.
    column->addLayout(ink_sheet::prioritySegments(this, QStringLiteral("taskEditPriority"), priority_,
                                                  [this](TaskPriority p) { priority_ = p; }));

    // The goal row.
    auto* goalRow = ink_sheet::goalRow(this, QStringLiteral("taskEdit"), goalIcon_, goalText_);
    connect(goalRow, &TapArea::tapped, this, [this] { pickGoal(); });
    column->addWidget(goalRow);

    rockRow_ = ink_sheet::rockRow(this, QStringLiteral("taskEdit"), rock_, [this](bool on) { setRock(on); });
    // The hint sits under the rock label, and refreshRock decides whether it is visible.
    rockHint_ = ink_text::label(QStringLiteral("石头须有日期：保存后任务将排到今天"), 12, theme::kFadedInk, rockRow_.row);
    rockHint_->setObjectName(QStringLiteral("taskEditRockHint"));
    rockHint_->setContentsMargins(28, 0, 0, 0);  // under the label, past the seal
    rockRow_.texts->addWidget(rockHint_);
    column->addWidget(rockRow_.row);

    auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("taskEditSave"));
    saveButton->setFocusPolicy(Qt::TabFocus);
    saveButton->setMinimumHeight(40);
    theme::setRole(saveButton, "filled");
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton);
    saveButton_ = saveButton;

    // Both refreshes run after every widget is built, so the goal row and the rock hint start out
    // showing the initial choices.
    refreshGoal();
    refreshRock();
    // Focus is deferred until control returns to the event loop; the QPointer skips the call if
    // the field has been destroyed by then.
    QTimer::singleShot(0, title_, [field = QPointer<QLineEdit>(title_)] {
      if (field) field->setFocus(Qt::OtherFocusReason);
    });
  }

 private:
  void refreshGoal() {
    ink_sheet::showGoal(goalIcon_, goalText_, goal_, devicePixelRatioF());
  }

  void setRock(bool on) {
    // An unchanged value returns without refreshing.
    if (rock_ == on) return;
    rock_ = on;
    refreshRock();
  }

  void refreshRock() {
    ink_sheet::showRock(rockRow_, rock_);
    // The hint shows only for a rock on an undated task, because save gives such a task today's
    // date.
    rockHint_->setVisible(rock_ && !task_.date);
  }

  void pickGoal() {
    ink_sheet::pickGoal(this, container_, goal_, [this](std::optional<Goal> goal) {
      goal_ = std::move(goal);
      refreshGoal();
    });
  }

  kit::SnackBarHost& messages() {
    // The host is built on first use from the sheet that done_ refers to, and the same host is
    // reused afterwards.
    if (!messages_) messages_ = ink_sheet::messageHost(done_.sheet(), this, saveButton_);
    return *messages_;
  }

  void save() {
    // A second Return or click while a write is pending does nothing.
    if (saving_) return;
    const QString title = title_->text().trimmed();
    // Because the text is trimmed first, a title of only spaces counts as empty; nothing is
    // written and saving_ stays false.
    if (title.isEmpty()) {
      messages().hideCurrent();
      messages().show(QStringLiteral("任务标题不能为空"));
      return;
    }
    // The goal is always written, so "none" clears a stale link. A rock
    // needs a day: an undated task gets today, a dated one keeps its day and
    // takes that day's week.
    const auto goalId = goal_ ? kit::present(goal_->id) : kit::Value<qint64>::null();
    // date stays a default Value unless an undated task becomes a rock, whereas goalId and
    // rockWeek are always set, either to present or to null.
    kit::Value<QDate> date;
    kit::Value<QString> rockWeek = kit::Value<QString>::null();
    if (rock_) {
      // For example, an undated task saved as a rock gets today's date and the week key of today's
      // week start; a dated task keeps its date and gets the week key of that date.
      const QDate rockDay = task_.date ? *task_.date : kit::Clock::current().now().date();
      if (!task_.date) date = kit::present(rockDay);
      rockWeek = kit::present(OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(rockDay)));
    }
    auto written = kit::attempt([&] {
      return container_.read(taskRepoProvider).updateTaskDetails(task_.id, title, priority_, date, goalId, rockWeek);
    });
    // saving_ is cleared in the handler whatever the result.
    saving_ = true;
    kit::onSettled(written, this, [this](kit::Result<void> result) {
      saving_ = false;
      if (!result) {
        // The sheet stays open with its choices; the reason is said.
        write_failure::report(messages(), write_failure::kSave, result.error());
        return;
      }
      // The only true answer comes after a successful write; closing the sheet any other way
      // writes nothing.
      done_.answer(true);
    });
  }

  kit::ProviderContainer& container_;
  Task task_;
  kit::SheetAnswer<bool> done_;
  TaskPriority priority_;
  std::optional<Goal> goal_;
  bool rock_ = false;
  bool saving_ = false;

  QLineEdit* title_ = nullptr;
  QLabel* goalIcon_ = nullptr;
  kit::ElidedLabel* goalText_ = nullptr;
  ink_sheet::RockRow rockRow_;
  QLabel* rockHint_ = nullptr;
  QWidget* saveButton_ = nullptr;
  kit::SnackBarHost* messages_ = nullptr;
};

}  // namespace

// The lambda captures the task by value, so it stays valid until the active goals have loaded. The
// sheet is built on the scope the helper passes in, not on `container` directly.
QFuture<void> showTaskEditSheet(QWidget* context, kit::ProviderContainer& container, const Task& task) {
  return ink_sheet::showWithActiveGoals(
      context, container, [task](kit::ProviderContainer& scope, const QList<Goal>& activeGoals, kit::SheetAnswer<bool> done) {
        return new TaskEditSheet(scope, task, activeGoals, done);
      });
}

}  // namespace task_edit_sheet
