// The shared task components driven through their real widgets: the
// quick-add bar, the status mark, the goal picker, the task edit sheet and
// the ink date picker.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "common/theme/theme.h"
#include "common/widgets/add_task_bar.h"
#include "common/widgets/goal_picker_sheet.h"
#include "common/widgets/status_mark.h"
#include "common/widgets/task_edit_sheet.h"
#include "common/widgets/task_markers.h"
#include "support/planner_fixture.h"
#include "features/calendar/widgets/ink_date_picker.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/month_grid.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/toggle_switch.h"
#include "support/wait.h"

using namespace planner_test;

namespace {

// Sets the text directly, without key events, then submits it by Return in the input or by the
// send button. Tests can then cover both submit paths with the same text.
void typeAndSubmit(AddTaskBar* bar, const QString& text, bool withEnter) {
  bar->input()->setText(text);
  if (withEnter) {
    QTest::keyClick(bar->input(), Qt::Key_Return);
  } else {
    tap(child(bar, QStringLiteral("addTaskSend")));
  }
}

// Picks a goal row (or "不挂靠" with goalId 0) in the open goal picker.
void pickInGoalSheet(Planner& p, qint64 goalId) {
  // Waits for the picker's content. Each early return ends the helper after the tap, and FAIL only
  // returns from this helper, so the calling test keeps running after the failure.
  QWidget* list = p.waitForSheet(QStringLiteral("goalPickerSheet"));
  ASSERT_NE(list, nullptr);
  if (goalId == 0) return tap(child(list, QStringLiteral("goalPickerNone")));
  for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("goalPickRow"))) {
    // Each row carries the id of its goal in the goalId dynamic property, which is how a row is
    // matched to a goal here.
    if (row->property("goalId").toLongLong() == goalId) return tap(row);
  }
  FAIL() << "no row for goal " << goalId;
}

}  // namespace

TEST(AddTaskBar, AddsAtTheEndOfItsGroupAndIgnoresBlankInput) {
  Planner p;
  auto* bar = new AddTaskBar(kToday, TaskPriority::B, *p.container);
  p.show(bar);
  // The existing B task has sort order 4, so the B added later is expected to get 5. The A on the
  // next day, with order 7, must not affect today's A numbering.
  p.addTask(QStringLiteral("旧 B"), kToday, TaskPriority::B, 4);
  p.addTask(QStringLiteral("别的日子"), kToday.addDays(1), TaskPriority::A, 7);

  typeAndSubmit(bar, QStringLiteral("   "), true);  // blank: nothing written, nothing cleared
  EXPECT_EQ(bar->input()->text(), QStringLiteral("   "));
  // The blank submit left the spaces in place, so the field is cleared by hand before the next
  // case.
  bar->input()->clear();

  // The chosen chip stays in effect for later submits: the second A below is sent without tapping
  // A again.
  tap(child(bar, QStringLiteral("addTaskPriorityA")));
  typeAndSubmit(bar, QStringLiteral("  第一个 A  "), false);
  EXPECT_TRUE(bar->input()->text().isEmpty());  // cleared at once, before the write
  // Writes finish asynchronously, so the day's count is polled. It starts from the one existing B
  // and grows by one per accepted submit.
  ASSERT_TRUE(waitUntil([&] { return p.day(kToday).size() == 2; }));
  typeAndSubmit(bar, QStringLiteral("第二个 A"), true);
  ASSERT_TRUE(waitUntil([&] { return p.day(kToday).size() == 3; }));
  tap(child(bar, QStringLiteral("addTaskPriorityB")));
  typeAndSubmit(bar, QStringLiteral("新 B"), true);
  ASSERT_TRUE(waitUntil([&] { return p.day(kToday).size() == 4; }));

  QStringList seen;
  // Each row is rendered as priority letter, sort order and title, for example "B5 新 B", so one
  // list comparison checks order, numbering and trimming together.
  for (const Task& t : p.day(kToday)) seen << QStringLiteral("%1%2 %3").arg(t.priority.text()).arg(t.sortOrder).arg(t.title);
  // Trimmed titles; the first A of the day gets 0 whatever other days hold;
  // a B goes after the largest B.
  EXPECT_EQ(seen, (QStringList{"A0 第一个 A", "A1 第二个 A", "B4 旧 B", "B5 新 B"}));
}

