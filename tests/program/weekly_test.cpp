// The weekly tab in the assembled program, as a user reaches it: the "本周"
// tab, its controls named for assistive technology, and the plan card that
// opens the week-note editor, whose text is on the card after going back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

// The first visible pressable control whose name starts with `prefix`.
QAccessibleInterface* pressableStartingWith(AssembledProgram& program, const QString& prefix) {
  QAccessibleInterface* found = nullptr;
  waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles()) {
      if (testing_support::canPress(a) && a->text(QAccessible::Name).startsWith(prefix)) {
        found = a;
        return true;
      }
    }
    return false;
  });
  return found;
}

TEST(WeeklyProgram, ThePlanWrittenInItsEditorIsOnTheCardAfterGoingBack) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("本周")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("七天概览")), nullptr);
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("本周觉察")), nullptr);

  QStringList unnamed;
  for (QAccessibleInterface* a : program.accessibles()) {
    if (testing_support::canPress(a) && a->text(QAccessible::Name).trimmed().isEmpty()) unnamed << program_test::describe(a);
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
  for (const char* name : {"上一周", "下一周", "周计划"}) EXPECT_NE(program.findPressable(QString::fromUtf8(name)), nullptr) << name;
  EXPECT_NE(pressableStartingWith(program, QStringLiteral("周一")), nullptr) << "the day rows";
  program.screenshot(QStringLiteral("weekly"), QStringLiteral("weekly_tab_in_program"));

  QAccessibleInterface* card = pressableStartingWith(program, QStringLiteral("本周计划"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("本周计划 写下这周要做的事…"));
  card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

  QAccessibleInterface* field = program.waitFor(QAccessible::EditableText, QStringLiteral("写下这周要做的事…"));
  ASSERT_NE(field, nullptr);
  auto* input = qobject_cast<QWidget*>(field->object());
  ASSERT_NE(input, nullptr);
  ASSERT_NE(program.findPressable(QStringLiteral("预览")), nullptr);
  input->setFocus(Qt::MouseFocusReason);
  // Chinese text arrives from the input method as a committed string.
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("周三前交完报告"));
  QApplication::sendEvent(input, &typed);
  program.screenshot(QStringLiteral("weekly"), QStringLiteral("week_note_editor_in_program"));

  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("返回")));
  QAccessibleInterface* written = program.waitFor(QAccessible::Button, QStringLiteral("本周计划 周三前交完报告"));
  EXPECT_NE(written, nullptr) << "the save on leaving reached the card";
}

}  // namespace
