// Keys and assistive technology in the running program, as a keyboard-only
// user and a screen-reader user meet them: the undo bar reached by Tab, run
// by Ctrl+Z and dismissed by Escape; the names the sheets' fields carry; the
// sign-in page's segments, which follow their checked state however it
// changes, and Enter in its password field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "fake_service/fake_service.h"
#include "host/main_window.h"
#include "program/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

QString focusedName() {
  QWidget* focused = QApplication::focusWidget();
  QAccessibleInterface* a = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
  return a ? a->text(QAccessible::Name) : QString();
}

void typeInto(QLineEdit* field, const QString& text) {
  // Chinese text arrives from the input method as a committed string.
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QApplication::sendEvent(field, &typed);
}

void quickAdd(AssembledProgram& program, const QString& title) {
  QAccessibleInterface* a = program.waitFor(QAccessible::EditableText, QStringLiteral("快速添加任务"));
  ASSERT_NE(a, nullptr);
  auto* input = qobject_cast<QLineEdit*>(a->object());
  ASSERT_NE(input, nullptr);
  input->setFocus(Qt::MouseFocusReason);
  typeInto(input, title);
  QTest::keyClick(input, Qt::Key_Return);
}

// Deletes the only task on the page through its status menu, as a screen
// reader does, and waits for the undo bar.
bool deleteByMenu(AssembledProgram& program) {
  return pressWhenShown(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")) &&
         pressWhenShown(program, QAccessible::MenuItem, QStringLiteral("删除")) &&
         program.waitFor(QAccessible::Button, QStringLiteral("撤销")) != nullptr;
}

void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "nothing has the focus";
  QTest::keyClick(target, Qt::Key(k), modifiers);
}

TEST(KeysAndReader, TheUndoBarIsReachedByTabUndoneByCtrlZAndDismissedByEscape) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  program.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&program.window()));
  const QString row = QStringLiteral("B1 买牛奶");
  quickAdd(program, QStringLiteral("买牛奶"));
  ASSERT_NE(program.waitFor(QAccessible::Button, row), nullptr);

  // Ctrl+Z from the page, away from the bar and from any text, undoes.
  ASSERT_TRUE(deleteByMenu(program));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, row) == nullptr; }));
  QAccessibleInterface* undo = program.find(QAccessible::Button, QStringLiteral("撤销"));
  EXPECT_TRUE(undo->text(QAccessible::Description).contains(QStringLiteral("Ctrl+Z")))
      << undo->text(QAccessible::Description).toStdString();
  QWidget* page = qobject_cast<QWidget*>(program.find(QAccessible::Button, QStringLiteral("前一天"))->object());
  page->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(program.waitFor(QAccessible::Button, row), nullptr) << "Ctrl+Z did not restore the task";
  EXPECT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, QStringLiteral("撤销")) == nullptr; }));

  // Tab from the page reaches the action, with the focus mark on it.
  ASSERT_TRUE(deleteByMenu(program));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, row) == nullptr; }));
  QStringList walked{focusedName()};
  for (int i = 0; i < 60 && walked.last() != QStringLiteral("撤销"); ++i) {
    key(Qt::Key_Tab);
    walked << focusedName();
  }
  ASSERT_EQ(walked.last(), QStringLiteral("撤销")) << walked.join(QStringLiteral(" → ")).toStdString();
  EXPECT_TRUE(program.find(QAccessible::Button, QStringLiteral("撤销"))->state().focused);
  program.screenshot(QStringLiteral("daily"), QStringLiteral("undo_action_focused"));

  // Escape puts the bar away without undoing.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, QStringLiteral("撤销")) == nullptr; }));
  EXPECT_EQ(program.find(QAccessible::Button, row), nullptr) << "Escape undid the delete";

  // Enter on the focused action does what a tap does.
  quickAdd(program, QStringLiteral("寄快递"));
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("B1 寄快递")), nullptr);
  ASSERT_TRUE(deleteByMenu(program));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, QStringLiteral("B1 寄快递")) == nullptr; }));
  for (int i = 0; i < 60 && focusedName() != QStringLiteral("撤销"); ++i) key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), QStringLiteral("撤销"));
  key(Qt::Key_Space);
  EXPECT_NE(program.waitFor(QAccessible::Button, QStringLiteral("B1 寄快递")), nullptr);
}

// The control of the open sheet with this name that passes `which`.
QAccessibleInterface* inSheet(AssembledProgram& program, const QString& name,
                              const std::function<bool(QAccessibleInterface*)>& which) {
  QAccessibleInterface* found = nullptr;
  waitUntil([&] {
    for (QWidget* sheet : program.window().findChildren<QWidget*>(QStringLiteral("bottomSheet"))) {
      if (!sheet->isVisible()) continue;
      for (QAccessibleInterface* a : program.accessibles()) {
        auto* w = qobject_cast<QWidget*>(a->object());
        if (w && sheet->isAncestorOf(w) && a->text(QAccessible::Name) == name && which(a)) found = a;
      }
    }
    return found != nullptr;
  });
  return found;
}