TEST(AddTaskBar, RockIsForOneTaskAndTheGoalStaysLinked) {
  Planner p;
  const QDate sunday(2024, 5, 12);
  // addGoal creates a value first and files the new goal under it, returning the goal id.
  const qint64 goal = p.addGoal(QStringLiteral("跑完半马"));
  auto* bar = new AddTaskBar(sunday, TaskPriority::B, *p.container);
  p.show(bar);

  tap(child(bar, QStringLiteral("addTaskGoalButton")));
  pickInGoalSheet(p, goal);
  // The picker answers asynchronously, so the bar's linked goal is polled before its goal line is
  // checked.
  ASSERT_TRUE(waitUntil([&] { return bar->linkedGoal().has_value(); }));
  EXPECT_TRUE(child(bar, QStringLiteral("addTaskGoalLine"))->isVisible());
  EXPECT_EQ(child<kit::ElidedLabel>(bar, QStringLiteral("addTaskGoalText"))->text(), QStringLiteral("目标：跑完半马"));

  // The rock flag is read straight back. After the next submit it must already be off, before the
  // write has completed.
  tap(child(bar, QStringLiteral("addTaskRockToggle")));
  EXPECT_TRUE(bar->rockFlag());
  typeAndSubmit(bar, QStringLiteral("石头"), true);
  EXPECT_FALSE(bar->rockFlag());  // switched off at once
  ASSERT_TRUE(waitUntil([&] { return p.day(sunday).size() == 1; }));
  typeAndSubmit(bar, QStringLiteral("沙子"), true);
  ASSERT_TRUE(waitUntil([&] { return p.day(sunday).size() == 2; }));

  const QList<Task> tasks = p.day(sunday);
  // A Sunday belongs to the week of the Monday six days before.
  EXPECT_EQ(tasks[0].rockWeek, std::optional<QString>("2024-05-06"));
  // Only the first task has a rock week. The second was sent after the flag had reset, yet it
  // still carries the goal, as the next two lines check.
  EXPECT_EQ(tasks[1].rockWeek, std::nullopt);
  EXPECT_EQ(tasks[0].goalId, std::optional<qint64>(goal));
  EXPECT_EQ(tasks[1].goalId, std::optional<qint64>(goal));

  // Unlinking with the close button; the next task has no goal.
  tap(child(bar, QStringLiteral("addTaskGoalClear")));
  // The close button clears the link immediately, with no asynchronous step to wait for.
  EXPECT_FALSE(bar->linkedGoal().has_value());
  typeAndSubmit(bar, QStringLiteral("无目标"), true);
  ASSERT_TRUE(waitUntil([&] { return p.day(sunday).size() == 3; }));
  EXPECT_EQ(p.day(sunday)[2].goalId, std::nullopt);
}

// Sends that follow each other before any answer came back, the last one
// just before the bar (its page, the program) goes.
TEST(AddTaskBar, QuickSendsTakeTheirOwnPlacesAndTheLastIsWrittenWhenTheBarGoes) {
  Planner p;
  auto* bar = new AddTaskBar(kToday, TaskPriority::B, *p.container);
  p.show(bar);
  // The three Returns are sent without waiting for any write to finish. Each send must still claim
  // its own place, 0, 1 and 2, instead of all three reading the same largest B.
  for (const char* title : {"一", "二", "三"}) typeAndSubmit(bar, QString::fromUtf8(title), true);
  // The bar is deleted while writes may still be pending. The three rows must still reach the
  // database.
  delete bar;
  ASSERT_TRUE(waitUntil([&] { return p.day(kToday).size() == 3; }));
  QStringList seen;
  for (const Task& t : p.day(kToday)) seen << QStringLiteral("%1%2 %3").arg(t.priority.text()).arg(t.sortOrder).arg(t.title);
  EXPECT_EQ(seen, (QStringList{"B0 一", "B1 二", "B2 三"}));
}

