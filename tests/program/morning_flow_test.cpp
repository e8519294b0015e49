// The morning planning flow in the assembled program, reached and walked as
// a user with assistive technology does: from the daily page's invitation
// through the five pages and back to the daily page with the planned tasks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

const QString kBanner = QStringLiteral("开始今日计划 · 10 分钟 神圣的计划时刻，先谋后动");

void quickAdd(AssembledProgram& program, const QString& title) {
  QWidget* input = program.waitForWidget(QAccessible::EditableText, QStringLiteral("快速添加任务"));
  ASSERT_NE(input, nullptr);
  QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
  QInputMethodEvent typed;
  typed.setCommitString(title);
  QApplication::sendEvent(input, &typed);
  QTest::keyClick(input, Qt::Key_Return);
}

bool pressNamed(AssembledProgram& program, QAccessible::Role role, const QString& name) {
  QAccessibleInterface* a = program.waitFor(role, name, 5000);
  if (!a || !a->actionInterface()) return false;
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// Presses the bottom row's forward button and waits until the next page
// stands alone (the one before has slid out of view).
bool moveOn(AssembledProgram& program, const QString& button, const QString& nowShown, const QString& leftBehind) {
  if (!pressNamed(program, QAccessible::Button, button)) return false;
  if (!program.waitFor(QAccessible::StaticText, nowShown)) return false;
  return waitUntil([&] { return program.findNamed(leftBehind) == nullptr; });
}

}  // namespace

TEST(MorningFlowProgram, FromTheInvitationThroughFiveStepsBackToThePlannedDay) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();

  // Yesterday's open task, added on yesterday's page.
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("前一天")));
  quickAdd(program, QStringLiteral("写周报"));
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("B1 写周报")), nullptr);
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("回到今天")));

  ASSERT_NE(program.waitFor(QAccessible::Button, kBanner), nullptr);
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, kBanner));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("第 1 步 · 处置昨日")), nullptr);
  EXPECT_NE(program.findNamed(QStringLiteral("晨间计划")), nullptr);
  EXPECT_EQ(program.findNamed(QStringLiteral("今日")), nullptr) << "the flow covers the tabs";
  EXPECT_NE(program.findPressable(QStringLiteral("跳过")), nullptr);
  EXPECT_TRUE(program_test::unnamedControls(program).isEmpty()) << program_test::unnamedControls(program).join('\n').toStdString();
  program.screenshot(QStringLiteral("planning"), QStringLiteral("program_step1"));

  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("顺延到今天")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("昨日事，昨日毕")), nullptr);

  ASSERT_TRUE(moveOn(program, QStringLiteral("下一步"), QStringLiteral("今天要为哪件推进？"), QStringLiteral("昨日事，昨日毕")));
  EXPECT_NE(program.findNamed(QStringLiteral("本周还没写计划，可稍后到「本周」页补上")), nullptr);
  ASSERT_TRUE(moveOn(program, QStringLiteral("下一步"), QStringLiteral("从待安排任务取任务"), QStringLiteral("今天要为哪件推进？")));
  EXPECT_NE(program.findNamed(QStringLiteral("待安排任务是空的")), nullptr);
  ASSERT_TRUE(moveOn(program, QStringLiteral("下一步"), QStringLiteral("为今天的任务排优先级"), QStringLiteral("从待安排任务取任务")));

  // The task forwarded in the first step is here to rank.
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("写周报")), nullptr);
  EXPECT_TRUE(program_test::unnamedControls(program).isEmpty()) << program_test::unnamedControls(program).join('\n').toStdString();
  // The letters are a segmented choice: each toggles, as a click does.
  QAccessibleInterface* letterA = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles()) {
      if (a->text(QAccessible::Name) == QStringLiteral("写周报 的优先级 A") && a->actionInterface() &&
          a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        letterA = a;
    }
    return letterA != nullptr;
  }));
  letterA->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("A1")), nullptr);
  program.screenshot(QStringLiteral("planning"), QStringLiteral("program_step4"));

  ASSERT_TRUE(moveOn(program, QStringLiteral("完成计划"), QStringLiteral("今日计划完成"), QStringLiteral("为今天的任务排优先级")));
  EXPECT_NE(program.findNamed(QStringLiteral("今天有 1 件 A 级任务，先做最要紧的那件")), nullptr);
  EXPECT_EQ(program.findPressable(QStringLiteral("跳过")), nullptr);
  program.screenshot(QStringLiteral("planning"), QStringLiteral("program_step5"));

  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("完成")));
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("A1 写周报")), nullptr);
  EXPECT_NE(program.findNamed(QStringLiteral("今日")), nullptr);
  // Today is planned: the invitation is gone, and stays gone after a restart.
  EXPECT_TRUE(waitUntil([&] { return program.findNamed(kBanner) == nullptr; }));
  program.restart();
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("A1 写周报")), nullptr);
  EXPECT_EQ(program.findNamed(kBanner), nullptr);
}
