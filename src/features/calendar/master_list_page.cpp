/*
 * Shows the tasks that have no day yet, and carries out what each row asks for. Two provider
 * watches fill the tasks and active goals, and each new value calls render. Render shows the blank
 * waiting widget, the empty text or the list, and rebuilds the model with ages counted from now.
 * Clicks and menu requests from the view are turned from rows into task ids, then passed to edit
 * or to the popup menu, whose entries call schedule, linkGoal or remove. The floating add button
 * sits over the column and is placed again on resizes and snack bar changes.
 */
#include "features/calendar/master_list_page.h"

#include <QEvent>
#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/goal_picker_sheet.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/task_actions.h"
#include "common/widgets/task_edit_sheet.h"
#include "common/widgets/write_failure.h"
#include "data/repos/task_repo.h"
#include "features/calendar/add_sheets.h"
#include "features/calendar/master_list_model.h"
#include "features/calendar/widgets/ink_date_picker.h"
#include "common/providers/weekly_providers.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

// Together these give the 88 px of bottom room the list keeps free, so the last row can scroll
// clear of the button.
constexpr int kFabSize = 56;
constexpr int kFabMargin = 16;

const QString kEmptyText = QStringLiteral("清单是空的。\n还没定哪天做的事，都先记到这里；\n做每日、每周计划时再从这里取。");

}  // namespace

MasterListPage::MasterListPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("masterListPage"));
  QVBoxLayout* col = page_scaffold::barPage(this, QStringLiteral("待安排任务"), nullptr);
  // The button is a child of the column rather than of the layout, so it floats over the stack.
  // The event filter gives it the column's resizes.
  column_ = col->parentWidget();
  column_->installEventFilter(this);

  // The stack holds the waiting, empty and list faces. Render picks among them by widget, not by
  // index.
  stack_ = new QStackedWidget(column_);
  col->addWidget(stack_, 1);
  waiting_ = new QWidget(stack_);
  stack_->addWidget(waiting_);
  empty_ = ink_text::label(kEmptyText, 14.5, theme::kFadedInk, stack_);
  empty_->setObjectName(QStringLiteral("masterListEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(32, 24, 32, 24);
  stack_->addWidget(empty_);
  list_ = new master_list::View(stack_);
  list_->setAccessibleName(QStringLiteral("待安排任务"));
  list_->setBottomRoom(kFabSize + 2 * kFabMargin);
  stack_->addWidget(list_);
  // entryAt is null for the banner row, so a click on the banner opens nothing.
  connect(list_, &master_list::View::rowOpened, this, [this](int row) {
    if (const master_list::Entry* e = list_->listModel()->entryAt(row)) edit(e->task.id);
  });
  connect(list_, &master_list::View::menuRequested, this, [this](int row, QPoint at) {
    if (const master_list::Entry* e = list_->listModel()->entryAt(row)) showMenu(e->task.id, at);
  });

  fab_ = new QPushButton(ink_icons::icon(ink_icons::Kind::Plus, theme::kPaper, 24), QString(), column_);
  fab_->setObjectName(QStringLiteral("masterAddFab"));
  fab_->setToolTip(QStringLiteral("添加任务"));
  fab_->setAccessibleName(QStringLiteral("添加任务"));
  fab_->setIconSize(QSize(24, 24));
  fab_->setFixedSize(kFabSize, kFabSize);
  fab_->setFocusPolicy(Qt::TabFocus);
  fab_->setCursor(Qt::PointingHandCursor);
  fab_->setProperty("focusMarkRadius", kFabSize / 2);
  theme::setRole(fab_, "fab");
  connect(fab_, &QPushButton::clicked, this, &MasterListPage::showAddSheet);
  // The button rises above a snack bar rather than hiding under it.
  connect(&ctx_.snackBars, &kit::SnackBarHost::occupiedHeightChanged, this, [this] { placeFab(); });

  // A loading state with no earlier value is skipped, so the waiting face stays up. A reload that
  // still carries a value renders that value.
  tasksWatch_ = ctx_.container.watch(weekly_providers::masterTasksProvider, this,
                                     [this](const kit::AsyncValue<QList<Task>>& tasks) {
                                       if (tasks.isLoading() && !tasks.hasValue()) return;
                                       // A failed read counts as an empty list.
                                       tasksArrived_ = true;
                                       tasks_ = tasks.hasError() ? QList<Task>() : tasks.valueOr({});
                                       render();
                                     });
  goalsWatch_ = ctx_.container.watch(weekly_providers::activeGoalsProvider, this,
                                     [this](const kit::AsyncValue<QList<Goal>>& goals) {
                                       if (goals.isLoading() && !goals.hasValue()) return;
                                       // After a failed goals read the list shows no goal flags,
                                       // and the add sheet gets no goals to offer.
                                       goalsArrived_ = !goals.hasError();
                                       goals_ = goals.hasError() ? QList<Goal>() : goals.valueOr({});
                                       render();
                                     });
  // Render once at construction, so the stack and the button's place are set before any value
  // comes.
  render();
}

MasterListPage::~MasterListPage() = default;

bool MasterListPage::showsEmptyText() const { return stack_->currentWidget() == empty_; }

void MasterListPage::render() {
  if (!tasksArrived_) {
    stack_->setCurrentWidget(waiting_);
  } else if (tasks_.isEmpty()) {
    // The hidden list lets go of its rows too: none may name a task that is gone.
    list_->listModel()->setEntries({});
    stack_->setCurrentWidget(empty_);
  } else {
    // When two goals share an id, the later one wins, because insert replaces the earlier entry.
    QHash<qint64, Goal> goals;
    for (const Goal& g : goals_) goals.insert(g.id, g);
    list_->listModel()->setEntries(master_list::arrange(tasks_, goals, kit::Clock::current().now()));
    stack_->setCurrentWidget(list_);
  }
  placeFab();
}

void MasterListPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  render();  // ages count from now
}