TEST(AddTaskBar, AFailedAddGivesTheTextBack) {
  Planner p;
  auto* bar = new AddTaskBar(kToday, TaskPriority::B, *p.container);
  p.show(bar);
  await(p.db->close());  // every later job fails
  // The spy is attached before the submit so the single addFailed emission is not missed.
  QSignalSpy failed(bar, &AddTaskBar::addFailed);
  typeAndSubmit(bar, QStringLiteral("写不进去"), true);
  ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
  // The input was cleared on submit, and the failure puts the typed text back so nothing is lost.
  EXPECT_EQ(bar->input()->text(), QStringLiteral("写不进去"));
}

// The theme's button rules once stretched the chips into 28 x 36 pills.
TEST(AddTaskBar, PriorityChipsAreRoundTwentyEightPixelsAndOnlyTheChosenIsFilled) {
  // The ink theme is applied to the whole application so its style sheet acts on the chips, which
  // is what the size check below is about.
  theme::applyInkTheme(*qApp);
  Planner p;
  auto* bar = new AddTaskBar(kToday, TaskPriority::B, *p.container);
  p.show(bar);
  for (const char* letter : {"A", "B", "C"}) {
    SCOPED_TRACE(letter);
    auto* chip = child<QPushButton>(bar, QStringLiteral("addTaskPriority") + QLatin1String(letter));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->size(), QSize(28, 28));
    // The bar is grabbed again for each chip. Point (14, 20) lies inside a 28-pixel circle, while
    // (1, 1) lies in the corner that a circle leaves unpainted.
    const QImage image = bar->grab().toImage();
    const QPoint at = chip->mapTo(bar, QPoint(0, 0));
    const QColor centre = image.pixelColor(at + QPoint(14, 20)).toRgb();
    const QColor corner = image.pixelColor(at + QPoint(1, 1)).toRgb();
    // B is the priority the bar was built with, so only its chip should be filled with the seal
    // red.
    const bool chosen = QLatin1String(letter) == QLatin1String("B");
    EXPECT_EQ(centre == theme::kSealRed, chosen) << centre.name().toStdString();
    EXPECT_NE(corner, theme::kSealRed) << "a circle leaves its corners empty";
  }
}

TEST(StatusMark, GlyphsAndMenuCallExactlyOneCallback) {
  struct Case {
    QString status;
    QString glyph;
  };
  // Each status text goes through the stored-code wrapper, as a value read from the database
  // would. An unparsed code such as "someday" falls back to orDefault.
  for (const Case& c : {Case{"done", "✓"}, Case{"forwarded", "→"}, Case{"cancelled", "✗"}, Case{"undone", "○"},
                        Case{"open", ""}, Case{"someday", ""}}) {
    // A code this build does not know is drawn as an open task.
    EXPECT_EQ(StatusMark::symbol(codes::Stored<TaskStatus>::fromText(c.status).orDefault()), c.glyph)
        << c.status.toStdString();
  }

  QStringList calls;
  QWidget host;
  // The three callbacks record, in order, a status change with its text, a forward and a delete.
  // The 28 is the size later checked as 28 x 28.
  auto* mark = new StatusMark(
      TaskStatus::Done, [&](TaskStatus s) { calls << "status:" + codes::text(s); }, [&] { calls << "forward"; },
      [&] { calls << "delete"; }, 28, &host);
  host.show();
  EXPECT_EQ(mark->size(), QSize(28, 28));
  EXPECT_EQ(mark->toolTip(), QStringLiteral("更改任务状态"));

  // Every entry is offered whatever the status, in this order.
  QPointer<kit::PopupMenu> menu = mark->openMenu();
  EXPECT_EQ(menu->values(), (QStringList{"done", "forwarded", "cancelled", "undone", "open", "delete"}));
  for (const QString& v : menu->values()) EXPECT_TRUE(menu->entryWidget(v)->isEnabled());
  // Closing the menu and settling the event loop must not call any callback.
  menu->close();
  EXPECT_TRUE(testing_support::settle());
  EXPECT_TRUE(calls.isEmpty());  // closed without a choice

  // Each round taps the mark to open a fresh menu and picks one entry. The recorded list shows
  // that forwarded and delete go to their own callbacks, while every other entry goes to the
  // status callback, even done on a mark that is already done.
  for (const char* v : {"done", "forwarded", "cancelled", "undone", "open", "delete"}) {
    tap(mark);
    ASSERT_NE(kit::PopupMenu::current(), nullptr);
    tap(kit::PopupMenu::current()->entryWidget(v));
  }
  EXPECT_EQ(calls, (QStringList{"status:done", "forward", "status:cancelled", "status:undone", "status:open", "delete"}));
}

