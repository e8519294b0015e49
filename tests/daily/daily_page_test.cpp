// The daily page and its task rows, driven offscreen through the real
// widgets over a real database file.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>

#include "common/theme/theme.h"
#include "common/widgets/add_task_bar.h"
#include "common/widgets/priority_grouped_tasks.h"
#include "common/widgets/status_mark.h"
#include "common/widgets/task_markers.h"
#include "support/planner_fixture.h"
#include "features/daily/daily_page.h"
#include "common/providers/daily_providers.h"
#include "features/daily/daily_task_tile.h"
#include "kit/widgets/done_pulse.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/month_grid.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/reorderable_column.h"
#include "kit/widgets/time_picker_dialog.h"
#include "kit/widgets/toggle_switch.h"
#include "support/wait.h"
#include "support/scratch.h"

using namespace planner_test;

namespace {

DailyPage* openPage(Planner& p) {
  // The page is built on the planner's context and handed to its window, which takes it over
  // through the layout.
  auto* page = new DailyPage(*p.ctx);
  p.show(page);
  return page;
}

PriorityGroupedTasks* grouped(DailyPage* page) { return page->findChild<PriorityGroupedTasks*>(); }

// Polls until the row for the id appears or, with present false, until it is gone. Then it returns
// the row, or nullptr.
DailyTaskTile* tileFor(DailyPage* page, qint64 id, bool present = true) {
  DailyTaskTile* tile = nullptr;
  waitUntil([&] {
    tile = static_cast<DailyTaskTile*>(grouped(page)->rowForTask(id));
    return (tile != nullptr) == present;
  });
  return tile;
}

bool waitForStatus(Planner& p, qint64 id, const QString& status) {
  // Reads the status from the database, not from the row, so it proves the write and not only the
  // display.
  return waitUntil([&] { return p.task(id).status.text() == status; });
}

void choose(DailyTaskTile* tile, const QString& value) {
  tap(tile->statusMark());
  ASSERT_NE(kit::PopupMenu::current(), nullptr);
  // Picks a menu entry by its value text, such as "done" or "delete".
  tap(kit::PopupMenu::current()->entryWidget(value));
}

// Accepts a plain or an elided label. A missing one yields a marker text that fails any comparison
// with real text and names the object in the failure.
QString labelText(QWidget* root, const QString& name) {
  if (auto* l = child<QLabel>(root, name)) return l->text();
  if (auto* e = child<kit::ElidedLabel>(root, name)) return e->text();
  return QStringLiteral("<missing %1>").arg(name);
}

bool shown(QWidget* root, const QString& name) {
  QWidget* w = child(root, name);
  // Judged against the top window, so a widget hidden by any ancestor counts as not shown.
  return w && w->isVisibleTo(root->window());
}

// Long-presses `row` of `column` and drags it by `dy`, with the pointer
// given in the column's coordinates (the lifted row moves under it).
void drag(kit::FakeClock& clock, kit::ReorderableColumn* column, QWidget* row, int dy) {
  // The press lands on the tile body. The long press is completed by advancing the fake clock by
  // kLongPressMs instead of waiting in real time.
  QWidget* target = row->findChild<QWidget*>(QStringLiteral("dailyTaskTileBody"));
  const QPoint start = target->rect().center();
  QTest::mousePress(target, Qt::LeftButton, {}, start);
  clock.advance(kit::ReorderableColumn::kLongPressMs);
  const QPoint origin = target->mapTo(column, start);
  // Two moves, halfway and then the full distance, so the column sees a drag in progress before
  // the release.
  QTest::mouseMove(column, origin + QPoint(0, dy / 2));
  QTest::mouseMove(column, origin + QPoint(0, dy));
  QTest::mouseRelease(column, Qt::LeftButton, {}, origin + QPoint(0, dy));
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, quint64 t) {
  // Moves carry no changed button but report the left button as held, and a release reports none
  // held. Explicit timestamps let the swipe speed come from these times rather than the real
  // clock.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  e.setTimestamp(t);
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(DailyTaskTile, StatusMenuWritesAndPulsesOnlyOnAChangeToDone) {
  Planner p;
  const qint64 id = p.addTask(QStringLiteral("晨跑"), kToday);
  DailyPage* page = openPage(p);
  DailyTaskTile* tile = tileFor(page, id);
  ASSERT_NE(tile, nullptr);
  // The only task is the first B, so its rank label is B1.
  EXPECT_EQ(tile->rankLabel(), QStringLiteral("B1"));

  choose(tile, QStringLiteral("done"));
  ASSERT_TRUE(waitForStatus(p, id, QStringLiteral("done")));
  ASSERT_TRUE(waitUntil([&] { return tile->task().status == TaskStatus::Done; }));
  EXPECT_EQ(tileFor(page, id), tile);  // the same row, updated in place
  // The change to done pulses once. The pulse switches off once the fake clock has passed kHoldMs.
  EXPECT_EQ(tile->donePulse()->count(), 1);
  EXPECT_TRUE(tile->donePulse()->isOn());
  p.clock->advance(kit::DonePulse::kHoldMs);
  EXPECT_FALSE(tile->donePulse()->isOn());

  // Another write to the row (its title) re-emits without pulsing again.
  TaskUpdate rename;
  rename.title = QStringLiteral("晨跑五公里");
  await(p.tasks().updateTask(id, rename));
  ASSERT_TRUE(waitUntil([&] { return tile->task().title == QStringLiteral("晨跑五公里"); }));
  EXPECT_EQ(tile->donePulse()->count(), 1);

  for (const char* status : {"cancelled", "undone", "open"}) {
    choose(tile, QString::fromLatin1(status));
    ASSERT_TRUE(waitForStatus(p, id, QString::fromLatin1(status))) << status;
    ASSERT_TRUE(waitUntil([&] { return tile->task().status.text() == QLatin1String(status); }));
    // Only a cancelled title is struck through.
    EXPECT_EQ(tile->titleStruck(), QLatin1String(status) == QLatin1String("cancelled"));
  }
  // After the loop the task is open again, so choosing done once more is a real change and pulses
  // a second time. completedAt is then set.
  ASSERT_TRUE(waitUntil([&] { return tile->task().status == TaskStatus::Open; }));
  choose(tile, QStringLiteral("done"));  // reopened and done again: a second pulse
  ASSERT_TRUE(waitUntil([&] { return tile->donePulse()->count() == 2; }));
  EXPECT_EQ(p.task(id).completedAt.has_value(), true);
}

TEST(DailyTaskTile, ForwardsThroughThePickerToTheNextMonth) {
  Planner p;
  const QDate lastOfMonth(2024, 5, 31);
  const qint64 id = p.addTask(QStringLiteral("交房租"), lastOfMonth);
  // The page's day is set through its provider before the page is built, so the page opens on 31
  // May.
  p.ctx->container.setState(dailySelectedDateProvider, lastOfMonth);
  DailyPage* page = openPage(p);
  DailyTaskTile* tile = tileFor(page, id);
  ASSERT_NE(tile, nullptr);
  choose(tile, QStringLiteral("forwarded"));
  auto* grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->month(), QDate(2024, 6, 1));  // the next calendar day is in June
  // The pool entry is offered when forwarding, as the task is open.
  EXPECT_NE(child(p.sheet(), "inkDatePickerPool"), nullptr);
  grid->resize(grid->sizeHint());
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(QDate(2024, 6, 3)).center());
  ASSERT_TRUE(waitForStatus(p, id, QStringLiteral("forwarded")));
  // The original task is marked forwarded, and an open copy with the same title is added on the
  // picked day.
  const QList<Task> copies = p.day(QDate(2024, 6, 3));
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(copies[0].title, QStringLiteral("交房租"));
  EXPECT_EQ(copies[0].status, TaskStatus::Open);
  EXPECT_TRUE(p.snackText().isEmpty());  // no message for a forward
}

