// The two guided flows in the assembled program, by keyboard and as a screen
// reader sees them: the ranking letters named for their task and kept focused
// while their change lands, the undated rows of the morning flow out of the
// tree on the other steps, Tab through a weekly step's content before its
// buttons, and Escape leaving either flow as its own way out does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "host/main_window.h"
#include "program/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

QWidget* widgetOf(QAccessibleInterface* a) { return a ? qobject_cast<QWidget*>(a->object()) : nullptr; }

QString nameOf(QWidget* w) {
  QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
  return a ? a->text(QAccessible::Name) : QString();
}

QAccessibleInterface* startingWith(AssembledProgram& program, const QString& prefix) {
  QAccessibleInterface* found = nullptr;
  waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles())
      if (!found && a->text(QAccessible::Name).startsWith(prefix)) found = a;
    return found != nullptr;
  });
  return found;
}

// Every interface under the window, hidden or not, as a screen reader that
// walks the whole tree meets them.
void walkAll(QAccessibleInterface* a, QList<QAccessibleInterface*>& out, int depth = 0) {
  if (!a || !a->isValid() || depth > 64) return;
  out << a;
  for (int i = 0; i < a->childCount(); ++i) walkAll(a->child(i), out, depth + 1);
}

// How many interfaces named `name` the tree reports as showing.
int showingNamed(AssembledProgram& program, const QString& name) {
  program.forgetItemViews();
  QList<QAccessibleInterface*> all;
  walkAll(QAccessible::queryAccessibleInterface(&program.window()), all);
  int n = 0;
  for (QAccessibleInterface* a : all)
    if (a->text(QAccessible::Name) == name && !a->state().invisible) ++n;
  return n;
}

void quickAdd(AssembledProgram& program, const QString& title) {
  QLineEdit* input = nullptr;
  for (auto* candidate : program.window().findChildren<QLineEdit*>(QStringLiteral("addTaskInput")))
    if (candidate->isVisible()) input = candidate;
  ASSERT_NE(input, nullptr);
  input->setFocus(Qt::MouseFocusReason);
  QInputMethodEvent typed;
  typed.setCommitString(title);
  QApplication::sendEvent(input, &typed);
  QTest::keyClick(input, Qt::Key_Return);
}

// The names focus walks through from `start` on each Tab, up to `stop`.
QStringList tabWalk(QWidget* start, const QString& stop) {
  start->setFocus(Qt::TabFocusReason);
  QStringList names;
  for (int i = 0; i < 60 && !names.contains(stop); ++i) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) break;
    QTest::keyClick(focused, Qt::Key_Tab);
    names << nameOf(QApplication::focusWidget());
  }
  return names;
}

}  // namespace