TEST(RockSeal, ActiveWinsOverMuted) {
  // The first flag wins when both flags are set. With only the second set the seal is muted, and
  // with neither it is plain.
  EXPECT_EQ(RockSeal(20, true, true).look(), RockSeal::Look::Active);
  EXPECT_EQ(RockSeal(20, false, true).look(), RockSeal::Look::Muted);
  EXPECT_EQ(RockSeal(14, false, false).look(), RockSeal::Look::Plain);
}

TEST(GoalPicker, ShowsGroupsChecksTheLinkedGoalAndAnswers) {
  Planner p;
  auto* anchor = new QWidget;
  p.show(anchor);

  // No goals: "不挂靠" (checked) and the hint only.
  auto empty = goal_picker_sheet::showGoalPickerSheet(anchor, *p.container, std::nullopt);
  QWidget* list = p.waitForSheet(QStringLiteral("goalPickerSheet"));
  ASSERT_NE(list, nullptr);
  EXPECT_NE(child(child(list, "goalPickerNone"), "goalPickCheck"), nullptr);
  EXPECT_NE(child(list, "goalPickerEmpty"), nullptr);
  EXPECT_TRUE(list->findChildren<QWidget*>("goalPickRow").isEmpty());
  p.sheet()->dismiss();
  ASSERT_TRUE(waitUntil([&] { return empty.isFinished(); }));
  EXPECT_FALSE(empty.result().has_value());  // dismissed: nothing

  // Two values with one goal each. Deleting the second value leaves its goal active but without a
  // value, so that goal falls into the uncategorised group, listed after the named value.
  const qint64 health = await(p.goals().addValue(QStringLiteral("健康"), 0, QString()));
  const qint64 run = await(p.goals().addGoal(QStringLiteral("跑步"), GoalType::Long, health));
  const qint64 study = await(p.goals().addValue(QStringLiteral("学习"), 1, QString()));
  const qint64 loose = await(p.goals().addGoal(QStringLiteral("读书"), GoalType::Mid, study));
  await(p.goals().deleteValue(study));  // its goal stays active, without a value
  // The picker opens with the second goal linked, so only that row has a check and the no-goal row
  // loses its check.
  auto picked = goal_picker_sheet::showGoalPickerSheet(anchor, *p.container, loose);
  list = p.waitForSheet(QStringLiteral("goalPickerSheet"));
  ASSERT_NE(list, nullptr);
  QStringList headers;
  for (QWidget* h : list->findChildren<QWidget*>("goalGroupHeader")) headers << h->findChild<QLabel*>()->text();
  EXPECT_EQ(headers, (QStringList{"健康", "未分类"}));
  QList<QWidget*> rows = list->findChildren<QWidget*>("goalPickRow");
  ASSERT_EQ(rows.size(), 2);
  // The badge shows the goal type: the long goal is in row 0 and the mid goal in row 1.
  EXPECT_EQ(child<QLabel>(rows[0], "goalTypeBadge")->text(), QStringLiteral("长期"));
  EXPECT_EQ(child<QLabel>(rows[1], "goalTypeBadge")->text(), QStringLiteral("中期"));
  EXPECT_EQ(child(rows[0], "goalPickCheck"), nullptr);
  EXPECT_NE(child(rows[1], "goalPickCheck"), nullptr);
  EXPECT_EQ(child(child(list, "goalPickerNone"), "goalPickCheck"), nullptr);
  tap(rows[0]);
  ASSERT_TRUE(waitUntil([&] { return picked.isFinished(); }));
  ASSERT_TRUE(picked.result().has_value());
  // A picked row answers a result whose goal has that row's id.
  EXPECT_EQ(picked.result()->goal->id, run);

  // Choosing the no-goal row answers a result with an empty goal. Dismissal, earlier, answered no
  // result at all.
  auto unlinked = goal_picker_sheet::showGoalPickerSheet(anchor, *p.container, run);
  pickInGoalSheet(p, 0);
  ASSERT_TRUE(waitUntil([&] { return unlinked.isFinished(); }));
  ASSERT_TRUE(unlinked.result().has_value());
  EXPECT_FALSE(unlinked.result()->goal.has_value());
}