TEST(DailyTaskTile, PoolChoiceOnlyForOpenTasksAndARefusedForwardSaysWhy) {
  Planner p;
  const qint64 open = p.addTask(QStringLiteral("整理书架"), kToday, TaskPriority::B, 0);
  const qint64 done = p.addTask(QStringLiteral("已完成"), kToday, TaskPriority::B, 1);
  await(p.tasks().completeTask(done));
  DailyPage* page = openPage(p);

  choose(tileFor(page, open), QStringLiteral("forwarded"));
  tap(p.waitForSheet(QStringLiteral("inkDatePickerPool")));
  // Choosing the pool clears the task's date. The page then confirms it with a snack message and
  // drops the row.
  ASSERT_TRUE(waitUntil([&] { return !p.task(open).date.has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已放回待办"); }));
  EXPECT_EQ(tileFor(page, open, false), nullptr);  // the row leaves the day
  // Cleared so that the next waits see only the new message.
  p.snackBars->clear();

  // A task that is not open: the pool writes nothing and says why...
  DailyTaskTile* doneTile = tileFor(page, done);
  choose(doneTile, QStringLiteral("forwarded"));
  tap(p.waitForSheet(QStringLiteral("inkDatePickerPool")));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("只有待办状态的任务可以放回待办池"); }));
  p.snackBars->clear();
  // ...and so does a day.
  choose(doneTile, QStringLiteral("forwarded"));
  auto* grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
  grid->resize(grid->sizeHint());
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(QDate(2024, 5, 10)).center());
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("只有待办状态的任务可以顺延"); }));
  const Task after = p.task(done);
  // The refused task keeps its day and its done status, and no copy appears on the picked day.
  EXPECT_EQ(after.date, std::optional<QDate>(kToday));
  EXPECT_EQ(after.status, TaskStatus::Done);
  EXPECT_TRUE(p.day(QDate(2024, 5, 10)).isEmpty());
}

