// The month calendar and the master list in the assembled program, reached
// and driven as assistive technology does: tabs, day cells, buttons, fields
// and list rows found by their Chinese names and pressed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::taskStatusHeard;
using testing_support::waitUntil;

// Waits up to 5000 ms for an accessible with exactly this role and name, then sends it the press
// action an assistive tool would send. It returns false if nothing turns up in time or the
// accessible has no action interface, so the caller's ASSERT stops the test there.
bool pressNamed(AssembledProgram& program, QAccessible::Role role, const QString& name) {
  QAccessibleInterface* a = program.waitFor(role, name, 5000);
  if (!a || !a->actionInterface()) return false;
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// Types `text` into the field named `name`, as an input method commits it.
bool typeInto(AssembledProgram& program, const QString& name, const QString& text) {
  // The text is committed in one input method event rather than as key clicks, because Chinese
  // text cannot be typed key by key. The commit inserts at the cursor, so the final check only
  // passes if the field was empty beforehand.
  QAccessibleInterface* a = program.waitFor(QAccessible::EditableText, name, 5000);
  auto* field = a ? qobject_cast<QLineEdit*>(a->object()) : nullptr;
  if (!field) return false;
  field->setFocus();
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QApplication::sendEvent(field, &typed);
  return field->text() == text;
}

// Builds the accessible name of a month-view day cell, with month and day unpadded: 15 March gives
// "3月15日".
QString dayName(QDate day) { return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day()); }

// The description of the day cell named `name`, once it says `want`
// (after "今天 · " when the cell is today's).
bool dayDescribedAs(AssembledProgram& program, const QString& name, const QString& want) {
  // The cell is looked up again on each poll, so a cell rebuilt after a change is still found. If
  // the 15th is today, the description "今天 · 1 项任务" also counts as "1 项任务".
  return waitUntil([&] {
    QAccessibleInterface* cell = program.find(QAccessible::Button, name);
    if (!cell) return false;
    const QString said = cell->text(QAccessible::Description);
    return said == want || said == QStringLiteral("今天 · ") + want;
  });
}

// Matches any widget showing the text, not only a snack bar.
bool barShows(AssembledProgram& program, const QString& text) {
  return waitUntil([&] { return program.widgetShowing(text) != nullptr; });
}

}  // namespace

// One day on the month tab gets a task and an appointment, then has both removed. After each step
// the day cell's description must report the counts.
TEST(CalendarProgram, ADayIsSelectedFilledAndClearedByName) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_TRUE(pressNamed(program, QAccessible::PageTab, QStringLiteral("月历")));

  // The 15th of the shown month, wherever today falls.
  const QDate today = QDate::currentDate();
  // The 15th exists in every month, so this cell is always in the month first shown.
  const QDate day(today.year(), today.month(), 15);
  const QString cell = dayName(day);
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, cell));
  ASSERT_TRUE(program.find(QAccessible::Button, cell)->state().selected);

  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("任务")));
  ASSERT_TRUE(typeInto(program, QStringLiteral("要做的事"), QStringLiteral("交水电费")));
  ASSERT_TRUE(pressNamed(program, QAccessible::RadioButton, QStringLiteral("A 必须")));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("保存")));
  // A day-list task row is named by its priority letter and title.
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("A 交水电费")), nullptr);
  EXPECT_TRUE(dayDescribedAs(program, cell, QStringLiteral("1 项任务")));

  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("约会")));
  ASSERT_TRUE(typeInto(program, QStringLiteral("约会标题"), QStringLiteral("和老王喝茶")));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("保存")));
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("删除约会")), nullptr);
  // The description puts appointments before tasks, joined by " · ".
  EXPECT_TRUE(dayDescribedAs(program, cell, QStringLiteral("1 个约会 · 1 项任务")));
  program.screenshot(QStringLiteral("calendar"), QStringLiteral("calendar_tab_program"));

  // The task, done through its status menu: it still counts, and its mark
  // and its row say so.
  EXPECT_TRUE(taskStatusHeard(&program.window(), QStringLiteral("A 交水电费"), QStringLiteral("待办")));
  ASSERT_TRUE(pressNamed(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")));
  ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QStringLiteral("完成")));
  ASSERT_TRUE(taskStatusHeard(&program.window(), QStringLiteral("A 交水电费"), QStringLiteral("已完成")));
  // Marking the task done leaves it counted in the cell.
  EXPECT_TRUE(dayDescribedAs(program, cell, QStringLiteral("1 个约会 · 1 项任务")));
  // The appointment goes without a question; the task with an undo.
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("删除约会")));
  // The appointment goes at once, with no confirmation dialog.
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, QStringLiteral("删除约会")) == nullptr; }));
  EXPECT_TRUE(dayDescribedAs(program, cell, QStringLiteral("1 项任务")));
  ASSERT_TRUE(pressNamed(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")));
  ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QStringLiteral("删除")));
  ASSERT_TRUE(barShows(program, QStringLiteral("已删除")));
  // With the task also gone, the day shows its empty-day text until the undo below restores the
  // task.
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("这一天还是空白")) != nullptr; }));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("撤销")));
  EXPECT_NE(program.waitFor(QAccessible::Button, QStringLiteral("A 交水电费")), nullptr);
  EXPECT_TRUE(dayDescribedAs(program, cell, QStringLiteral("1 项任务")));

  // The month pages by its chevrons and keeps the selected day's list.
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("下个月")));
  // Once the month has paged forward, this month's 15th is no longer a cell. The selected day's
  // task row stays listed.
  EXPECT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, cell) == nullptr; }));
  EXPECT_NE(program.find(QAccessible::Button, QStringLiteral("A 交水电费")), nullptr);
}