TEST(GoalPicker, DrawsItsDragHandleAboveTheTitle) {
  Options options;
  options.inkTheme = true;
  Planner p(options);
  auto* anchor = new QWidget;
  p.show(anchor);
  auto picked = goal_picker_sheet::showGoalPickerSheet(anchor, *p.container, std::nullopt);
  ASSERT_NE(p.waitForSheet(QStringLiteral("goalPickerSheet")), nullptr);
  ASSERT_TRUE(testing_support::settle());
  // The handle is looked up in the sheet's panel, and its position is compared with the first
  // label found in the sheet.
  QWidget* panel = p.sheet()->panel();
  auto* handle = panel->findChild<QWidget*>(QStringLiteral("bottomSheetHandle"));
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->isVisible());
  EXPECT_EQ(handle->size(), QSize(36, 4));
  auto* title = p.sheet()->findChild<QLabel*>();
  ASSERT_NE(title, nullptr);
  // In panel coordinates, the handle's bottom edge must lie above the title's top edge.
  EXPECT_LT(handle->mapTo(panel, QPoint(0, handle->height())).y(), title->mapTo(panel, QPoint(0, 0)).y());
  // Drawn in the rule-line colour on the paper, as the picture shows it.
  const QImage picture = panel->grab().toImage();
  const QPoint middle = handle->mapTo(panel, handle->rect().center());
  EXPECT_EQ(QColor(picture.pixel(middle)), theme::kRuleLine);
  p.sheet()->dismiss();
  ASSERT_TRUE(waitUntil([&] { return picked.isFinished(); }));
}

TEST(GoalPicker, AnswersNothingWhenTheCallerHasGone) {
  Planner p;
  auto* anchor = new QWidget;
  p.show(anchor);
  auto picked = goal_picker_sheet::showGoalPickerSheet(anchor, *p.container, std::nullopt);
  delete anchor;  // before the goals have loaded
  // Deleting the anchor must still finish the future, with no result. The sheet must then be gone
  // once the event loop settles.
  ASSERT_TRUE(waitUntil([&] { return picked.isFinished(); }));
  EXPECT_FALSE(picked.result().has_value());
  EXPECT_TRUE(testing_support::settle());
  EXPECT_EQ(p.sheet(), nullptr);
}

namespace {

// One row of the rock-rule table: the task's stored date and rock week, the switch state wanted at
// save, whether the hint should show, and the date and rock week expected afterwards.
struct EditCase {
  const char* name;
  std::optional<QDate> date;
  std::optional<QString> rockWeek;
  bool rockOn;  // the switch when saving
  bool hintShown;
  std::optional<QDate> savedDate;
  std::optional<QString> savedRock;
};

}  // namespace