bool MasterListPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == column_ && event->type() == QEvent::Resize) placeFab();
  return QWidget::eventFilter(watched, event);
}

void MasterListPage::placeFab() {
  // The button's bottom starts 16 px above the column's bottom. When a snack bar is up, it stays
  // 12 px above the bar's top, mapped into the column. For example, a column 600 tall gives a
  // bottom of 584. If the bar's top maps to 550, the bottom becomes 538 and the 56 px button's top
  // is 482.
  int bottom = column_->height() - kFabMargin;
  if (const int occupied = ctx_.snackBars.occupiedHeight(); occupied > 0 && window()) {
    const int barTop = column_->mapFrom(window(), QPoint(0, window()->height() - occupied)).y();
    bottom = std::min(bottom, barTop - 12);
  }
  fab_->move(column_->width() - fab_->width() - kFabMargin, bottom - fab_->height());
  // The stack is a sibling under the same column, so raise keeps the button painted over it.
  fab_->raise();
}

// A task that has left the list since its row was drawn gives nullopt, so edit and linkGoal then
// do nothing.
std::optional<Task> MasterListPage::listedTask(qint64 id) const {
  for (const Task& t : tasks_)
    if (t.id == id) return t;
  return std::nullopt;
}

void MasterListPage::showMenu(qint64 taskId, QPoint globalPos) {
  auto* menu = new kit::PopupMenu(window());
  menu->setObjectName(QStringLiteral("masterTaskMenu"));
  menu->setBackground(theme::kRaisedPaper);
  menu->addEntry({QStringLiteral("schedule"), QString(), theme::kInk, QStringLiteral("排到某天"), theme::kInk});
  menu->addEntry({QStringLiteral("goal"), QString(), theme::kInk, QStringLiteral("挂靠目标"), theme::kInk});
  menu->addEntry({QStringLiteral("delete"), QString(), theme::kSealRed, QStringLiteral("删除"), theme::kSealRed});
  connect(menu, &kit::PopupMenu::triggered, this, [this, taskId](const QString& action) {
    if (action == QLatin1String("schedule")) schedule(taskId);
    if (action == QLatin1String("goal")) linkGoal(taskId);
    if (action == QLatin1String("delete")) remove(taskId);
  });
  // Its right edge under the row's button.
  menu->adjustSize();
  // globalPos is the button's last pixel. Starting at x minus width plus 1 puts the menu's last
  // column on it. With a corner at x 400 and a width of 180, the menu starts at 221 and ends at
  // 400.
  menu->popup(QPoint(globalPos.x() - menu->width() + 1, globalPos.y()));
}

