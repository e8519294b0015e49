// The assembled program as a keyboard-only user and a screen-reader user
// meet it: keys sent to the shown window, and what assistive technology reads
// through the accessible interfaces (names, roles, states, relations).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QColor>
#include <QDate>
#include <QImage>
#include <QInputMethodEvent>
#include <QLocale>
#include <QTest>
#include <QTextEdit>
#include <functional>

#include "host/main_window.h"
#include "program/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

QAccessibleInterface* accessibleOf(QWidget* w) { return w ? QAccessible::queryAccessibleInterface(w) : nullptr; }
QWidget* widgetOf(QAccessibleInterface* a) { return a ? qobject_cast<QWidget*>(a->object()) : nullptr; }

QString nameOf(QWidget* w) {
  QAccessibleInterface* a = accessibleOf(w);
  return a ? a->text(QAccessible::Name) : QString();
}
QString focusedName() { return nameOf(QApplication::focusWidget()); }

// A key goes where the keyboard's focus is; with none, to the active window.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr) << "no window takes keys";
  QTest::keyClick(target, k, modifiers);
}

// Tab (or Shift+Tab, or an arrow) until the focused control's name
// satisfies `wanted`.
bool tabUntil(const std::function<bool(const QString&)>& wanted, Qt::Key k = Qt::Key_Tab) {
  for (int i = 0; i < 120; ++i) {
    if (QApplication::focusWidget() && wanted(focusedName())) return true;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!target) return false;
    QTest::keyClick(target, k);
  }
  return wanted(focusedName());
}
bool tabTo(const QString& name, Qt::Key k = Qt::Key_Tab) {
  return tabUntil([&](const QString& n) { return n == name; }, k);
}

// Chinese text arrives from the input method as a committed string, into
// whatever has the focus.
void type(const QString& text) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QApplication::sendEvent(focused, &typed);
}

// The focused widget carries the visible focus mark.
bool focusMarked() {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return false;
  auto* mark = focused->findChild<QWidget*>(QStringLiteral("kitFocusMark"), Qt::FindDirectChildrenOnly);
  return mark && mark->isVisible();
}

void activate(AssembledProgram& program) {
  program.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&program.window()));
}

// Offscreen, no window manager hands the activation back to the window when
// a pop-up menu closes; this does what one would.
void menuClosed(AssembledProgram& program) {
  ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  activate(program);
}

// Gives the focus to the named control as the last Tab would have.
void focusByTab(AssembledProgram& program, QAccessible::Role role, const QString& name) {
  QWidget* w = widgetOf(program.waitFor(role, name, 5000));
  ASSERT_NE(w, nullptr) << name.toStdString();
  w->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w; })) << name.toStdString();
}

QAccessibleInterface* pressableStartingWith(AssembledProgram& program, const QString& prefix) {
  for (QAccessibleInterface* a : program.accessibles())
    if (testing_support::canPress(a) && a->text(QAccessible::Name).startsWith(prefix)) return a;
  return nullptr;
}

QString dayName(QDate day) { return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day()); }
QString monthTitle(QDate day) { return QStringLiteral("%1年%2月").arg(day.year()).arg(day.month()); }

// The day cell on show for `day`.
QAccessibleInterface* dayCell(AssembledProgram& program, QDate day) {
  return program.find(QAccessible::Button, dayName(day));
}

