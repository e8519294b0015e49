// The master list driven offscreen through its view, its menu and its
// sheets over a real database file: what is listed in which order, and what
// scheduling, linking, deleting and adding write.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "calendar/calendar_planner.h"
#include "support/accessibility.h"
#include "support/wait.h"

using namespace calendar_test;

namespace {

master_list::View* listOf(MasterListPage* page) { return page->list(); }

// Opens the "操作" menu of the task's row with a click on its button.
void openMenu(MasterListPage* page, qint64 taskId) {
  master_list::View* view = listOf(page);
  int row = -1;
  ASSERT_TRUE(waitUntil([&] { return (row = view->listModel()->rowOfTask(taskId)) >= 0; }));
  const QRect button = view->menuButtonRect(row);
  ASSERT_FALSE(button.isEmpty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
  ASSERT_NE(kit::PopupMenu::current(), nullptr);
}

void chooseFromMenu(MasterListPage* page, qint64 taskId, const QString& action) {
  openMenu(page, taskId);
  tap(kit::PopupMenu::current()->entryWidget(action));
}

}  // namespace

TEST(MasterList, AgeInWholeDaysTurnsDormantAtThirty) {
  const QDateTime now(QDate(2024, 5, 8), QTime(10, 0));
  struct {
    const char* what;
    QDateTime created;
    qint64 age;
  } cases[] = {
      {"just now", now, 0},
      {"29 days 23 hours", now.addSecs(-(29 * 86400 + 23 * 3600)), 29},
      {"30 days", now.addSecs(-30 * 86400), 30},
      {"30 days and a second", now.addSecs(-30 * 86400 - 1), 30},
      {"a second short of a day", now.addSecs(-86399), 0},
      {"created ahead of the clock", now.addSecs(3600), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(master_list::ageInDays(c.created, now), c.age);
    EXPECT_EQ(master_list::isDormant(c.age), c.age >= 30);
  }
}

TEST(MasterList, DormantTasksComeFirstCountedAndMarked) {
  Planner p;
  const qint64 goal = p.addGoal(QStringLiteral("跑完半程马拉松"));
  const qint64 old = p.addTask(QStringLiteral("修自行车"), std::nullopt);
  const qint64 fresh = p.addTask(QStringLiteral("买绿植"), std::nullopt, TaskPriority::B, 0, std::nullopt, goal);
  const qint64 older = p.addTask(QStringLiteral("学做饺子"), std::nullopt);
  const qint64 almost = p.addTask(QStringLiteral("换窗帘"), std::nullopt);
  p.addTask(QStringLiteral("有日期"), kToday);
  await(p.tasks().completeTask(p.addTask(QStringLiteral("做完了"), std::nullopt)));
  createdAt(p, old, now().addSecs(-40 * 86400));
  createdAt(p, fresh, now().addSecs(-5 * 86400));
  createdAt(p, older, now().addSecs(-30 * 86400));
  createdAt(p, almost, now().addSecs(-(29 * 86400 + 23 * 3600)));
  // Stream order is creation order: old, older, almost, fresh.
  MasterListPage* page = openPage<MasterListPage>(p);
  const QString banner = QStringLiteral("banner:有 2 件事沉睡超过 30 天——给它排个日子，或干脆放手。");
  ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 5; }));
  EXPECT_EQ(listed(page), (QStringList{banner, QStringLiteral("修自行车"), QStringLiteral("学做饺子"),
                                       QStringLiteral("换窗帘"), QStringLiteral("买绿植")}));

  // Each row reads as it shows: title, badge, age and goal. The goals are
  // read apart from the tasks, so the goal's name can come a moment later.
  const QString withGoal = QStringLiteral("买绿植 记下 5 天 · 跑完半程马拉松");
  QAccessibleInterface* list = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    testing_support::forgetAccessible(listOf(page));
    list = QAccessible::queryAccessibleInterface(listOf(page));
    return list->childCount() == 5 && list->child(4)->text(QAccessible::Name) == withGoal;
  }));
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), banner.mid(7));
  EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("修自行车 沉睡 记下 40 天"));
  EXPECT_EQ(list->child(3)->text(QAccessible::Name), QStringLiteral("换窗帘 记下 29 天"));
  EXPECT_EQ(list->child(4)->role(), QAccessible::ListItem);

  // An hour later "换窗帘" has waited 30 whole days: dormant at the next showing.
  p.clock->advance(3600'000);
  page->hide();
  page->show();
  EXPECT_EQ(listed(page), (QStringList{QStringLiteral("banner:有 3 件事沉睡超过 30 天——给它排个日子，或干脆放手。"),
                                       QStringLiteral("修自行车"), QStringLiteral("学做饺子"), QStringLiteral("换窗帘"),
                                       QStringLiteral("买绿植")}));

  // A goal archived elsewhere is no longer shown with its task.
  await(p.goals().updateGoal(goal, GoalUpdate{std::nullopt, true}));
  ASSERT_TRUE(waitUntil([&] {
    return list->child(4) && list->child(4)->text(QAccessible::Name) == QStringLiteral("买绿植 记下 5 天");
  }));

  // Nothing dormant, no banner; nothing at all, the empty text.
  for (qint64 id : {old, older, almost}) await(p.tasks().softDeleteTask(id));
  ASSERT_TRUE(waitUntil([&] { return listed(page) == QStringList{QStringLiteral("买绿植")}; }));
  await(p.tasks().softDeleteTask(fresh));
  ASSERT_TRUE(waitUntil([&] { return page->showsEmptyText(); }));
}

