// Renders the month calendar and the master list offscreen into the build
// folder's screenshots/calendar/ for review: a month with markers and a
// selected day with tasks and appointments, the adding sheets, and a master
// list with dormant and fresh tasks and its menu.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "support/screenshot.h"
#include "calendar/calendar_planner.h"
#include "common/theme/theme.h"
#include "support/wait.h"

using namespace calendar_test;

namespace {

// Waits for pending layout and paint work to settle before grabbing, so the picture shows a
// finished state. A failed settle is recorded as a test failure, but the screenshot is still
// written under `name` in the directory the build passes as TAVRIN_SCREENSHOT_DIR.
void save(QWidget* w, const QString& name) {
  EXPECT_TRUE(testing_support::settle());
  testing_support::saveScreenshot(w, QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
}

// Planner options with the ink theme turned on, used by both screenshot tests; every other option
// keeps its default.
Options inked() {
  Options o;
  o.inkTheme = true;
  return o;
}

}  // namespace

TEST(CalendarScreenshots, MonthWithMarkersAndASelectedDay) {
  Planner p(inked());
  const qint64 goal = p.addGoal(QStringLiteral("跑完半程马拉松"));
  // All of the day list's rows come from this date, while the tasks and appointments added further
  // down spread markers over the rest of May and into June.
  const QDate selected(2024, 5, 14);
  p.addTask(QStringLiteral("完成季度报告初稿"), selected, TaskPriority::A, 0, std::nullopt, goal);
  const qint64 call = p.addTask(QStringLiteral("给客户回电话"), selected, TaskPriority::A, 1);
  const qint64 run = p.addTask(QStringLiteral("晨跑五公里"), selected, TaskPriority::B, 0);
  const qint64 shop = p.addTask(QStringLiteral("买菜"), selected, TaskPriority::B, 1);
  // A long title shows how a row copes with text wider than the narrow window.
  p.addTask(QStringLiteral("整理书架上的旧杂志，挑出想留下的几本，其余的送到社区回收点"), selected, TaskPriority::C, 0);
  // Completing one task, cancelling another and marking a third undone gives the day list rows in
  // different states.
  await(p.tasks().completeTask(run));
  await(p.tasks().cancelTask(shop));
  await(p.tasks().markUndone(call));
  await(p.appointments().addAppointment(selected, 570, 630, QStringLiteral("项目例会")));
  await(p.appointments().addAppointment(selected, 840, 900, QStringLiteral("牙医")));
  // The 6th gets both a task and an appointment, and the 9th gets a second task further down, so
  // some cells carry more than one marker.
  for (int d : {2, 6, 9, 21, 22, 30}) p.addTask(QStringLiteral("事 %1").arg(d), QDate(2024, 5, d));
  for (int d : {6, 17, 27}) await(p.appointments().addAppointment(QDate(2024, 5, d), 600, 660, QStringLiteral("约")));
  // The first of June falls in the trailing cells of May's grid.
  p.addTask(QStringLiteral("下月初"), QDate(2024, 6, 1));
  p.addTask(QStringLiteral("又一件"), QDate(2024, 5, 9));
  CalendarPage* page = openPage<CalendarPage>(p);
  tapDay(page->grid(), selected);
  // All five tasks of the selected day are listed, the completed and cancelled ones included.
  ASSERT_EQ(taskRows(page, 5).size(), 5);
  // The counts for the next month arrive apart from the day list; waiting for them keeps the
  // trailing cell's marker in the shot.
  ASSERT_TRUE(waitUntil([&] { return page->counts().value(QDate(2024, 6, 1)).tasks == 1; }));
  save(p.window.get(), QStringLiteral("calendar_page"));

  // A second, wide layout is captured, and the window is then put back to the narrow size for the
  // sheets.
  p.window->resize(1000, 900);
  save(p.window.get(), QStringLiteral("calendar_page_wide"));
  p.window->resize(460, 900);

  // Each sheet is dismissed and its closing awaited before the next button is tapped, so the
  // following waitForSheet starts with no sheet up.
  tap(page->findChild<QPushButton*>(QStringLiteral("calendarAddTask")));
  p.waitForSheet<QLineEdit>(QStringLiteral("taskTitleInput"))->setText(QStringLiteral("约牙医复诊"));
  save(p.window.get(), QStringLiteral("add_task_sheet"));
  p.sheet()->dismiss();
  ASSERT_TRUE(p.waitSheetClosed());
  tap(page->findChild<QPushButton*>(QStringLiteral("calendarAddAppointment")));
  ASSERT_NE(p.waitForSheet(QStringLiteral("appointmentTitleInput")), nullptr);
  save(p.window.get(), QStringLiteral("add_appointment_sheet"));
  p.sheet()->dismiss();
  ASSERT_TRUE(p.waitSheetClosed());

  // An empty day of the next month, picked from a trailing cell.
  tapDay(page->grid(), QDate(2024, 6, 2));
  // The 2nd of June has nothing on it, so the day list shows its blank state.
  ASSERT_TRUE(waitUntil([&] { return page->dayList()->showsBlankDay(); }));
  save(p.window.get(), QStringLiteral("calendar_blank_day"));
}

TEST(CalendarScreenshots, MasterListWithDormantAndFreshTasks) {
  Planner p(inked());
  {
    // The empty page is captured before anything is added, then deleted so that only the later
    // page is shown.
    MasterListPage* empty = openPage<MasterListPage>(p);
    ASSERT_TRUE(waitUntil([&] { return empty->showsEmptyText(); }));
    save(p.window.get(), QStringLiteral("master_list_empty"));
    delete empty;
  }
  const qint64 goal = p.addGoal(QStringLiteral("跑完半程马拉松"));
  // Ages are in days. 64 and 41 are at least 30, so those two tasks are dormant and the other
  // three are fresh.
  const QList<std::pair<QString, int>> tasks = {
      {QStringLiteral("修自行车的后刹车"), 64},
      {QStringLiteral("学做三鲜饺子，从和面开始，一次包够一冬天吃的量，冻在冰箱里慢慢吃"), 41},
      {QStringLiteral("买一双新跑鞋"), 12},
      {QStringLiteral("换客厅窗帘"), 3},
      {QStringLiteral("给老同学写信"), 0},
  };
  for (const auto& [title, age] : tasks) {
    // The task whose title contains "跑鞋" and the 41-day one get the goal, so some rows show a goal
    // name and others don't.
    const qint64 id = p.addTask(title, std::nullopt, TaskPriority::B, 0, std::nullopt,
                                title.contains(QStringLiteral("跑鞋")) || age == 41 ? std::optional<qint64>(goal)
                                                                                   : std::nullopt);
    // The extra hour keeps each age just past its whole days; for example, 12 days and an hour
    // still counts as 12 whole days.
    createdAt(p, id, now().addDays(-age).addSecs(-3600));
  }
  MasterListPage* page = openPage<MasterListPage>(p);
  // Six rows: the banner for the two dormant tasks, then the five tasks.
  ASSERT_TRUE(waitUntil([&] { return listed(page).size() == 6; }));
  save(p.window.get(), QStringLiteral("master_list"));

  page->list()->setFocus(Qt::TabFocusReason);
  // Row 0 is the banner, so row 2 is the second task row.
  page->list()->setCurrentIndex(page->list()->model()->index(2, 0));
  page->list()->requestMenu(2);
  kit::PopupMenu* menu = kit::PopupMenu::current();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(testing_support::settle());
  // The menu is a window of its own: drawn over the page where it stands.
  QPixmap shot = p.window->grab();
  {
    // The menu's top-left corner is mapped from global into window coordinates. The painter is
    // scoped so it finishes before the pixmap is saved.
    QPainter painter(&shot);
    painter.drawPixmap(p.window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
  }
  // Saved directly rather than through saveScreenshot, because this picture is composed here.
  EXPECT_TRUE(shot.save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/master_list_menu.png")));
  menu->close();

  tap(page->addButton());
  ASSERT_NE(p.waitForSheet(QStringLiteral("masterTaskInput")), nullptr);
  save(p.window.get(), QStringLiteral("master_add_sheet"));
}
