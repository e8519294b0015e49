// Renders the goal screens offscreen into the build folder's
// screenshots/values/ for review:
// the values page with several values and goals, its dialogs, and a goal's
// detail page. Each picture is also checked for having been drawn at all.
#include <QAbstractAnimation>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "support/screenshot.h"
#include "common/widgets/tap_area.h"
#include "features/values/value_card.h"
#include "features/values/values_dialogs.h"
#include "features/values/values_list.h"
#include "kit/widgets/month_grid.h"
#include "values/values_planner.h"

using namespace values_test;

namespace {

// Writes w's rendering under name into the folder given by the TAVRIN_SCREENSHOT_DIR build
// definition.
void save(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

// Until every animation under `w` has run its course.
bool animationsDone(QWidget* w) {
  // Polls every QAbstractAnimation under w until none is Running, and returns waitUntil's verdict.
  return waitUntil([&] {
    for (auto* a : w->findChildren<QAbstractAnimation*>())
      if (a->state() == QAbstractAnimation::Running) return false;
    return true;
  });
}

}  // namespace

TEST(ValuesScreenshots, ValuesPageDialogsAndGoalDetail) {
  ValuesPlanner p;
  p.window->resize(460, 980);
  // Ranks 0, 1 and 2 set the cards' order.
  const qint64 health = p.addValue(QStringLiteral("健康"), 0, QStringLiteral("身体是一切的本钱。规律运动、充足睡眠，让我有精力去做真正重要的事。"));
  const qint64 family = p.addValue(QStringLiteral("家庭"), 1, QStringLiteral("家人是我最深的牵挂。再忙，也要留出高质量的陪伴时间。"));
  p.addValue(QStringLiteral("专业成长"), 2, QStringLiteral("持续精进专业能力，做出让自己骄傲的作品。"));
  const qint64 run = await(p.goals().addGoal(QStringLiteral("跑完一次半程马拉松"), GoalType::Long, health, QDate(2024, 10, 20)));
  p.addGoal(QStringLiteral("每晚 11 点前睡"), health);
  p.addGoal(QStringLiteral("每周陪父母吃一次饭"), family);
  // A goal under no value makes the uncategorized section appear, which the wait below requires.
  p.addLooseGoal(QStringLiteral("学会做三道家常菜"));
  await(p.goals().updateGoal(run, GoalUpdate{40, std::nullopt}));
  // Four tasks on the run goal: dated today and back three days, priority B, A, B, A, and stamped
  // 07:00 a day apart so i = 0 is newest. The task at i = 1 is completed and the one at i = 2
  // cancelled, so the rows mix statuses.
  for (int i = 0; i < 4; ++i) {
    AddTaskOptions o;
    o.goalId = run;
    o.date = kToday.addDays(-i);
    o.priority = i % 2 ? TaskPriority::A : TaskPriority::B;
    const qint64 id = await(p.tasks().addTask(QStringLiteral("晨跑 %1 公里").arg(5 + i), o));
    p.sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2")
              .arg(QDateTime(kToday, QTime(7, 0)).toSecsSinceEpoch() - i * 86400)
              .arg(id),
          QStringLiteral("tasks"));
    if (i == 1) await(p.tasks().completeTask(id));
    if (i == 2) await(p.tasks().cancelTask(id));
  }

  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->list()->cards().size() == 3 && page->list()->uncategorized()->isVisible(); }));
  page->cardFor(health)->setExpanded(true);
  ASSERT_TRUE(animationsDone(page));  // the arrow's half turn
  save(p.window.get(), QStringLiteral("values_page"));

  // The focus mark Tab leaves on a card's title area.
  p.window->activateWindow();
  // hasFocus only holds inside the active window, which is why the window is activated first.
  page->cardFor(family)->header()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(family)->header()->hasFocus(); }));
  save(p.window.get(), QStringLiteral("value_card_focus"));

  page->addOrEditValue(page->cardFor(family)->value());
  auto* valueDialog = p.dialog<ValueDialog>();
  ASSERT_NE(valueDialog, nullptr);
  save(p.window.get(), QStringLiteral("value_dialog_edit"));
  // Each dialog is rejected and its close awaited before the next one opens over the same page.
  valueDialog->reject();
  ASSERT_TRUE(p.dialogClosed());

  page->addGoal(health);
  auto* goalDialog = p.dialog<GoalDialog>();
  ASSERT_NE(goalDialog, nullptr);
  goalDialog->titleField()->setText(QStringLiteral("今年读完 24 本书"));
  save(p.window.get(), QStringLiteral("goal_dialog"));
  // The deadline sheet is found by its grid's object name. Its animations are awaited so it is
  // fully in place for the picture.
  goalDialog->pickDeadline();
  ASSERT_NE(p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid")), nullptr);
  ASSERT_TRUE(animationsDone(p.window.get()));
  save(p.window.get(), QStringLiteral("deadline_picker"));
  p.sheet()->dismiss();
  ASSERT_TRUE(p.waitSheetClosed());
  goalDialog->reject();
  ASSERT_TRUE(p.dialogClosed());

  page->confirmDelete(health);
  auto* box = p.dialog();
  ASSERT_NE(box, nullptr);
  save(p.window.get(), QStringLiteral("delete_value_confirm"));
  box->reject();

  // Built on the planner's context, outside the router, as its own top-level widget.
  GoalDetailPage detail(*p.ctx, run);
  detail.resize(460, 800);
  detail.show();
  // Waits until all four task rows are visible and the value chip carries the value's name.
  ASSERT_TRUE(waitUntil([&] {
    const auto rows = detail.taskRows();
    return rows.size() == 4 && std::all_of(rows.begin(), rows.end(), [](QWidget* r) { return r->isVisible(); }) &&
           detail.chipTexts().value(1) == "价值观 · 健康";
  }));
  save(&detail, QStringLiteral("goal_detail"));

  // At 1920 wide the body keeps the tab pages' 720, centred.
  detail.resize(1920, 800);
  ASSERT_TRUE(waitUntil([&] { return detail.findChild<QWidget*>(QStringLiteral("pageColumn"))->width() == 720; }));
  save(&detail, QStringLiteral("goal_detail_wide"));
}

TEST(ValuesScreenshots, EmptyState) {
  ValuesPlanner p;
  ValuesPage* page = p.page();
  // A new planner holds no values, so the page settles on Empty.
  ASSERT_TRUE(waitUntil([&] { return page->view() == ValuesPage::View::Empty; }));
  save(p.window.get(), QStringLiteral("values_empty"));
}