TEST(TaskEditSheet, RockRules) {
  // 1 May 2024 is the dated task's day. The table expects 2024-04-29 as its rock week.
  const QDate lastWeek(2024, 5, 1);
  const EditCase cases[] = {
      // Undated and switched on: the hint shows and the task lands today, in this week.
      {"undated on", std::nullopt, std::nullopt, true, true, kToday, QString("2024-05-06")},
      // Dated: its own date's week, even if the rock week was another.
      {"dated on", lastWeek, QString("2024-05-06"), true, false, lastWeek, QString("2024-04-29")},
      // Off: the rock week goes, the date stays.
      {"dated off", lastWeek, QString("2024-04-29"), false, false, lastWeek, std::nullopt},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own planner, so tasks and sheets from one case cannot leak into the
    // next.
    Planner p;
    auto* anchor = new QWidget;
    p.show(anchor);
    const qint64 id = p.addTask(QStringLiteral("写周报"), c.date, TaskPriority::B, 0, c.rockWeek);
    auto closed = task_edit_sheet::showTaskEditSheet(anchor, *p.container, p.task(id));
    auto* sw = p.waitForSheet<kit::ToggleSwitch>(QStringLiteral("taskEditRockSwitch"));
    ASSERT_NE(sw, nullptr);
    // The switch starts from the task's stored rock week, so it is tapped only when that differs
    // from the wanted state.
    if (sw->isChecked() != c.rockOn) tap(sw);
    EXPECT_EQ(child(p.sheet(), "taskEditRockHint")->isVisible(), c.hintShown);
    tap(child(p.sheet(), "taskEditSave"));
    ASSERT_TRUE(waitUntil([&] { return closed.isFinished(); }));
    const Task saved = p.task(id);
    EXPECT_EQ(saved.date, c.savedDate);
    EXPECT_EQ(saved.rockWeek, c.savedRock);
  }
}

TEST(TaskEditSheet, TitleCheckPriorityAndStaleGoal) {
  Planner p;
  auto* anchor = new QWidget;
  p.show(anchor);
  const qint64 archived = p.addGoal(QStringLiteral("旧目标"));
  // The goal is archived before the task links to it. The sheet therefore opens on a link to a
  // goal it no longer offers.
  GoalUpdate archive;
  archive.archived = true;
  await(p.goals().updateGoal(archived, archive));
  const qint64 id = p.addTask(QStringLiteral("原标题"), kToday, TaskPriority::B, 0, std::nullopt, archived);
  // An A with order 3 means that switching the edited task to A should give it order 4.
  p.addTask(QStringLiteral("已有 A"), kToday, TaskPriority::A, 3);

  // An undo bar on the page does not hold the sheet's message back.
  p.snackBars->show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [] {}, 5000});
  auto closed = task_edit_sheet::showTaskEditSheet(anchor, *p.container, p.task(id));
  auto* title = p.waitForSheet<QLineEdit>(QStringLiteral("taskEditTitleInput"));
  ASSERT_NE(title, nullptr);
  // An archived goal is not offered: the row says "不挂目标".
  EXPECT_EQ(child<kit::ElidedLabel>(p.sheet(), "taskEditGoalText")->text(), QStringLiteral("不挂目标"));
  // A title of only spaces is refused. The message appears in the sheet's own snack-bar host, the
  // page's bar keeps its undo, and the stored title is untouched.
  title->setText(QStringLiteral("   "));
  tap(child(p.sheet(), "taskEditSave"));
  auto* sheetBars = p.sheet()->findChild<kit::SnackBarHost*>();
  ASSERT_NE(sheetBars, nullptr);
  ASSERT_TRUE(sheetBars->current().has_value());
  EXPECT_EQ(sheetBars->current()->text, QStringLiteral("任务标题不能为空"));
  EXPECT_EQ(p.snackText(), QStringLiteral("已删除"));  // the undo stays available
  EXPECT_NE(p.sheet(), nullptr);                         // the sheet stays open
  EXPECT_EQ(p.task(id).title, QStringLiteral("原标题"));

  // Surrounding spaces are trimmed on save, and Return in the title field saves just as the button
  // does.
  title->setText(QStringLiteral(" 新标题 "));
  tap(child(p.sheet(), "taskEditPriorityA"));
  QTest::keyClick(title, Qt::Key_Return);  // Enter saves
  ASSERT_TRUE(waitUntil([&] { return closed.isFinished(); }));
  const Task saved = p.task(id);
  EXPECT_EQ(saved.title, QStringLiteral("新标题"));
  EXPECT_EQ(saved.priority, TaskPriority::A);
  EXPECT_EQ(saved.sortOrder, 4);            // after the day's other A
  EXPECT_EQ(saved.goalId, std::nullopt);    // the stale link is removed
}