// Two tasks go into the master list through its add sheet. One is then scheduled to a day and
// leaves the list. The other is deleted, brought back by undo, and opened by a press.
TEST(CalendarProgram, TheMasterListAddsSchedulesAndUndoesByName) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_TRUE(pressNamed(program, QAccessible::PageTab, QStringLiteral("待办")));
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("清单是空的。")) != nullptr; }));

  for (const QString& title : {QStringLiteral("修自行车"), QStringLiteral("学做饺子")}) {
    ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("添加任务")));
    ASSERT_TRUE(typeInto(program, QStringLiteral("想到什么记什么"), title));
    ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("添加")));
    // A new master-list row is named by its title followed by its age, which is 0 days on the day
    // it is added.
    ASSERT_NE(program.waitFor(QAccessible::ListItem, title + QStringLiteral(" 记下 0 天")), nullptr);
  }
  program.screenshot(QStringLiteral("calendar"), QStringLiteral("master_tab_program"));

  // A row's menu, from its menu action: scheduled to the 20th of next month.
  QAccessibleInterface* row = program.find(QAccessible::ListItem, QStringLiteral("修自行车 记下 0 天"));
  ASSERT_NE(row, nullptr);
  // The row's context menu is opened through its accessible menu action, not by a right click.
  row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QStringLiteral("排到某天")));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("下个月")));
  const QDate next = QDate::currentDate().addMonths(1);
  // Only year and month come from addMonths, and every month has a 20th, so this holds even when
  // today is the 31st.
  const QDate target(next.year(), next.month(), 20);
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, dayName(target)));
  EXPECT_TRUE(barShows(program, QStringLiteral("已排到 ") + dayName(target)));
  // A scheduled task leaves the master list.
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::ListItem, QStringLiteral("修自行车 记下 0 天")) == nullptr; }));

  // Deleted with an undo that brings it back.
  row = program.find(QAccessible::ListItem, QStringLiteral("学做饺子 记下 0 天"));
  ASSERT_NE(row, nullptr);
  row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QStringLiteral("删除")));
  // With the first task scheduled away, deleting the second empties the list.
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("清单是空的。")) != nullptr; }));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("撤销")));
  row = program.waitFor(QAccessible::ListItem, QStringLiteral("学做饺子 记下 0 天"));
  ASSERT_NE(row, nullptr);

  // Press on a row opens it in the edit sheet, as a click does.
  row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("编辑任务")) != nullptr; }));
}