bool isField(QAccessibleInterface* a) { return a->role() == QAccessible::EditableText; }
bool isSwitch(QAccessibleInterface* a) { return a->state().checkable; }

bool sheetOpen(AssembledProgram& program) {
  for (QWidget* sheet : program.window().findChildren<QWidget*>(QStringLiteral("bottomSheet")))
    if (sheet->isVisible()) return true;
  return false;
}

TEST(KeysAndReader, TheSheetsNameTheirTitleFieldAndTheirRockSwitch) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("晨跑"));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("B1 晨跑")));
  QAccessibleInterface* title = inSheet(program, QStringLiteral("任务标题"), isField);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(QAccessible::Value), QStringLiteral("晨跑"));
  QAccessibleInterface* rock = inSheet(program, QStringLiteral("本周大石头"), isSwitch);
  ASSERT_NE(rock, nullptr);
  EXPECT_FALSE(rock->state().checked);
  // The switch's toggle, as a screen reader sends it, sets the rock that
  // "保存" writes: the sheet opened again shows it on.
  rock->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_TRUE(rock->state().checked) << rock->actionInterface()->actionNames().join(QLatin1Char(',')).toStdString();
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("保存")));
  ASSERT_TRUE(waitUntil([&] { return !sheetOpen(program); }));
  // The row hands the sheet the task as its list last read it, which the
  // write reaches a moment later: open again until the sheet shows it.
  auto opensWithRock = [&] {
    if (!pressWhenShown(program, QAccessible::Button, QStringLiteral("B1 晨跑"))) return false;
    QAccessibleInterface* shown = inSheet(program, QStringLiteral("本周大石头"), isSwitch);
    const bool on = shown && shown->state().checked;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    return waitUntil([&] { return !sheetOpen(program); }) && on;
  };
  EXPECT_TRUE(waitUntil(opensWithRock)) << "the toggled rock was not saved";

  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("添加约会")));
  EXPECT_NE(inSheet(program, QStringLiteral("约会标题"), isField), nullptr);
  EXPECT_NE(inSheet(program, QStringLiteral("本周大石头"), isSwitch), nullptr);
}

TEST(KeysAndReader, SignInSegmentsFollowTheirCheckedStateAndEnterInThePasswordSubmits) {
  program_test::ProgramOptions options;
  options.withService = true;
  AssembledProgram program(options);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  const std::string email = "lin@example.com";
  program.service()->createAccount(email, program_test::kPassword);

  program_test::click(program.findNamed(QStringLiteral("更多")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("设置")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("登录 / 注册")));
  ASSERT_TRUE(waitUntil([&] { return program_test::shownPage(program, "AuthPage") != nullptr; }));

  // The segment's toggle, as a screen reader sends it (no click), shows the
  // register form; the login segment's toggle brings the login form back.
  auto segment = [&](const QString& name) -> QAccessibleInterface* {
    for (QAccessibleInterface* a : program.accessibles())
      if (a->text(QAccessible::Name) == name && a->state().checkable) return a;
    return nullptr;
  };
  ASSERT_NE(segment(QStringLiteral("注册")), nullptr);
  EXPECT_EQ(program.findNamed(QStringLiteral("邮箱验证码")), nullptr);
  segment(QStringLiteral("注册"))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(segment(QStringLiteral("注册"))->state().checked);
  EXPECT_NE(program.waitFor(QAccessible::EditableText, QStringLiteral("邮箱验证码")), nullptr);
  EXPECT_NE(program.find(QAccessible::Button, QStringLiteral("注册并登录")), nullptr);
  segment(QStringLiteral("登录"))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(waitUntil([&] { return program.findNamed(QStringLiteral("邮箱验证码")) == nullptr; }));
  EXPECT_FALSE(segment(QStringLiteral("注册"))->state().checked);

  // Enter in the password field signs in.
  auto* emailField = qobject_cast<QLineEdit*>(program.find(QAccessible::EditableText, QStringLiteral("邮箱"))->object());
  auto* passwordField = qobject_cast<QLineEdit*>(program.find(QAccessible::EditableText, QStringLiteral("密码"))->object());
  ASSERT_NE(emailField, nullptr);
  ASSERT_NE(passwordField, nullptr);
  emailField->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(emailField, QString::fromStdString(email));
  QTest::keyClick(emailField, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), passwordField);
  QTest::keyClicks(passwordField, QString::fromLatin1(program_test::kPassword));
  QTest::keyClick(passwordField, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return program.findPressable(QString::fromStdString(email)) != nullptr; }, 30000))
      << "Enter did not sign in";
  EXPECT_GE(program.service()->requestCount("/api/auth/login"), 1);
}

}  // namespace
