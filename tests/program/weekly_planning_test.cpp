// The weekly planning flow in the assembled program, walked as a user with
// assistive technology does: from the weekly tab's "周计划" through the
// steps, a big rock written on the rocks step, and back on the weekly page,
// which shows the rock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

// A governing value put into the program's database from outside, as an
// earlier run would have left it.
bool storeValue(const char* name) {
  // Inserts one row with a fixed uuid, updated_at of 1, an empty statement and rank 0. The name is
  // spliced into the SQL text as it is. The result is whatever execInDatabaseFile reports.
  return program_test::execInDatabaseFile(QByteArray("INSERT INTO governing_values (uuid, updated_at, name, statement, rank) VALUES "
                                                     "('a7f0c1d2-0000-4000-8000-000000000001', 1, '") +
                                          name + "', '', 0)");
}

// Retries through waitUntil until some accessible's name starts with the prefix, taking the first
// match. Unlike the weekly tab's helper, it does not require the control to be pressable.
QAccessibleInterface* namedStartingWith(AssembledProgram& program, const QString& prefix) {
  QAccessibleInterface* found = nullptr;
  // waitUntil's result is ignored; on timeout, found stays null and that null is returned.
  waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles()) {
      if (a->text(QAccessible::Name).startsWith(prefix)) {
        found = a;
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace

TEST(WeeklyPlanningProgram, FromTheWeeklyTabThroughTheStepsToARockOnTheWeek) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  bool stored = false;
  // The insert runs inside restart's callback, and the stored flag carries its result out, so the
  // test can fail on the insert itself.
  program.restart([&] { stored = storeValue("健康"); });
  ASSERT_TRUE(stored);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();

  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("本周")));
  // The overview heading shows the weekly page is up before "周计划" is pressed.
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("七天概览")), nullptr);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("周计划")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("定大石头")), nullptr);
  // Every control of the flow's first step must carry an accessible name.
  EXPECT_TRUE(program_test::unnamedControls(program).isEmpty()) << program_test::unnamedControls(program).join('\n').toStdString();

  // Whatever the weekday, plan the current week: the option is a toggle.
  QAccessibleInterface* thisWeek = namedStartingWith(program, QStringLiteral("计划本周"));
  ASSERT_NE(thisWeek, nullptr);
  ASSERT_NE(thisWeek->actionInterface(), nullptr);
  // The option must offer the toggle action, because the next line performs it instead of a press.
  ASSERT_TRUE(thisWeek->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  thisWeek->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // Toggling moves the flow on to the review of last week, whose heading starts with this prefix.
  ASSERT_NE(namedStartingWith(program, QStringLiteral("回顾上周（")), nullptr);
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("写上周复盘")), nullptr);

  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("下一步")));
  ASSERT_NE(namedStartingWith(program, QStringLiteral("本周的约会与已排任务（")), nullptr);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("下一步")));

  // The placeholder quotes the value "健康" stored before the restart, so finding this field shows
  // the rocks step read that value.
  QAccessibleInterface* field = program.waitFor(QAccessible::EditableText, QStringLiteral("这周为「健康」推进一件什么事？"));
  ASSERT_NE(field, nullptr);
  auto* input = qobject_cast<QLineEdit*>(field->object());
  ASSERT_NE(input, nullptr);
  input->setFocus(Qt::TabFocusReason);
  // The text arrives as a committed input-method string, the way Chinese input reaches the field.
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("每天拉伸十分钟"));
  QApplication::sendEvent(input, &typed);
  // The counter reading one rock shows that the committed text was taken as a rock.
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("已定 1 块大石头（建议 3–5 块）")), nullptr);
  EXPECT_TRUE(program_test::unnamedControls(program).isEmpty()) << program_test::unnamedControls(program).join('\n').toStdString();
  program.screenshot(QStringLiteral("weekly"), QStringLiteral("weekly_planning_rocks_in_program"));

  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("下一步")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("写下本周计划")), nullptr);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("完成")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("本周计划已定")), nullptr);
  // "完成" leads to a confirmation, and "开始这一周" leaves the flow.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("开始这一周")));

  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("七天概览")), nullptr);
  // The rock's text must show on the weekly page, which proves it was kept after the flow ended.
  EXPECT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("每天拉伸十分钟")) != nullptr; }))
      << "the rock is on the week";
  program.screenshot(QStringLiteral("weekly"), QStringLiteral("weekly_after_planning_in_program"));
}