TEST(KeyboardAndReader, TheMonthOnShowIsAHeadingAndTheSelectedDayIsWhatTheGridSays) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("月历")));
  const QDate today = QDate::currentDate();
  ASSERT_NE(program.waitFor(QAccessible::Heading, monthTitle(today)), nullptr) << "the month is not said";

  const QDate chosen(today.year(), today.month(), 15);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, dayName(chosen)));
  ASSERT_TRUE(waitUntil([&] { return dayCell(program, chosen)->state().selected; }));
  QAccessibleInterface* grid = program.find(QAccessible::Grouping, QStringLiteral("日历"));
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->text(QAccessible::Description).contains(dayName(chosen))) << grid->text(QAccessible::Description).toStdString();

  // The keyboard's cursor moves to the 16th: that cell is focused, the 15th
  // stays the selected one, and the grid still names the 15th.
  activate(program);
  auto* gridWidget = widgetOf(grid);
  gridWidget->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return gridWidget->hasFocus(); }));
  key(Qt::Key_Right);
  const QDate next = chosen.addDays(1);
  EXPECT_TRUE(dayCell(program, next)->state().focused);
  EXPECT_FALSE(dayCell(program, next)->state().selected);
  EXPECT_TRUE(dayCell(program, chosen)->state().selected);
  const QString said = program.find(QAccessible::Grouping, QStringLiteral("日历"))->text(QAccessible::Description);
  EXPECT_TRUE(said.contains(dayName(chosen)) && !said.contains(dayName(next))) << said.toStdString();

  // Paging says the new month.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("下个月")));
  EXPECT_NE(program.waitFor(QAccessible::Heading, monthTitle(today.addMonths(1))), nullptr);
  EXPECT_EQ(program.find(QAccessible::Heading, monthTitle(today)), nullptr);
}

// While a sheet or a dialog is up, the page under its scrim is out of the
// tree a screen reader walks; once it goes, the page is back.
TEST(KeyboardAndReader, WhatAModalCoversIsHiddenWhileItIsUp) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("前一天")), nullptr);

  // A sheet over the daily page, then a dialog over the values page.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("添加约会")));
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("保存")), nullptr);
  for (const char* behind : {"前一天", "后一天", "今日", "更多"})
    EXPECT_EQ(program.findNamed(QString::fromUtf8(behind)), nullptr) << behind << " is reported behind the sheet";
  activate(program);
  key(Qt::Key_Escape);
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("前一天")), nullptr) << "the page did not come back";
  EXPECT_NE(program.findNamed(QStringLiteral("今日")), nullptr);

  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("更多")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("价值观与目标")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("一键添加示例（健康 · 家庭 · 专业成长）")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("健康")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("添加目标")));
  QAccessibleInterface* dialog = program.waitFor(QAccessible::Dialog, QStringLiteral("添加目标"));
  ASSERT_NE(dialog, nullptr);
  for (const char* behind : {"健康", "家庭", "返回", "更多"})
    EXPECT_EQ(program.findNamed(QString::fromUtf8(behind)), nullptr) << behind << " is reported behind the dialog";
  EXPECT_NE(testing_support::findAccessible(widgetOf(dialog), QAccessible::Button, QStringLiteral("取消")), nullptr);
  EXPECT_NE(program.find(QAccessible::Button, QStringLiteral("取消")), nullptr) << "the dialog is out of the tree too";
  ASSERT_TRUE(testing_support::answerDialog(&program.window(), QStringLiteral("添加目标"), QStringLiteral("取消")));
  EXPECT_NE(program.waitFor(QAccessible::Button, QStringLiteral("家庭")), nullptr);
}