void MasterListPage::edit(qint64 taskId) {
  if (auto task = listedTask(taskId)) task_edit_sheet::showTaskEditSheet(this, ctx_.container, *task);
}

void MasterListPage::schedule(qint64 taskId) {
  auto picked = ink_date_picker::showInkDatePicker(this, QStringLiteral("排到哪天"));
  // Nothing is written when the picker failed, was dismissed, or answered without a day.
  kit::onSettled(picked, this, [this, taskId](kit::Result<std::optional<InkDatePick>> answer) {
    if (!answer || !answer.value() || !answer.value()->date) return;  // no answer, or no day
    const QDate day = *answer.value()->date;
    kit::SnackBarHost* bars = &ctx_.snackBars;
    QFuture<int> written;
    // A throw while reaching the repository or starting the write is reported as a save failure at
    // once. Failures that come later arrive through the result instead.
    try {
      TaskUpdate update;
      update.date = kit::present(day);
      written = ctx_.container.read(taskRepoProvider).updateTask(taskId, update);
    } catch (...) {
      write_failure::report(*bars, write_failure::kSave, kit::errorFrom(std::current_exception()));
      return;
    }
    // The task is dated now and leaves the list; the bar says where it went,
    // behind any bar already up, and only while the page is still there.
    kit::onSettled(written, this, [bars, day](kit::Result<int> done) {
      if (!done) return write_failure::report(*bars, write_failure::kSave, done.error());
      // The message gives only the month and the day, with no year and no leading zeros.
      bars->show(QStringLiteral("已排到 %1月%2日").arg(day.month()).arg(day.day()));
    });
  });
}

void MasterListPage::linkGoal(qint64 taskId) {
  const std::optional<Task> task = listedTask(taskId);
  if (!task) return;
  auto picked = goal_picker_sheet::showGoalPickerSheet(this, ctx_.container, task->goalId);
  kit::onSettled(picked, this, [this, taskId](kit::Result<std::optional<GoalPick>> answer) {
    if (!answer || !answer.value()) return;  // dismissed
    kit::SnackBarHost* bars = &ctx_.snackBars;
    try {
      TaskUpdate update;
      // "不挂靠" writes NULL and unlinks the task.
      update.goalId = answer.value()->goal ? kit::present(answer.value()->goal->id) : kit::Value<qint64>::null();
      // The snack bar host, not the page, is the context here, so the failure report is tied to
      // the host rather than to the page.
      kit::onSettled(ctx_.container.read(taskRepoProvider).updateTask(taskId, update), bars,
                     [bars](kit::Result<int> done) {
                       if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
                     });
    } catch (...) {
      write_failure::report(*bars, write_failure::kSave, kit::errorFrom(std::current_exception()));
    }
  });
}

// Deleting, with its undo, goes through the shared task actions with this page's container and
// snack bars.
void MasterListPage::remove(qint64 taskId) { task_actions::remove({ctx_.container, ctx_.snackBars}, taskId); }

void MasterListPage::showAddSheet() {
  // The goals as they are now; none when they have not arrived.
  const QList<Goal> goals = goalsArrived_ ? goals_ : QList<Goal>();
  // The sheet's callback can run after the page is gone. Then it throws, so the sheet gets a
  // failure instead of a write against a dead page.
  QPointer<MasterListPage> self(this);
  add_sheets::showAddMasterTaskSheet(this, goals, [self](const add_sheets::MasterTaskAnswer& answer) -> QFuture<void> {
    if (!self) throw kit::StateError(QStringLiteral("页面已关闭"));
    AddTaskOptions options;  // undated, priority B, sort order 0
    options.goalId = answer.goalId;
    // The new task's id is dropped to give the QFuture<void> the sheet expects. The task then
    // comes back through the tasks watch.
    return self->ctx_.container.read(taskRepoProvider).addTask(answer.title, options).then([](qint64) {});
  });
}