TEST(FlowKeysProgram, MorningRankingLettersAndHiddenRowsAsAScreenReaderMeetsThem) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  bool stored = false;
  program.restart([&] {
    stored = program_test::execInDatabaseFile(
        "INSERT INTO tasks (uuid, updated_at, title) VALUES ('5b1d7e2a-0000-4000-8000-000000000001', 1, '整理书架')");
  });
  ASSERT_TRUE(stored);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("晨跑"));
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("B1 晨跑")), nullptr);

  QAccessibleInterface* banner = startingWith(program, QStringLiteral("开始今日计划"));
  ASSERT_NE(banner, nullptr);
  banner->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("第 1 步 · 处置昨日")), nullptr);
  EXPECT_EQ(showingNamed(program, QStringLiteral("整理书架")), 0) << "the undated rows of a later step";

  // Each press waits for the page before to slide out: a press while the
  // pages still move is ignored.
  auto moveOn = [&](const char* title, const char* leftBehind) {
    if (!pressWhenShown(program, QAccessible::Button, QStringLiteral("下一步"))) return false;
    if (!program.waitFor(QAccessible::StaticText, QString::fromUtf8(title))) return false;
    return waitUntil([&] { return program.findNamed(QString::fromUtf8(leftBehind)) == nullptr; });
  };
  ASSERT_TRUE(moveOn("第 2 步 · 看本周", "昨日事，昨日毕"));
  ASSERT_TRUE(moveOn("第 3 步 · 取待安排", "今天要为哪件推进？"));
  ASSERT_TRUE(waitUntil([&] { return showingNamed(program, QStringLiteral("整理书架")) > 0; })) << "shown on its own step";
  ASSERT_TRUE(moveOn("第 4 步 · 排优先级", "从待安排任务取任务"));
  EXPECT_TRUE(waitUntil([&] { return showingNamed(program, QStringLiteral("整理书架")) == 0; }))
      << "the undated rows once their step has gone";

  // Each letter names its task, and the chosen one is checked.
  QAccessibleInterface* a = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (a = program.findNamed(QStringLiteral("晨跑 的优先级 A"))) != nullptr; }));
  QAccessibleInterface* b = program.findNamed(QStringLiteral("晨跑 的优先级 B"));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a->state().checkable);
  EXPECT_FALSE(a->state().checked);
  EXPECT_TRUE(b->state().checked);
  EXPECT_FALSE(b->text(QAccessible::Description).contains(QStringLiteral("已选")));

  // Space on "A": the task moves to the A group and the focus stays on "A".
  QWidget* letter = widgetOf(a);
  letter->setFocus(Qt::TabFocusReason);
  QTest::keyClick(letter, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return program.findNamed(QStringLiteral("A1 晨跑，待办")) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] {
    QAccessibleInterface* now = program.findNamed(QStringLiteral("晨跑 的优先级 A"));
    return now && now->state().checked;
  }));
  EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("晨跑 的优先级 A"));

  // Escape leaves the flow as "跳过" does.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return program_test::shownPage(program, "PlanningFlowPage") == nullptr; }));
  EXPECT_NE(program_test::shownPage(program, "DailyPage"), nullptr);
}

TEST(FlowKeysProgram, WeeklyTabWalksTheStepBeforeItsButtonsAndEscapeLeaves) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  bool stored = false;
  program.restart([&] {
    stored = program_test::execInDatabaseFile(
        "INSERT INTO governing_values (uuid, updated_at, name, statement, rank) VALUES "
        "('5b1d7e2a-0000-4000-8000-000000000002', 1, '健康', '', 0)");
  });
  ASSERT_TRUE(stored);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("本周")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("周计划")));
  QAccessibleInterface* thisWeek = startingWith(program, QStringLiteral("计划本周"));
  ASSERT_NE(thisWeek, nullptr);
  thisWeek->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("写上周复盘")), nullptr);

  // From the switcher, Tab reaches the step's own controls before "下一步".
  QWidget* switcher = widgetOf(startingWith(program, QStringLiteral("计划下周")));
  ASSERT_NE(switcher, nullptr);
  QStringList walk = tabWalk(switcher, QStringLiteral("下一步"));
  ASSERT_TRUE(walk.contains(QStringLiteral("下一步"))) << walk.join(u' ').toStdString();
  EXPECT_LT(walk.indexOf(QStringLiteral("写上周复盘")), walk.indexOf(QStringLiteral("下一步")))
      << walk.join(u' ').toStdString();
  EXPECT_NE(walk.indexOf(QStringLiteral("写上周复盘")), -1) << walk.join(u' ').toStdString();

  // The rocks step builds its fields once the values arrive, after the buttons.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("下一步")));
  ASSERT_NE(startingWith(program, QStringLiteral("本周的约会与已排任务（")), nullptr);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("下一步")));
  const QString field = QStringLiteral("这周为「健康」推进一件什么事？");
  ASSERT_NE(program.waitFor(QAccessible::EditableText, field), nullptr);
  walk = tabWalk(switcher, QStringLiteral("下一步"));
  ASSERT_TRUE(walk.contains(QStringLiteral("上一步"))) << walk.join(u' ').toStdString();
  EXPECT_NE(walk.indexOf(field), -1) << walk.join(u' ').toStdString();
  EXPECT_LT(walk.indexOf(field), walk.indexOf(QStringLiteral("上一步"))) << walk.join(u' ').toStdString();

  // Escape closes the flow as "关闭" does.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return program_test::shownPage(program, "WeeklyPlanningFlowPage") == nullptr; }));
  EXPECT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("七天概览")), nullptr);
}