TEST(InkDatePicker, AnswersTheTappedDayOrThePoolAndClampsItsStart) {
  Planner p;
  auto* anchor = new QWidget;
  p.show(anchor);

  // Without an initial day it opens on the current month.
  auto day = ink_date_picker::showInkDatePicker(anchor, QStringLiteral("选个日子"));
  auto* grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->month(), QDate(2024, 5, 1));
  EXPECT_FALSE(grid->selectedDate().isValid());  // no day shows as selected
  EXPECT_EQ(child(p.sheet(), "inkDatePickerPool"), nullptr);
  // The grid is sized to its hint so that cellRect gives real positions for the click.
  grid->resize(grid->sizeHint());
  const QRect cell = grid->cellRect(QDate(2024, 5, 20));
  QTest::mouseClick(grid, Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(waitUntil([&] { return day.isFinished(); }));
  ASSERT_TRUE(day.result().has_value());
  EXPECT_EQ(day.result()->date, std::optional<QDate>(QDate(2024, 5, 20)));

  // Initial days outside the allowed range are clamped: a 2019 start opens on January 2020, and a
  // 2040 start opens on December 2031.
  for (auto [initial, month] : {std::pair{QDate(2019, 6, 1), QDate(2020, 1, 1)}, std::pair{QDate(2040, 2, 1), QDate(2031, 12, 1)}}) {
    ink_date_picker::Options clamped;
    clamped.initialDate = initial;
    ink_date_picker::showInkDatePicker(anchor, QStringLiteral("范围外"), clamped);
    grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->month(), month);
    p.sheet()->dismiss();
    // Each sheet is dismissed and confirmed closed before the next one opens, so waitForSheet
    // cannot find the previous grid.
    ASSERT_TRUE(p.waitSheetClosed());
  }

  // With showPoolOption set, the pool entry appears. Choosing it answers a result with no date,
  // which is different from no result.
  ink_date_picker::Options pool;
  pool.showPoolOption = true;
  auto back = ink_date_picker::showInkDatePicker(anchor, QStringLiteral("顺延"), pool);
  tap(p.waitForSheet(QStringLiteral("inkDatePickerPool")));
  ASSERT_TRUE(waitUntil([&] { return back.isFinished(); }));
  ASSERT_TRUE(back.result().has_value());
  EXPECT_FALSE(back.result()->date.has_value());

  // Dismissing answers no result at all, so callers can tell "cancelled" apart from the pool's
  // dateless answer.
  auto dismissed = ink_date_picker::showInkDatePicker(anchor, QStringLiteral("算了"), pool);
  p.waitForSheet(QStringLiteral("inkDatePicker"));
  p.sheet()->dismiss();
  ASSERT_TRUE(waitUntil([&] { return dismissed.isFinished(); }));
  EXPECT_FALSE(dismissed.result().has_value());
}