// A sheet and a dialog give the focus back to the control that opened them,
// with its mark; the journal's "返回" gives it back to the card that opened
// the page; the editor opens with the focus in its text.
TEST(KeyboardAndReader, FocusGoesBackToWhatOpenedASheetADialogOrAPage) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  activate(program);

  focusByTab(program, QAccessible::Button, QStringLiteral("添加约会"));
  QWidget* opener = QApplication::focusWidget();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, QStringLiteral("保存")) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != opener; })) << "the sheet left the focus behind it";
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return program.findNamed(QStringLiteral("前一天")) != nullptr; }));
  EXPECT_EQ(QApplication::focusWidget(), opener) << "focus went to " << focusedName().toStdString();
  EXPECT_TRUE(focusMarked());

  QAccessibleInterface* card = pressableStartingWith(program, QStringLiteral("每日记事"));
  ASSERT_NE(card, nullptr);
  QWidget* cardWidget = widgetOf(card);
  cardWidget->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) != nullptr; }))
      << "the editor opened with the focus on " << focusedName().toStdString();
  EXPECT_TRUE(QApplication::focusWidget()->isVisible());
  ASSERT_TRUE(tabTo(QStringLiteral("返回"), Qt::Key_Backtab));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == cardWidget; }))
      << "focus went to " << focusedName().toStdString();
  EXPECT_TRUE(focusMarked());

  // The export dialog, opened from its row by keys and closed by Escape.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("更多")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("设置")));
  focusByTab(program, QAccessible::Button, QStringLiteral("导出全部数据"));
  QWidget* exportRow = QApplication::focusWidget();
  key(Qt::Key_Return);
  ASSERT_NE(program.waitFor(QAccessible::Dialog, QStringLiteral("导出完成")), nullptr);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Dialog, QStringLiteral("导出完成")) == nullptr; }));
  EXPECT_EQ(QApplication::focusWidget(), exportRow) << "focus went to " << focusedName().toStdString();
  EXPECT_TRUE(focusMarked());
}

// "顺延到哪一天" from a task's status menu, by keys: the picker's month has
// the focus on the day after the task's, drawn with a ring unlike today's
// circle, and Escape gives the focus back to the status control.
TEST(KeyboardAndReader, TheForwardPickerStartsOnItsDayWithAFocusOfItsOwn) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  activate(program);
  focusByTab(program, QAccessible::EditableText, QStringLiteral("快速添加任务"));
  type(QStringLiteral("晨跑"));
  key(Qt::Key_Return);
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("B1 晨跑")), nullptr);

  focusByTab(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态"));
  QWidget* status = QApplication::focusWidget();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return focusedName() == QStringLiteral("完成"); })) << focusedName().toStdString();
  key(Qt::Key_Down);
  ASSERT_EQ(focusedName(), QStringLiteral("顺延"));
  key(Qt::Key_Return);
  menuClosed(program);

  const QDate today = QDate::currentDate();
  const QDate tomorrow = today.addDays(1);
  ASSERT_TRUE(waitUntil([&] {
    QAccessibleInterface* focused = accessibleOf(QApplication::focusWidget());
    return focused && focused->role() == QAccessible::Grouping && QApplication::focusWidget()->isVisible();
  })) << "the focus is on " << focusedName().toStdString();
  QAccessibleInterface* start = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (start = dayCell(program, tomorrow)) != nullptr; }));
  EXPECT_TRUE(start->state().focused);
  if (QAccessibleInterface* now = dayCell(program, today)) EXPECT_FALSE(now->state().focused);

  // The ring's top: seal red on the keyboard's day, where today's cell has
  // only its pale fill or the paper.
  const QString shot = program.screenshot(QStringLiteral("a11y"), QStringLiteral("forward_picker_focus"));
  const QImage image(shot);
  auto ringTop = [&](QAccessibleInterface* cell) {
    const QRect r = cell->rect();
    const QPoint centre = program.window().mapFromGlobal(r.center());
    const int d = std::min(34, std::min(r.width(), r.height()) - 4);
    const QPoint at(centre.x(), centre.y() - (r.height() >= 40 ? 3 : 0) - d / 2 - 2);
    return QColor(image.pixel(int(at.x() * image.devicePixelRatio()), int(at.y() * image.devicePixelRatio())));
  };
  const QColor ring = ringTop(start);
  EXPECT_GT(ring.red(), ring.green() + 40) << ring.name().toStdString();
  if (QAccessibleInterface* now = dayCell(program, today)) {
    const QColor todays = ringTop(now);
    EXPECT_LT(todays.red(), todays.green() + 40) << todays.name().toStdString();
  }

  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == status; })) << focusedName().toStdString();
  EXPECT_TRUE(focusMarked());
}