TEST(MasterList, ScheduleMovesATaskOutAndDeleteOffersUndo) {
  Planner p;
  const qint64 first = p.addTask(QStringLiteral("修自行车"), std::nullopt);
  const qint64 second = p.addTask(QStringLiteral("学做饺子"), std::nullopt);
  const qint64 third = p.addTask(QStringLiteral("换窗帘"), std::nullopt);
  MasterListPage* page = openPage<MasterListPage>(p);
  ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 3; }));

  // No day chosen: the task stays.
  chooseFromMenu(page, first, QStringLiteral("schedule"));
  ASSERT_NE(p.waitForSheet(QStringLiteral("inkDatePickerGrid")), nullptr);
  EXPECT_EQ(child(p.sheet(), "inkDatePickerPool"), nullptr);  // no pool choice here
  p.sheet()->dismiss();
  ASSERT_TRUE(p.waitSheetClosed());
  EXPECT_FALSE(p.task(first).date.has_value());

  chooseFromMenu(page, first, QStringLiteral("schedule"));
  pickDay(p, QDate(2024, 5, 20));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已排到 5月20日"); }));
  EXPECT_EQ(p.task(first).date, std::optional<QDate>(QDate(2024, 5, 20)));
  EXPECT_EQ(p.snackAction(), QString());
  ASSERT_TRUE(waitUntil([&] { return listed(page) == (QStringList{QStringLiteral("学做饺子"), QStringLiteral("换窗帘")}); }));
  p.snackBars->clear();

  // Two deletes in a row: the second bar waits behind the first.
  chooseFromMenu(page, second, QStringLiteral("delete"));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已删除"); }));
  chooseFromMenu(page, third, QStringLiteral("delete"));
  ASSERT_TRUE(waitUntil([&] { return p.snackBars->pendingCount() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return page->showsEmptyText(); }));
  p.clock->advance(60'000);
  EXPECT_EQ(p.snackBars->pendingCount(), 1);  // an undo is not timed out
  p.snackBars->triggerAction();                // the first undo brings back the first
  ASSERT_TRUE(waitUntil([&] { return listed(page) == QStringList{QStringLiteral("学做饺子")}; }));
  EXPECT_EQ(p.snackText(), QStringLiteral("已删除"));
  p.snackBars->triggerAction();
  ASSERT_TRUE(waitUntil([&] { return listed(page) == (QStringList{QStringLiteral("学做饺子"), QStringLiteral("换窗帘")}); }));
  EXPECT_EQ(p.task(third).syncDeleted, 0);
}

