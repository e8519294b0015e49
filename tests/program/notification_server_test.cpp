// Reminders in the running program on a session bus of its own: the settings
// page says when no notification server is there to show them, and switching
// a reminder on asks again, so a server that comes or goes is noticed then.
#include <QLabel>
#include <gtest/gtest.h>

#include "host/fake_notification_server.h"
#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using program_test::shownPage;
using testing_support::waitUntil;

const QString kUnavailable = QStringLiteral("通知服务未能启动，提醒暂时无法送达；设置仍会保存。");

void openSettings(AssembledProgram& program) {
  program_test::click(program.findNamed(QStringLiteral("更多")));
  ASSERT_TRUE(waitUntil([&] { return program.findPressable(QStringLiteral("设置")) != nullptr; }));
  ASSERT_TRUE(program.press(QAccessible::Button, QStringLiteral("设置")));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::CheckBox, QStringLiteral("周计划提醒")) != nullptr; }));
}

void toggle(AssembledProgram& program, const QString& name) {
  QAccessibleInterface* a = program.find(QAccessible::CheckBox, name);
  ASSERT_TRUE(a && a->actionInterface()) << name.toStdString();
  a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

bool saysUnavailable(AssembledProgram& program) { return program.findNamed(kUnavailable) != nullptr; }

QString currentSnack(AssembledProgram& program) { return program.messages().value(0); }

TEST(NotificationServer, TheSettingsPageSaysWhetherOneIsThereAndAsksAgainWhenAReminderIsSwitchedOn) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run on a private session bus";
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  openSettings(program);
  ASSERT_TRUE(saysUnavailable(program)) << "nothing on the bus would show a reminder";

  // A server that starts later is found when the weekly reminder goes on.
  auto server = std::make_unique<FakeNotificationServer>();
  ASSERT_TRUE(server->isRegistered());
  toggle(program, QStringLiteral("周计划提醒"));
  EXPECT_TRUE(waitUntil([&] { return !saysUnavailable(program); }));

  // One that goes away is missed as the daily reminder goes on, and said at once.
  server.reset();
  toggle(program, QStringLiteral("晨间计划提醒"));
  EXPECT_TRUE(waitUntil([&] { return saysUnavailable(program); }));
  EXPECT_TRUE(waitUntil([&] { return currentSnack(program) == kUnavailable; })) << currentSnack(program).toStdString();
  program.screenshot(QStringLiteral("settings"), QStringLiteral("program_notification_server_gone"));
}

TEST(NotificationServer, WithAServerTheReminderSectionSaysNothingOfIt) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run on a private session bus";
  FakeNotificationServer server;
  ASSERT_TRUE(server.isRegistered());
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  openSettings(program);
  EXPECT_FALSE(saysUnavailable(program));
  toggle(program, QStringLiteral("周计划提醒"));
  ASSERT_TRUE(waitUntil([&] {
    QAccessibleInterface* a = program.find(QAccessible::CheckBox, QStringLiteral("周计划提醒"));
    return a && a->state().checked;
  }));
  EXPECT_FALSE(saysUnavailable(program));
  EXPECT_EQ(currentSnack(program), QString());
}

}  // namespace
