// The settings page in the running program, reached and used the way a user
// does: "更多" → "设置" → "登录 / 注册" → signed in against the fake service →
// "立即同步" → "导出全部数据", whose file lands in the Documents folder under
// the test's HOME. And a tapped reminder in the running program opens its
// flow over whatever is shown and brings the window back.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "engine/channel.h"
#include "fake_service/fake_service.h"
#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using program_test::shownPage;
using program_test::click;
using testing_support::waitUntil;

// The account the test creates on the fake service and types into the sign-in form; once signed
// in, the settings page shows this address as a pressable row.
const std::string kEmail = "ann@example.com";
// The upper bound for each wait that depends on the fake service or the export, and for every wait
// inside pressWhenReady.
constexpr int kServiceWaitMs = 30000;

// Waits for an enabled control with `role` and `name` and presses it.
void pressWhenReady(AssembledProgram& program, QAccessible::Role role, const QString& name,
                    std::function<bool(QAccessibleInterface*)> which = {}) {
  QAccessibleInterface* found = nullptr;
  // The scan stops at the first match in accessibles() order, so of two controls with the same
  // name the earlier one wins unless which filters it out. On timeout, ASSERT_TRUE returns from
  // this function before found is dereferenced.
  ASSERT_TRUE(waitUntil(
      [&] {
        // Cleared at the start of each poll, so found is set only on the poll that succeeds.
        found = nullptr;
        for (QAccessibleInterface* a : program.accessibles()) {
          if (a->role() == role && a->text(QAccessible::Name) == name && !a->state().disabled &&
              testing_support::canPress(a) && (!which || which(a))) {
            found = a;
            return true;
          }
        }
        return false;
      },
      kServiceWaitMs))
      << "nothing to press: " << name.toStdString();
  // Presses through the accessibility action, as assistive technology does, rather than with a
  // synthetic mouse click.
  found->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Puts the text straight into the QLineEdit behind the named field, with no key or input-method
// events. The test fails if that accessible is not backed by a QLineEdit.
void type(AssembledProgram& program, const QString& field, const QString& text) {
  QAccessibleInterface* a = program.waitFor(QAccessible::EditableText, field);
  ASSERT_NE(a, nullptr) << field.toStdString();
  auto* edit = qobject_cast<QLineEdit*>(a->object());
  ASSERT_NE(edit, nullptr);
  edit->setText(text);
}

// The first entry of the program's messages, or an empty QString when there are none, because
// value(0) returns a default on an empty list.
QString currentSnack(AssembledProgram& program) { return program.messages().value(0); }

TEST(SettingsInTheProgram, SignInSyncByHandAndExportFromTheSettingsPage) {
  program_test::ProgramOptions options;
  options.withService = true;
  AssembledProgram program(options);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  // The account exists before the form is submitted, so the sign-in can succeed.
  program.service()->createAccount(kEmail, program_test::kPassword);
  QDir documents(program_test::scratchRoot().filePath(QStringLiteral("home/Documents")));
  // Removes backups from earlier runs, so the single-file check after the export counts only the
  // file written in this test.
  documents.removeRecursively();

  click(program.findNamed(QStringLiteral("更多")));
  pressWhenReady(program, QAccessible::Button, QStringLiteral("设置"));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "SettingsPage") != nullptr; }));
  pressWhenReady(program, QAccessible::Button, QStringLiteral("登录 / 注册"));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "AuthPage") != nullptr; }));
  type(program, QStringLiteral("邮箱"), QString::fromStdString(kEmail));
  type(program, QStringLiteral("密码"), QString::fromLatin1(program_test::kPassword));
  // The submit button, not the segment of the same name.
  pressWhenReady(program, QAccessible::Button, QStringLiteral("登录"),
                 [](QAccessibleInterface* a) { return !a->state().checkable; });

  // Back on the settings page, signed in.
  ASSERT_TRUE(waitUntil([&] { return program.findPressable(QString::fromStdString(kEmail)) != nullptr; }, kServiceWaitMs));
  // The successful sign-in returns to the settings page rather than staying on AuthPage.
  EXPECT_NE(shownPage(program, "SettingsPage"), nullptr);
  pressWhenReady(program, QAccessible::Button, QStringLiteral("立即同步"));
  ASSERT_TRUE(waitUntil([&] { return currentSnack(program) == QStringLiteral("同步完成"); }, kServiceWaitMs))
      << currentSnack(program).toStdString();
  // At least one pull reached the service, so the "同步完成" message followed a real sync round.
  EXPECT_GE(program.service()->requestCount("/api/sync/pull"), 1);
  program.screenshot(QStringLiteral("settings"), QStringLiteral("program_signed_in"));

  pressWhenReady(program, QAccessible::Button, QStringLiteral("导出全部数据"));
  QAccessibleInterface* done = program.waitFor(QAccessible::Dialog, QStringLiteral("导出完成"), kServiceWaitMs);
  ASSERT_NE(done, nullptr);
  // Only names matching the backup pattern count; the earlier removeRecursively leaves exactly one
  // expected.
  const QStringList files = documents.entryList({QStringLiteral("Tavrin备份-*.json")}, QDir::Files);
  ASSERT_EQ(files.size(), 1) << documents.path().toStdString();
  // The dialog's description ends with the full path of the written file, so it points the user to
  // that exact file.
  EXPECT_TRUE(done->text(QAccessible::Description).endsWith(documents.filePath(files[0])));
  QFile file(documents.filePath(files[0]));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject exported = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_TRUE(exported.value("app").toString().startsWith(QStringLiteral("orvanta 1.")));
  EXPECT_TRUE(exported.value("tasks").isArray());
  EXPECT_TRUE(exported.value("appendixPages").isArray()) << "a backup holds the appendix pages too";
  program.screenshot(QStringLiteral("settings"), QStringLiteral("program_export_done"));
  QString why;
  // Closes the dialog through its "好" button; if it cannot be answered, why receives the reason
  // for the failure message.
  EXPECT_TRUE(testing_support::answerDialog(&program.window(), QStringLiteral("导出完成"), QStringLiteral("好"), &why))
      << why.toStdString();
}