TEST(MasterList, LinksGoalsAndAddsUndatedTasks) {
  Planner p;
  const qint64 goal = p.addGoal(QStringLiteral("跑完半程马拉松"));
  const qint64 id = p.addTask(QStringLiteral("买跑鞋"), std::nullopt);
  MasterListPage* page = openPage<MasterListPage>(p);
  ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 1; }));

  chooseFromMenu(page, id, QStringLiteral("goal"));
  tap(p.waitForSheet(QStringLiteral("goalPickRow")));
  ASSERT_TRUE(waitUntil([&] { return p.task(id).goalId == std::optional<qint64>(goal); }));
  EXPECT_TRUE(p.snackText().isEmpty());
  chooseFromMenu(page, id, QStringLiteral("goal"));
  tap(p.waitForSheet(QStringLiteral("goalPickerNone")));
  ASSERT_TRUE(waitUntil([&] { return !p.task(id).goalId.has_value(); }));

  // Adding: spaces do nothing; the chosen goal and the title are stored on
  // an undated task of priority B.
  tap(page->addButton());
  auto* field = p.waitForSheet<QLineEdit>(QStringLiteral("masterTaskInput"));
  ASSERT_NE(field, nullptr);
  auto* goals = child<QComboBox>(p.sheet(), "masterTaskGoal");
  ASSERT_EQ(goals->count(), 2);
  EXPECT_EQ(goals->itemText(0), QStringLiteral("不挂靠"));
  field->setText(QStringLiteral("  "));
  tap(child<QPushButton>(p.sheet(), "masterTaskAdd"));
  p.settle();
  ASSERT_NE(p.sheet(), nullptr);
  goals->setCurrentIndex(1);
  field->setText(QStringLiteral(" 报名秋季半马 "));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(p.waitSheetClosed());
  ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 2; }));
  const qint64 added = listOf(page)->listModel()->entryAt(1)->task.id;
  const Task stored = p.task(added);
  EXPECT_EQ(stored.title, QStringLiteral("报名秋季半马"));
  EXPECT_EQ(stored.goalId, std::optional<qint64>(goal));
  EXPECT_FALSE(stored.date.has_value());
  EXPECT_EQ(stored.priority, TaskPriority::B);
}

TEST(MasterList, KeyboardAndAssistiveTechnologyDoWhatAClickDoes) {
  Planner p;
  const qint64 id = p.addTask(QStringLiteral("修自行车"), std::nullopt);
  MasterListPage* page = openPage<MasterListPage>(p);
  master_list::View* view = listOf(page);
  ASSERT_TRUE(waitUntil([&] { return view->listModel()->rowCount() == 1; }));

  // Enter on the row opens the edit sheet, as a click does.
  view->setFocus(Qt::TabFocusReason);
  view->setCurrentIndex(view->model()->index(0, 0));
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_NE(p.waitForSheet(QStringLiteral("taskEditSheet")), nullptr);
  p.sheet()->dismiss();
  ASSERT_TRUE(p.waitSheetClosed());

  // The menu key opens the row's menu.
  QTest::keyClick(view, Qt::Key_Menu);
  ASSERT_NE(kit::PopupMenu::current(), nullptr);
  EXPECT_EQ(kit::PopupMenu::current()->values(), (QStringList{"schedule", "goal", "delete"}));
  kit::PopupMenu::current()->close();
  ASSERT_TRUE(waitUntil([] { return kit::PopupMenu::current() == nullptr; }));

  // The row's Press and menu actions do the same.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view)->child(0);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->actionInterface());
  row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  ASSERT_NE(kit::PopupMenu::current(), nullptr);
  kit::PopupMenu::current()->choose(QStringLiteral("delete"));
  ASSERT_TRUE(waitUntil([&] { return p.task(id).syncDeleted == 1; }));
  // The list hears of the delete after the store has it; undoing before the
  // row left would let the next wait pass on the row that is about to go.
  ASSERT_TRUE(waitUntil([&] { return view->listModel()->rowCount() == 0; }));
  p.snackBars->triggerAction();
  ASSERT_TRUE(waitUntil([&] { return view->listModel()->rowCount() == 1; }));
  testing_support::forgetAccessible(view);
  row = QAccessible::queryAccessibleInterface(view)->child(0);
  row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_NE(p.waitForSheet(QStringLiteral("taskEditSheet")), nullptr);

  // The floating button is named and reachable.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(page->addButton())->text(QAccessible::Name), QStringLiteral("添加任务"));
  EXPECT_TRUE(page->addButton()->focusPolicy() & Qt::TabFocus);
}
