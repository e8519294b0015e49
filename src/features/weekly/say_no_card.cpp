/*
 * Asks about old goal-less tasks. staleTasks filters the master list, and render fills one reused
 * row per stale task, hiding the card when none are left. Each row's buttons hand the task at
 * their position to linkGoal or dismiss. Only the master-task watch calls render, so a write shows
 * up only once that list emits again.
 */
#include "features/weekly/say_no_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/goal_picker_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/task_actions.h"
#include "common/widgets/write_failure.h"
#include "data/repos/task_repo.h"
#include "common/providers/weekly_providers.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"

namespace say_no {

QList<Task> staleTasks(const QList<Task>& masterTasks, const QDateTime& now) {
  // Integer division by a day's milliseconds truncates. So 13 days 23 hours gives 13, which does
  // not exceed kOldAfterDays (13), while 14 days gives 14 and qualifies.
  constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
  QList<Task> out;
  for (const Task& t : masterTasks) {
    // A task with a goal is never asked about, and a task without a valid creation time is skipped
    // because its age cannot be computed.
    if (t.goalId || !t.createdAt.isValid()) continue;
    // Whole 24-hour days, counted down: the age a person means by "two weeks".
    if (t.createdAt.msecsTo(now) / kDayMs > kOldAfterDays) out.append(t);
  }
  return out;
}

}  // namespace say_no

namespace {

// Qt::TabFocus lets keyboard users tab to the button without a click moving focus to it.
QPushButton* compactButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(ink_text::font(13));
  return button;
}

}  // namespace

SayNoCard::SayNoCard(kit::ProviderContainer& container, kit::SnackBarHost& snackBars, QWidget* parent)
    : QWidget(parent), container_(container), snackBars_(snackBars) {
  setObjectName(QStringLiteral("sayNoCard"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(theme::kCardMargins);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("sayNoFrame"));
  theme::setRole(card_, "card");
  auto* col = new QVBoxLayout(card_);
  col->setContentsMargins(16, 16, 16, 12);
  col->setSpacing(6);
  auto* title = new QLabel(QStringLiteral("这些事还做吗？"), card_);
  title->setTextFormat(Qt::PlainText);
  theme::serifTitleStyle(17).apply(title);
  col->addWidget(title);
  auto* lead = ink_text::label(QStringLiteral("躺了两周、也不服务任何目标——要么给它一个目标，要么放它走。"), 13,
                               theme::kFadedInk, card_);
  lead->setWordWrap(true);
  col->addWidget(lead);
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(0);
  col->addLayout(rowsLayout_);
  outer->addWidget(card_);
  setVisible(false);

  // Any emission without a value yields an empty list through valueOr, which hides the card until
  // tasks arrive.
  watch_ = container_.watch(weekly_providers::masterTasksProvider, this,
                            [this](const kit::AsyncValue<QList<Task>>& tasks) { render(tasks.valueOr({})); });
}

// Appends one row per missing position up to index, so index 3 on two existing rows builds rows 2
// and 3. Rows are never removed.
SayNoCard::Row& SayNoCard::rowAt(int index) {
  while (rows_.size() <= index) {
    const int at = int(rows_.size());
    Row row;
    row.widget = new QWidget(card_);
    row.widget->setObjectName(QStringLiteral("sayNoRow"));
    auto* l = new QHBoxLayout(row.widget);
    l->setContentsMargins(0, 2, 0, 2);
    l->setSpacing(4);
    row.title = new kit::ElidedLabel(row.widget);
    row.title->setObjectName(QStringLiteral("sayNoTitle"));
    row.title->setMaxLines(1);
    // An Ignored horizontal policy lets the title shrink to whatever the two buttons leave, and
    // the label elides it to one line instead of widening the card.
    row.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ink_text::style(row.title, 14, theme::kInk);
    l->addWidget(row.title, 1, Qt::AlignVCenter);
    row.link = compactButton(QStringLiteral("挂目标"), QStringLiteral("sayNoLink"), row.widget);
    theme::setRole(row.link, "sealText");
    l->addWidget(row.link);
    row.dismiss = compactButton(QStringLiteral("放弃"), QStringLiteral("sayNoDismiss"), row.widget);
    theme::setRole(row.dismiss, "text");
    ink_text::style(row.dismiss, 13, theme::kFadedInk);
    l->addWidget(row.dismiss);
    // A row is reused by position, so its buttons act on whatever task sits there.
    connect(row.link, &QPushButton::clicked, this, [this, at] {
      // shown_ may be shorter than rows_ after a later render, so the position is checked before
      // it is used.
      if (at < shown_.size()) linkGoal(shown_.at(at));
    });
    connect(row.dismiss, &QPushButton::clicked, this, [this, at] {
      if (at < shown_.size()) dismiss(shown_.at(at));
    });
    rowsLayout_->addWidget(row.widget);
    // Within a row, Tab goes from link to dismiss, and the previous row's dismiss leads into this
    // row's link, so Tab walks the rows from top to bottom.
    QWidget::setTabOrder(row.link, row.dismiss);
    if (!rows_.isEmpty()) QWidget::setTabOrder(rows_.last().dismiss, row.link);
    rows_.append(row);
  }
  return rows_[index];
}

void SayNoCard::render(const QList<Task>& masterTasks) {
  shown_ = say_no::staleTasks(masterTasks, kit::Clock::current().now());
  for (int i = 0; i < shown_.size(); ++i) {
    Row& row = rowAt(i);
    row.title->setText(shown_.at(i).title);
    // The buttons say which task they act on.
    row.link->setAccessibleName(shown_.at(i).title + QStringLiteral(" 挂目标"));
    row.dismiss->setAccessibleName(shown_.at(i).title + QStringLiteral(" 放弃"));
    row.widget->setVisible(true);
  }
  // Rows past the current count stay in the layout but hidden, ready for reuse when more tasks go
  // stale.
  for (qsizetype i = shown_.size(); i < rows_.size(); ++i) rows_[i].widget->setVisible(false);
  setVisible(!shown_.isEmpty());
}

// The callbacks keep only the id and pointers to the container and bar host, not the task
// reference. That reference points into shown_, which a render may replace before the picker
// settles.
void SayNoCard::linkGoal(const Task& task) {
  const qint64 id = task.id;
  kit::ProviderContainer* container = &container_;
  kit::SnackBarHost* bars = &snackBars_;
  auto picked = kit::attempt([&] { return goal_picker_sheet::showGoalPickerSheet(this, container_, task.goalId); });
  kit::onSettled(picked, this, [container, bars, id](kit::Result<std::optional<GoalPick>> answer) {
    if (!answer || !answer.value() || !answer.value()->goal) return;  // dismissed, or "不挂靠"
    TaskUpdate update;
    update.goalId = kit::Value<qint64>(answer.value()->goal->id);
    // The update sets only goalId. A failed write is reported on the bar host, which also owns the
    // callback.
    auto written = kit::attempt([&] { return container->read(taskRepoProvider).updateTask(id, update); });
    // The card drops the task when the live list re-emits with its goal.
    kit::onSettled(written, bars, [bars](kit::Result<int> done) {
      if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
    });
  });
}

void SayNoCard::dismiss(const Task& task) {
  // On the window's bar host: the undo outlives a card that is rebuilt or a
  // page that is left meanwhile.
  task_actions::remove({container_, snackBars_}, task.id, QStringLiteral("已放它走"));
}