// Names that say what they act on; a chosen chip checked, not described.
TEST(KeyboardAndReader, ControlsSayTheirObjectAndChoicesAreChecked) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  // The quick-add bar's priority chips: one of three, checked.
  QAccessibleInterface* a = program.waitFor(QAccessible::RadioButton, QStringLiteral("优先级 A"));
  QAccessibleInterface* b = program.find(QAccessible::RadioButton, QStringLiteral("优先级 B"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->state().checkable && b->state().checked);
  EXPECT_FALSE(a->state().checked);
  a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(waitUntil([&] {
    return program.find(QAccessible::RadioButton, QStringLiteral("优先级 A"))->state().checked &&
           !program.find(QAccessible::RadioButton, QStringLiteral("优先级 B"))->state().checked;
  }));

  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("更多")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("价值观与目标")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("一键添加示例（健康 · 家庭 · 专业成长）")));
  for (const char* value : {"健康", "家庭", "专业成长"}) {
    const QString name = QString::fromUtf8(value) + QStringLiteral(" 的更多操作");
    EXPECT_NE(program.waitFor(QAccessible::Button, name, 5000), nullptr) << name.toStdString();
  }
  EXPECT_EQ(program.findNamed(QStringLiteral("更多操作")), nullptr);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("健康")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("添加目标")));
  QAccessibleInterface* field = program.waitFor(QAccessible::EditableText, QStringLiteral("目标"));
  ASSERT_NE(field, nullptr);
  widgetOf(field)->setFocus();
  type(QStringLiteral("跑完半程马拉松"));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("添加")));
  EXPECT_NE(program.waitFor(QAccessible::Button, QStringLiteral("跑完半程马拉松 的目标操作")), nullptr);
  EXPECT_EQ(program.findNamed(QStringLiteral("目标操作")), nullptr);

  // The goal picker: the linked goal's row is the checked choice.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("今日")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("挂靠目标")));
  auto goalRow = [&] {
    for (QAccessibleInterface* row : program.accessibles())
      if (row->role() == QAccessible::RadioButton && row->text(QAccessible::Name).startsWith(QStringLiteral("跑完半程马拉松")))
        return row;
    return static_cast<QAccessibleInterface*>(nullptr);
  };
  QAccessibleInterface* none = program.waitFor(QAccessible::RadioButton, QStringLiteral("不挂靠"));
  QAccessibleInterface* goal = goalRow();
  ASSERT_NE(none, nullptr);
  ASSERT_NE(goal, nullptr) << "no goal row among the picker's choices";
  EXPECT_TRUE(none->state().checkable && none->state().checked);
  EXPECT_TRUE(goal->state().checkable && !goal->state().checked);
  goal->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("目标：跑完半程马拉松")) != nullptr; }));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("挂靠目标")));
  ASSERT_NE(program.waitFor(QAccessible::RadioButton, QStringLiteral("不挂靠")), nullptr);
  goal = goalRow();
  ASSERT_NE(goal, nullptr);
  EXPECT_TRUE(goal->state().checked);
  EXPECT_FALSE(program.find(QAccessible::RadioButton, QStringLiteral("不挂靠"))->state().checked);
}

// The weekly reminder's weekday: labelled "星期", its value the day; its
// closed list is nowhere in the tree, its open list is.
TEST(KeyboardAndReader, TheWeekdayIsLabelledAndItsClosedListIsHidden) {
  AssembledProgram program;
  // A weekly reminder set on Sundays by an earlier run.
  program.restart([] {
    program_test::writePreferences({{QStringLiteral("notif.weekly.enabled"), true},
                                    {QStringLiteral("notif.weekly.weekday"), 7}});
  });
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("更多")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("设置")));
  QAccessibleInterface* box = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles())
      if (a->role() == QAccessible::ComboBox) box = a;
    return box != nullptr;
  }));
  // What a screen reader walking the box's children meets as showing,
  // whatever its parents say.
  auto shownItems = [&] {
    QStringList out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
      for (int i = 0; depth < 4 && i < a->childCount(); ++i) {
        QAccessibleInterface* c = a->child(i);
        if (!c) continue;
        if (!c->state().invisible && !c->text(QAccessible::Name).isEmpty()) out << c->text(QAccessible::Name);
        walk(c, depth + 1);
      }
    };
    walk(box, 0);
    return out;
  };
  EXPECT_TRUE(shownItems().isEmpty()) << shownItems().join(QLatin1Char(' ')).toStdString() << " of a closed list";
  EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("星期")) << "the weekday is not named by its label";
  EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("周日"));
  const auto labels = box->relations(QAccessible::Label);
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.first().first->text(QAccessible::Name), QStringLiteral("星期"));

  activate(program);
  ASSERT_TRUE(testing_support::canPress(box));
  box->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(waitUntil([&] { return shownItems().contains(QStringLiteral("周一")); })) << "the open list is not said";
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_TRUE(shownItems().isEmpty()) << shownItems().join(QLatin1Char(' ')).toStdString() << " stayed after it closed";
}