// The flow a route opens: its page once it exists, until then the router's
// own page naming the location.
bool showsRoute(AssembledProgram& program, const QString& location, const char* pageClass) {
  // A visible page of pageClass counts at once. Otherwise a visible routerErrorPage counts when
  // one of its labels reads exactly the location, for example "/planning".
  if (shownPage(program, pageClass)) return true;
  for (QWidget* w : program.window().findChildren<QWidget*>(QStringLiteral("routerErrorPage"))) {
    if (!w->isVisible()) continue;
    for (auto* label : w->findChildren<QLabel*>())
      if (label->text() == location) return true;
  }
  return false;
}

TEST(SettingsInTheProgram, ATappedReminderOpensItsFlowOverThePageAndBringsTheWindowBack) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  click(program.findNamed(QStringLiteral("更多")));
  pressWhenReady(program, QAccessible::Button, QStringLiteral("设置"));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "SettingsPage") != nullptr; }));

  // Minimized first, so the later check can show that handling the tap restored the window.
  program.window().showMinimized();
  // What the notification plug-in sends when the user clicks a reminder.
  engine::channel(QStringLiteral("notifications")).sendEvent(QStringLiteral("tap"), QStringLiteral("daily"));
  // "daily" leads to /planning and "weekly" to /weekly-planning. The second tap arrives while the
  // planning flow is already shown, so a flow opens over another flow.
  EXPECT_TRUE(waitUntil([&] { return showsRoute(program, QStringLiteral("/planning"), "PlanningFlowPage"); }));
  EXPECT_FALSE(program.window().isMinimized());
  engine::channel(QStringLiteral("notifications")).sendEvent(QStringLiteral("tap"), QStringLiteral("weekly"));
  EXPECT_TRUE(waitUntil([&] { return showsRoute(program, QStringLiteral("/weekly-planning"), "WeeklyPlanningFlowPage"); }));
  program.screenshot(QStringLiteral("settings"), QStringLiteral("program_reminder_tap"));
}

}  // namespace