TEST(DailyTaskTile, DeleteOffersUndoUntilItIsTapped) {
  Planner p;
  const qint64 first = p.addTask(QStringLiteral("甲"), kToday, TaskPriority::B, 0);
  const qint64 id = p.addTask(QStringLiteral("乙"), kToday, TaskPriority::B, 1);
  DailyPage* page = openPage(p);
  choose(tileFor(page, id), QStringLiteral("delete"));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已删除"); }));
  EXPECT_EQ(p.snackBars->current()->actionLabel, QStringLiteral("撤销"));
  EXPECT_EQ(tileFor(page, id, false), nullptr);
  // Deletion is soft: syncDeleted becomes 1 and the row leaves the list, so undo can bring it
  // back.
  EXPECT_EQ(p.task(id).syncDeleted, 1);

  p.clock->advance(60'000);  // far past its display time: an action bar stays
  EXPECT_EQ(p.snackText(), QStringLiteral("已删除"));
  // The action restores syncDeleted to 0. The row returns at index 1 of the B column, after the
  // first task, which its order 1 dictates.
  tap(child(p.snackBars->currentBar(), "snackBarAction"));
  ASSERT_TRUE(waitUntil([&] { return p.task(id).syncDeleted == 0; }));
  DailyTaskTile* back = tileFor(page, id);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(grouped(page)->groupColumn(TaskPriority::B)->indexOf(back), 1);  // in its place
  EXPECT_NE(tileFor(page, first), nullptr);
}

TEST(PriorityGroupedTasks, ReorderWritesOnlyTheRowsWhoseOrderChanged) {
  Planner p;
  QList<qint64> ids;
  // The four A tasks get sort orders 0 to 3, and the lone B task gets 0.
  for (int i = 0; i < 4; ++i) ids << p.addTask(QStringLiteral("A 任务 %1").arg(i), kToday, TaskPriority::A, i);
  const qint64 b = p.addTask(QStringLiteral("B 任务"), kToday, TaskPriority::B, 0);
  DailyPage* page = openPage(p);
  ASSERT_NE(tileFor(page, ids[3]), nullptr);
  kit::ReorderableColumn* column = grouped(page)->groupColumn(TaskPriority::A);
  // stamps lists updatedAt for the four A tasks and then the B task, so index 4 stands for the
  // other group.
  auto stamps = [&] {
    QList<qint64> s;
    for (qint64 id : ids) s << p.task(id).updatedAt;
    return s << p.task(b).updatedAt;
  };
  const QList<qint64> before = stamps();
  // The wall clock is moved on a minute, so any write gives a different updatedAt from the stored
  // one.
  p.clock->setWallMs(p.clock->wallMs() + 60'000);

  // Lifted and dropped where it was: nothing is written.
  drag(*p.clock, column, column->rowAt(2), 4);
  // Settling lets any write a drag may have started finish before the stamps are compared.
  p.settle();
  EXPECT_EQ(stamps(), before);

  // The second row to the top: only the first two change.
  const int rowHeight = column->rowAt(0)->height();
  QSignalSpy settled(grouped(page), &PriorityGroupedTasks::reorderSettled);
  drag(*p.clock, column, column->rowAt(1), -rowHeight);
  // A second drop while those writes run is ignored.
  drag(*p.clock, column, column->rowAt(3), -3 * rowHeight);
  // reorderSettled fires once, for the first drop only.
  ASSERT_TRUE(waitUntil([&] { return settled.count() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return tileFor(page, ids[1])->rankLabel() == QStringLiteral("A1"); }));
  QList<qint64> orders;
  for (qint64 id : ids) orders << p.task(id).sortOrder;
  EXPECT_EQ(orders, (QList<qint64>{1, 0, 2, 3}));
  const QList<qint64> after = stamps();
  EXPECT_NE(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after.mid(2), before.mid(2));  // unchanged rows and the other group untouched
  EXPECT_EQ(column->indexOf(tileFor(page, ids[1])), 0);
}

// A day change hands the rows on screen the new day's tasks by position:
// nothing is built while there are rows to reuse, a reused row shows its new
// task fully, and a task that is done on arrival does not pulse.
TEST(PriorityGroupedTasks, ADayChangeReusesTheRowsOnScreen) {
  Planner p;
  const QDate tomorrow = kToday.addDays(1);
  const QList<qint64> today = {p.addTask(QStringLiteral("今一"), kToday, TaskPriority::A, 0),
                               p.addTask(QStringLiteral("今二"), kToday, TaskPriority::B, 0),
                               p.addTask(QStringLiteral("今三"), kToday, TaskPriority::B, 1)};
  // Tomorrow's A task has a rock week and is completed before the page opens. The other task is a
  // C, so tomorrow has no B rows.
  const qint64 doneTomorrow = p.addTask(QStringLiteral("明一"), tomorrow, TaskPriority::A, 0, QStringLiteral("2024-05-06"));
  const qint64 secondTomorrow = p.addTask(QStringLiteral("明二"), tomorrow, TaskPriority::C, 0);
  await(p.tasks().completeTask(doneTomorrow));
  DailyPage* page = openPage(p);
  QSet<TaskRowWidget*> before;
  for (qint64 id : today) before << tileFor(page, id);
  ASSERT_FALSE(before.contains(nullptr));
  // rowsBuilt is sampled before the day change, to be compared after it.
  const int built = grouped(page)->rowsBuilt();

  tap(child(page, "dailyNextDay"));
  DailyTaskTile* first = tileFor(page, doneTomorrow);
  DailyTaskTile* second = tileFor(page, secondTomorrow);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(grouped(page)->rowsBuilt(), built) << "no row built while rows could be reused";
  EXPECT_TRUE(before.contains(first));
  EXPECT_TRUE(before.contains(second));
  EXPECT_EQ(first->rankLabel(), QStringLiteral("A1"));
  EXPECT_EQ(labelText(first, "dailyTaskTitle"), QStringLiteral("明一"));
  EXPECT_TRUE(first->findChild<RockSeal*>()->isVisibleTo(first));
  EXPECT_EQ(first->statusMark()->status(), TaskStatus::Done);
  EXPECT_EQ(first->donePulse()->count(), 0) << "done on arrival: no pulse";
  EXPECT_EQ(second->rankLabel(), QStringLiteral("C1"));
  // Tomorrow has no B rows, and only two tiles remain in the list, so the spare third row does not
  // stay behind as a tile.
  EXPECT_EQ(grouped(page)->groupColumn(TaskPriority::B)->count(), 0);
  ASSERT_TRUE(waitUntil([&] { return grouped(page)->findChildren<DailyTaskTile*>().size() == 2; }));

  // Back: two rows are reused and one more is built.
  tap(child(page, "dailyPrevDay"));
  for (qint64 id : today) ASSERT_NE(tileFor(page, id), nullptr);
  EXPECT_EQ(grouped(page)->rowsBuilt(), built + 1);
  EXPECT_EQ(labelText(tileFor(page, today[2]), "dailyTaskTitle"), QStringLiteral("今三"));
  // Today's first task has no rock week, so its seal stays hidden whatever row it lands in.
  EXPECT_FALSE(tileFor(page, today[0])->findChild<RockSeal*>()->isVisibleTo(page));
}

TEST(PriorityGroupedTasks, ShowsOnlyGroupsThatHaveTasks) {
  Planner p;
  const qint64 c1 = p.addTask(QStringLiteral("可做一"), kToday, TaskPriority::C, 0);
  const qint64 c2 = p.addTask(QStringLiteral("可做二"), kToday, TaskPriority::C, 1);
  // A priority this build does not know (a newer version may store one).
  const qint64 odd = p.addTask(QStringLiteral("怪优先级"), kToday);
  // The unknown priority is written straight into the table with SQL, bypassing the repository,
  // which would not store it.
  await(p.db->run([odd](kit::SqlConnection& c) {
    c.execute(QStringLiteral("UPDATE tasks SET priority = 'D' WHERE id = ?"), {odd}, {QStringLiteral("tasks")});
  }));
  DailyPage* page = openPage(p);
  ASSERT_NE(tileFor(page, c2), nullptr);
  PriorityGroupedTasks* list = grouped(page);
  EXPECT_FALSE(list->groupWidget(TaskPriority::A)->isVisibleTo(page));
  EXPECT_FALSE(list->groupWidget(TaskPriority::B)->isVisibleTo(page));
  EXPECT_TRUE(list->groupWidget(TaskPriority::C)->isVisibleTo(page));
  EXPECT_EQ(labelText(list->groupWidget(TaskPriority::C), "taskGroupLabel"), QStringLiteral("今天可以做"));
  EXPECT_EQ(tileFor(page, c1)->rankLabel(), QStringLiteral("C1"));
  EXPECT_EQ(tileFor(page, c2)->rankLabel(), QStringLiteral("C2"));
  EXPECT_EQ(list->groupColumn(TaskPriority::C)->count(), 2);  // the "D" task has no group
}

TEST(DailyPage, SwipeVelocityThresholdAndDirection) {
  struct Case {
    double pxPerSecond;
    int dayShift;
  };
  // 200 px/s in either direction is the threshold, and 199 does nothing. A rightward swipe goes
  // back one day, and a leftward one goes forward.
  for (const Case& c : {Case{199, 0}, Case{200, -1}, Case{-199, 0}, Case{-200, 1}}) {
    SCOPED_TRACE(c.pxPerSecond);
    Planner p;
    DailyPage* page = openPage(p);
    QWidget* surface = child(page, "dailyJournalCard");
    const QPointF start(40, 20);
    // Four samples 100 ms apart at a steady speed; the last 100 ms decide.
    sendMouse(surface, QEvent::MouseButtonPress, start, 1000);
    // Each 100 ms step moves the pointer by speed times 0.1 px. At 200 px/s the release is 60 px
    // right of the start, at time 1300.
    for (int i = 1; i <= 3; ++i) sendMouse(surface, QEvent::MouseMove, start + QPointF(c.pxPerSecond * 0.1 * i, 0), 1000 + 100 * i);
    sendMouse(surface, QEvent::MouseButtonRelease, start + QPointF(c.pxPerSecond * 0.3, 0), 1300);
    EXPECT_EQ(page->shownDate(), kToday.addDays(c.dayShift));
    // The page's shown date and the selected-date provider must move together.
    EXPECT_EQ(p.container->read(dailySelectedDateProvider), kToday.addDays(c.dayShift));
  }
}

TEST(DailyPage, DateHeaderMovesByCalendarDays) {
  Planner p;
  DailyPage* page = openPage(p);
  EXPECT_FALSE(shown(page, "dailyBackToToday"));
  // Setting the provider directly moves the page to that day. The back-to-today button appears
  // once the page is off today.
  p.container->setState(dailySelectedDateProvider, QDate(2024, 5, 6));  // a Monday
  tap(child(page, "dailyPrevDay"));
  EXPECT_EQ(page->shownDate(), QDate(2024, 5, 5));
  EXPECT_EQ(labelText(page, "dailyDateTitle"), QStringLiteral("5月5日"));
  EXPECT_EQ(labelText(page, "dailyWeekday"), QStringLiteral("星期日"));
  EXPECT_TRUE(shown(page, "dailyBackToToday"));
  tap(child(page, "dailyBackToToday"));
  EXPECT_EQ(page->shownDate(), kToday);
  EXPECT_FALSE(shown(page, "dailyBackToToday"));

  // Across the spring change of the clocks: one day is one day.
  p.container->setState(dailySelectedDateProvider, QDate(2024, 3, 30));
  tap(child(page, "dailyNextDay"));
  tap(child(page, "dailyNextDay"));
  EXPECT_EQ(page->shownDate(), QDate(2024, 4, 1));
  EXPECT_EQ(page->addTaskBar()->date(), QDate(2024, 4, 1));
}

TEST(DailyPage, GuideBannerShowsUntilOpenedOrClosed) {
  {
    Planner p;
    DailyPage* page = openPage(p);
    ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyGuideBanner"); }));
    tap(child(page, "dailyGuideClose"));
    ASSERT_TRUE(waitUntil([&] { return !shown(page, "dailyGuideBanner"); }));
    // Closing the banner stores guideSeen as true and stays on /daily.
    EXPECT_EQ(p.prefs->getBool("guideSeen"), std::optional<bool>(true));
    EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/daily"));
  }
  {
    Planner p;
    DailyPage* page = openPage(p);
    ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyGuideBanner"); }));
    // Tapping the banner itself opens the guide and also marks it as seen, so it will not show
    // again.
    tap(child(page, "dailyGuideBanner"));
    EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/more/guide"));
    ASSERT_TRUE(waitUntil([&] { return p.prefs->getBool("guideSeen") == std::optional<bool>(true); }));
  }
  {
    Planner p({{"guideSeen", true}});
    DailyPage* page = openPage(p);
    // The seeded guideSeen hides the banner from the start. Settling lets the preference load
    // before the check.
    p.settle();
    EXPECT_FALSE(shown(page, "dailyGuideBanner"));
  }
}

TEST(DailyPage, PlanningBannerOnlyOnTodayUntilTodayIsPlanned) {
  struct Case {
    QVariantMap prefs;
    bool shownToday;
  };
  // The banner shows on today unless lastPlannedDate equals today's date text. A stored previous
  // day still shows it.
  for (const Case& c : {Case{{}, true}, Case{{{"lastPlannedDate", "2024-05-07"}}, true},
                        Case{{{"lastPlannedDate", "2024-05-08"}}, false}}) {
    SCOPED_TRACE(c.prefs.value("lastPlannedDate").toString().toStdString());
    Planner p(c.prefs);
    DailyPage* page = openPage(p);
    // Visibility is judged only after the preference-backed provider has finished loading, so the
    // first frame cannot decide the case.
    ASSERT_TRUE(waitUntil([&] { return !p.container->read(lastPlannedDateProvider).isLoading(); }));
    EXPECT_TRUE(testing_support::settle());
    EXPECT_EQ(shown(page, "dailyPlanningBanner"), c.shownToday);
    tap(child(page, "dailyNextDay"));
    // On any other day the banner never shows, whatever is stored.
    EXPECT_FALSE(shown(page, "dailyPlanningBanner"));
    if (c.shownToday) {
      tap(child(page, "dailyBackToToday"));
      tap(child(page, "dailyPlanningBanner"));
      EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/planning"));
    }
  }
  // The planning flow writes today's key and invalidates: the banner goes.
  Planner p;
  DailyPage* page = openPage(p);
  ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyPlanningBanner"); }));
  await(p.prefs->setString("lastPlannedDate", "2024-05-08"));
  p.container->invalidate(lastPlannedDateProvider);
  ASSERT_TRUE(waitUntil([&] { return !shown(page, "dailyPlanningBanner"); }));
}

TEST(DailyPage, EverySectionRedrawsAfterAWriteMadeElsewhere) {
  Planner p;
  DailyPage* page = openPage(p);
  ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyTasksEmpty"); }));
  EXPECT_EQ(labelText(page, "dailyTasksEmpty"), QStringLiteral("还没有任务，从下方输入条快速添加"));
  EXPECT_EQ(labelText(page, "dailyAppointmentsEmpty"), QStringLiteral("今天没有约会"));
  EXPECT_EQ(labelText(page, "dailyJournalPreview"), QStringLiteral("今天还没有记录"));
  EXPECT_TRUE(shown(page, "dailyWeekPlanEmpty"));

  // Every write goes straight to a repository, not through the page, so each section must follow
  // its own data stream.
  const qint64 id = p.addTask(QStringLiteral("写信"), kToday, TaskPriority::A);
  // Start and end are minutes after midnight: 540 and 600 are shown as 09:00–10:00.
  await(p.appointments().addAppointment(kToday, 540, 600, QStringLiteral("例会")));
  await(p.container->read(journalRepoProvider).upsertEntry(kToday, QStringLiteral("# 标题\n今天**很好**")));
  // The week plan is stored under Monday 6 May, the week that contains today.
  await(p.container->read(weekRepoProvider).upsertPlan(QDate(2024, 5, 6), QStringLiteral("- 读完一本书")));

  ASSERT_NE(tileFor(page, id), nullptr);
  EXPECT_FALSE(shown(page, "dailyTasksEmpty"));
  ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyAppointmentRow"); }));
  EXPECT_EQ(labelText(page, "dailyAppointmentTime"), QStringLiteral("09:00–10:00"));
  EXPECT_EQ(labelText(page, "dailyAppointmentTitle"), QStringLiteral("例会"));
  ASSERT_TRUE(waitUntil([&] { return labelText(page, "dailyJournalPreview") != QStringLiteral("今天还没有记录"); }));
  // The preview shows the journal with its markdown removed, so no * survives.
  EXPECT_FALSE(labelText(page, "dailyJournalPreview").contains('*'));
  ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyWeekPlan"); }));
  EXPECT_TRUE(labelText(page, "dailyWeekPlan").contains(QStringLiteral("读完一本书")));

  // The week strip and the journal card lead to their editors.
  tap(child(page, "dailyWeekStrip"));
  EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/week-note/2024-05-06/plan"));
  // pop returns the router to /daily before the next tap.
  p.router->pop();
  tap(child(page, "dailyJournalCard"));
  EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/journal/2024-05-08"));
  p.router->pop();

  // Another day has none of it, with the same texts.
  tap(child(page, "dailyNextDay"));
  ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyAppointmentsEmpty") && shown(page, "dailyTasksEmpty"); }));
  EXPECT_EQ(labelText(page, "dailyJournalPreview"), QStringLiteral("今天还没有记录"));
}

TEST(AppointmentSheet, ValidatesSavesEditsAndDeletes) {
  Planner p;
  const qint64 archived = p.addGoal(QStringLiteral("旧目标"));
  DailyPage* page = openPage(p);
  p.snackBars->show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [] {}, 5000});  // an undo bar is up

  tap(child(page, "dailyAddAppointment"));
  auto* title = p.waitForSheet<QLineEdit>(QStringLiteral("appointmentTitleInput"));
  ASSERT_NE(title, nullptr);
  // Reads the sheet's own snack-bar host. It gives an empty string when there is no host or no
  // message.
  auto sheetMessage = [&] {
    auto* bars = p.sheet()->findChild<kit::SnackBarHost*>();
    return bars && bars->current() ? bars->current()->text : QString();
  };
  // Opens a time dialog from the sheet's button, waits for a visible one among the window's
  // children, sets the time and confirms it.
  auto pickTime = [&](const QString& button, QTime time) {
    tap(child(p.sheet(), button));
    kit::TimePickerDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      dialog = nullptr;
      // Inside the window, over the sheet.
      for (auto* d : p.window->findChildren<kit::TimePickerDialog*>()) {
        if (d->isVisible()) dialog = d;
      }
      return dialog != nullptr;
    }));
    dialog->setTime(time);
    dialog->confirmButton()->click();
    EXPECT_TRUE(testing_support::settle());
  };
  // A new appointment starts with 09:00 to 10:00.
  EXPECT_EQ(child<QPushButton>(p.sheet(), "appointmentStart")->text(), QStringLiteral("开始 09:00"));
  EXPECT_EQ(child<QPushButton>(p.sheet(), "appointmentEnd")->text(), QStringLiteral("结束 10:00"));

  tap(child(p.sheet(), "appointmentSave"));
  EXPECT_EQ(sheetMessage(), QStringLiteral("请填写约会标题"));
  EXPECT_EQ(p.snackText(), QStringLiteral("已删除"));  // the undo is still there
  title->setText(QStringLiteral(" 例会 "));
  // With the start moved to 10:00 it equals the end, and that is refused: the end must be strictly
  // later.
  pickTime(QStringLiteral("appointmentStart"), QTime(10, 0));
  ASSERT_EQ(child<QPushButton>(p.sheet(), "appointmentStart")->text(), QStringLiteral("开始 10:00"));
  tap(child(p.sheet(), "appointmentSave"));
  EXPECT_EQ(sheetMessage(), QStringLiteral("结束时间需晚于开始时间"));
  EXPECT_NE(p.sheet(), nullptr);
  pickTime(QStringLiteral("appointmentEnd"), QTime(11, 30));
  tap(child(p.sheet(), "appointmentSave"));
  ASSERT_TRUE(p.waitSheetClosed());
  ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyAppointmentRow"); }));
  EXPECT_EQ(labelText(page, "dailyAppointmentTime"), QStringLiteral("10:00–11:30"));
  EXPECT_EQ(labelText(page, "dailyAppointmentTitle"), QStringLiteral("例会"));

  // Editing: linked to an archived goal, the link is removed on save; the rock is set.
  QList<Appointment> stored;
  // The listener keeps stored in step with today's appointments. sub must stay alive while the
  // test reads stored.
  auto sub = p.appointments().watchAppointmentsForDate(kToday).listen([&](const QList<Appointment>& a) { stored = a; });
  ASSERT_TRUE(waitUntil([&] { return stored.size() == 1; }));
  const qint64 id = stored[0].id;
  // Times 600 to 690 keep 10:00–11:30 and link the goal, which is archived just after.
  await(p.appointments().updateAppointment(id, 600, 690, QStringLiteral("例会"), kit::present(archived), {}));
  GoalUpdate archive;
  archive.archived = true;
  await(p.goals().updateGoal(archived, archive));
  ASSERT_TRUE(waitUntil([&] { return stored.size() == 1 && stored[0].goalId.has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return child(page, "dailyAppointmentRow") && child(page, "dailyAppointmentRow")->findChild<GoalFlag*>(); }));
  tap(child(page, "dailyAppointmentRow"));
  ASSERT_NE(p.waitForSheet(QStringLiteral("appointmentRockSwitch")), nullptr);
  EXPECT_EQ(labelText(p.sheet(), "appointmentGoalText"), QStringLiteral("不挂目标"));
  // The rock switch is turned on. Saving then sets this week's rock week and drops the stale goal
  // link.
  tap(child(p.sheet(), "appointmentRockSwitch"));
  tap(child(p.sheet(), "appointmentSave"));
  ASSERT_TRUE(p.waitSheetClosed());
  ASSERT_TRUE(waitUntil([&] { return stored.size() == 1 && stored[0].rockWeek.has_value(); }));
  EXPECT_EQ(stored[0].rockWeek, std::optional<QString>("2024-05-06"));
  EXPECT_EQ(stored[0].goalId, std::nullopt);

  ASSERT_TRUE(waitUntil([&] { return child(page, "dailyAppointmentRow") && child(page, "dailyAppointmentRow")->findChild<RockSeal*>(); }));
  tap(child(page, "dailyAppointmentRow"));
  // Deleting from the sheet closes it, empties the stored list and brings back the empty text on
  // the page.
  tap(p.waitForSheet(QStringLiteral("appointmentDelete")));
  ASSERT_TRUE(p.waitSheetClosed());
  ASSERT_TRUE(waitUntil([&] { return stored.isEmpty(); }));
  ASSERT_TRUE(waitUntil([&] { return shown(page, "dailyAppointmentsEmpty"); }));
}