// Checks that the start-time picker for a new appointment is a dialog inside the main window. Its
// hour and minute wheels must expose value ranges and increase and decrease actions, and Enter
// must confirm the time into the sheet.
TEST(CalendarProgram, TheTimePickerIsDrawnInTheWindowAndItsWheelsAreSpinButtons) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_TRUE(pressNamed(program, QAccessible::PageTab, QStringLiteral("月历")));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("约会")));
  ASSERT_TRUE(typeInto(program, QStringLiteral("约会标题"), QStringLiteral("和老王喝茶 🍵")));
  QAccessibleInterface* start = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles())
      if (a->role() == QAccessible::Button && a->text(QAccessible::Name).startsWith(QStringLiteral("开始"))) start = a;
    return start != nullptr;
  }));
  // Presses the start button to open the start-time picker.
  start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

  // Inside the main window, over the sheet: no window of its own.
  QAccessibleInterface* dialog = program.waitFor(QAccessible::Dialog, QStringLiteral("开始时间"));
  ASSERT_NE(dialog, nullptr);
  auto* picker = qobject_cast<QWidget*>(dialog->object());
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->isWindow());
  // The picker is an embedded child of the main window, not a window of its own, and no other
  // top-level window may be visible.
  EXPECT_EQ(picker->window(), &program.window());
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_TRUE(top == &program.window() || !top->isVisible()) << top->metaObject()->className();

  struct Wheel {
    const char* name;
    int initial, maximum;
  };
  // A new appointment's picker starts at 9:00. Hours run from 0 to 23 and minutes from 0 to 59.
  for (const Wheel& w : {Wheel{"小时", 9, 23}, Wheel{"分钟", 0, 59}}) {
    SCOPED_TRACE(w.name);
    QAccessibleInterface* wheel = program.find(QAccessible::SpinBox, QString::fromUtf8(w.name));
    ASSERT_NE(wheel, nullptr);
    QAccessibleValueInterface* value = wheel->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), w.initial);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), w.maximum);
    ASSERT_NE(wheel->actionInterface(), nullptr);
    const QStringList actions = wheel->actionInterface()->actionNames();
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::decreaseAction()));
  }
  QAccessibleInterface* hours = program.find(QAccessible::SpinBox, QStringLiteral("小时"));
  QAccessibleInterface* minutes = program.find(QAccessible::SpinBox, QStringLiteral("分钟"));
  // Heard and turned: increase and decrease, then the keys on the focused wheel.
  hours->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  // One increase from 9 gives 10, and the Value text is the bare number.
  EXPECT_EQ(hours->valueInterface()->currentValue().toInt(), 10);
  EXPECT_EQ(hours->text(QAccessible::Value), QStringLiteral("10"));
  hours->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  hours->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  // Two decreases from 10 give 8.
  EXPECT_EQ(hours->valueInterface()->currentValue().toInt(), 8);
  auto* hourWheel = qobject_cast<QWidget*>(hours->object());
  ASSERT_NE(hourWheel, nullptr);
  // Acting on the wheel through accessibility gives it keyboard focus, so the key clicks below
  // reach it.
  EXPECT_TRUE(hourWheel->hasFocus());
  for (int i = 0; i < 3; ++i) QTest::keyClick(hourWheel, Qt::Key_Up);
  // Three Up keys from 8 give 11.
  EXPECT_EQ(hours->valueInterface()->currentValue().toInt(), 11);
  // Minutes before midnight's minute zero stay at zero; five up is five.
  minutes->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  for (int i = 0; i < 5; ++i) minutes->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  // A decrease at 0 stays at 0 instead of wrapping to 59. The five increases then reach 5, shown
  // padded to two digits, so the picker reads 11:05.
  EXPECT_EQ(minutes->text(QAccessible::Value), QStringLiteral("05"));
  EXPECT_NE(program.widgetShowing(QStringLiteral("11:05")), nullptr);
  program.screenshot(QStringLiteral("calendar"), QStringLiteral("time_picker_in_window"));

  // Enter confirms, and the sheet under it takes the time.
  QTest::keyClick(hourWheel, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Dialog, QStringLiteral("开始时间")) == nullptr; }));
  // The sheet's start button is renamed with the confirmed time.
  EXPECT_NE(program.waitFor(QAccessible::Button, QStringLiteral("开始 11:05")), nullptr);
}