// The whole task cycle by keys alone, on the month's selected day (whose
// list says each task's status): added with priority A, completed, deleted;
// then the journal opened from the daily page, written in and left.
TEST(KeyboardAndReader, ATaskCycleAndTheJournalByKeysAlone) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  activate(program);
  ASSERT_TRUE(tabTo(QStringLiteral("月历")));
  key(Qt::Key_Return);
  ASSERT_NE(program.waitFor(QAccessible::Heading, monthTitle(QDate::currentDate())), nullptr);

  ASSERT_TRUE(tabTo(QStringLiteral("任务")));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return focusedName() == QStringLiteral("要做的事"); })) << focusedName().toStdString();
  type(QStringLiteral("交水电费"));
  ASSERT_TRUE(tabTo(QStringLiteral("A 必须")));
  key(Qt::Key_Space);
  ASSERT_TRUE(program.find(QAccessible::RadioButton, QStringLiteral("A 必须"))->state().checked);
  ASSERT_TRUE(tabTo(QStringLiteral("保存")));
  key(Qt::Key_Return);
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("A 交水电费")), nullptr);

  auto statusSays = [&](const QString& status) {
    return waitUntil([&] {
      QAccessibleInterface* mark = program.find(QAccessible::ButtonMenu, QStringLiteral("更改任务状态"));
      return mark && mark->text(QAccessible::Description) == status;
    });
  };
  ASSERT_TRUE(tabTo(QStringLiteral("更改任务状态")));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return focusedName() == QStringLiteral("完成"); })) << focusedName().toStdString();
  key(Qt::Key_Return);
  menuClosed(program);
  ASSERT_TRUE(statusSays(QStringLiteral("状态：已完成")));

  // "删除" is the menu's last entry.
  ASSERT_TRUE(tabTo(QStringLiteral("更改任务状态")));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return focusedName() == QStringLiteral("完成"); })) << focusedName().toStdString();
  ASSERT_TRUE(tabTo(QStringLiteral("删除"), Qt::Key_Down));
  key(Qt::Key_Return);
  menuClosed(program);
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("已删除")) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, QStringLiteral("A 交水电费")) == nullptr; }));
  // Undone from the keyboard while the bar is up: the task comes back.
  key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("A 交水电费")), nullptr);

  // The journal: from the daily page's card, written in, left by "返回".
  ASSERT_TRUE(tabTo(QStringLiteral("今日")));
  key(Qt::Key_Return);
  ASSERT_TRUE(tabUntil([](const QString& n) { return n.startsWith(QStringLiteral("每日记事")); }));
  QWidget* card = QApplication::focusWidget();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) != nullptr; }));
  type(QStringLiteral("今天把账都结清了"));
  ASSERT_TRUE(tabTo(QStringLiteral("返回"), Qt::Key_Backtab));
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == card; })) << focusedName().toStdString();
  EXPECT_TRUE(waitUntil([&] { return focusedName().contains(QStringLiteral("今天把账都结清了")); }))
      << focusedName().toStdString();
}

}  // namespace