TEST(DailyPage, AStoreThatCannotOpenSaysSoOnce) {
  testing_support::ScratchDir folder{QStringLiteral("daily")};
  // A folder where the database file should be: opening it fails.
  Planner p({}, folder.path());
  DailyPage* page = openPage(p);
  ASSERT_TRUE(waitUntil([&] { return !page->findChildren<QMessageBox*>("dailyStoreFailureDialog").isEmpty(); }));
  p.settle();
  const auto dialogs = page->findChildren<QMessageBox*>("dailyStoreFailureDialog");
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_FALSE(dialogs[0]->text().isEmpty());
}

// Not a check: renders the screens for a look beside their description.
TEST(Screenshots, DailyPageAndSheets) {
  theme::applyInkTheme(*qApp);
  // Images go to the folder named by the build macro, which is created if needed.
  const QString folder = QStringLiteral(TAVRIN_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  {
    // The first planner lives inside a block, so its window is gone before the second planner is
    // built.
    Planner p({{"guideSeen", false}});
    DailyPage* page = openPage(p);
    waitUntil([&] { return shown(page, "dailyGuideBanner"); });
    p.window->grab().save(folder + "/daily_empty.png");
  }
  Planner p({{"guideSeen", true}});
  const qint64 goal = p.addGoal(QStringLiteral("跑完半程马拉松"), GoalType::Long);
  const qint64 a1 = p.addTask(QStringLiteral("完成季度报告初稿"), kToday, TaskPriority::A, 0, QStringLiteral("2024-05-06"), goal);
  p.addTask(QStringLiteral("给客户回电话"), kToday, TaskPriority::A, 1);
  const qint64 b1 = p.addTask(QStringLiteral("晨跑五公里"), kToday, TaskPriority::B, 0, std::nullopt, goal);
  const qint64 b2 = p.addTask(QStringLiteral("买菜"), kToday, TaskPriority::B, 1);
  p.addTask(QStringLiteral("整理书架上的旧杂志，挑出想留下的几本，其余的送到社区回收点"), kToday, TaskPriority::C, 0);
  await(p.tasks().completeTask(b1));
  await(p.tasks().cancelTask(b2));
  await(p.appointments().addAppointment(kToday, 570, 630, QStringLiteral("项目例会"), goal));
  await(p.appointments().addAppointment(kToday, 840, 900, QStringLiteral("牙医"), std::nullopt, QStringLiteral("2024-05-06")));
  await(p.container->read(journalRepoProvider).upsertEntry(kToday, QStringLiteral("## 早晨\n六点起床，**跑了五公里**。下午开会讨论了季度计划，晚上读了半小时书，感觉这一天过得很充实。")));
  await(p.container->read(weekRepoProvider).upsertPlan(QDate(2024, 5, 6), QStringLiteral("- 完成季度报告\n- 每天运动半小时")));
  DailyPage* page = openPage(p);
  waitUntil([&] { return shown(page, "dailyAppointmentRow") && tileFor(page, a1) && shown(page, "dailyWeekPlan"); });
  p.window->grab().save(folder + "/daily_full.png");

  // Waits for a sheet, settles, saves the window, and then dismisses the sheet so the next one
  // opens cleanly.
  auto grabSheet = [&](const QString& name, const QString& file) {
    p.waitForSheet(name);
    EXPECT_TRUE(testing_support::settle());
    p.window->grab().save(folder + "/" + file);
    p.sheet()->dismiss();
    p.waitSheetClosed();
  };
  tap(child(page->addTaskBar(), "addTaskGoalButton"));
  grabSheet(QStringLiteral("goalPickerSheet"), QStringLiteral("goal_picker.png"));
  tap(child(tileFor(page, a1), "dailyTaskTileBody"));
  grabSheet(QStringLiteral("taskEditSheet"), QStringLiteral("task_edit_sheet.png"));
  tap(child(page, "dailyAppointmentRow"));
  grabSheet(QStringLiteral("appointmentSheet"), QStringLiteral("appointment_sheet.png"));
  choose(tileFor(page, a1), QStringLiteral("forwarded"));
  grabSheet(QStringLiteral("inkDatePicker"), QStringLiteral("date_picker.png"));
  tap(tileFor(page, a1)->statusMark());
  EXPECT_TRUE(testing_support::settle());
  // The menu is saved only if it actually opened.
  if (kit::PopupMenu* menu = kit::PopupMenu::current()) {
    menu->grab().save(folder + "/status_menu.png");
    menu->close();
  }
}
