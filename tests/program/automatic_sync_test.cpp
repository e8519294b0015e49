// Automatic sync in the running program: signed in against the fake service,
// the first frame of the real window brings a pull, a task added through the
// quick-add bar goes out a few seconds later, and a return to the foreground
// syncs again.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "fake_service/fake_service.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

const std::string kEmail = "ann@example.com";
constexpr int kSyncWaitMs = 30000;
// An automatic sync on resume waits this long after the last attempt.
constexpr int kAutoSyncSpacingMs = 15000;

bool hasTaskTitled(const fake_service::FakeService& fake, const std::string& title) {
  for (const auto& r : fake.latest(kEmail)) {
    if (r.collection == "tasks" && r.payload.find(title) != std::string::npos) return true;
  }
  return false;
}

QLineEdit* quickAddField(const AssembledProgram& program) {
  for (QAccessibleInterface* a : program.accessibles()) {
    auto* field = qobject_cast<QLineEdit*>(a->object());
    if (a->role() == QAccessible::EditableText && field && field->placeholderText() == QStringLiteral("快速添加任务…"))
      return field;
  }
  return nullptr;
}

void typeAndEnter(QLineEdit* field, const QString& text) {
  field->setFocus(Qt::OtherFocusReason);
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QCoreApplication::sendEvent(field, &typed);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(field, &enter);
  QKeyEvent released(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(field, &released);
}

// Waits until no pull has reached the service for `quietMs`; false when the
// program keeps syncing on its own.
bool waitForQuiet(const fake_service::FakeService& fake, int quietMs) {
  for (int round = 0; round < 5; ++round) {
    const int seen = fake.requestCount("/api/sync/pull");
    if (!waitUntil([&] { return fake.requestCount("/api/sync/pull") != seen; }, quietMs)) return true;
  }
  return false;
}

TEST(AutomaticSync, FirstFrameWriteAndReturnToTheForegroundEachSync) {
  program_test::ProgramOptions options;
  options.withService = true;
  options.signedInAs = kEmail;
  AssembledProgram program(options);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  fake_service::FakeService& fake = *program.service();

  // The first frame: an automatic sync, which pulls (nothing was written, so
  // nothing is pushed).
  ASSERT_TRUE(waitUntil([&] { return fake.requestCount("/api/sync/pull") >= 1; }, kSyncWaitMs));
  EXPECT_EQ(fake.requestCount("/api/sync/push"), 0);
  for (const auto& r : fake.requests()) {
    if (r.path == "/api/sync/pull") {
      EXPECT_EQ(r.query.at("since"), "0");
    }
  }

  // A write through the UI: pushed once the writes settle.
  QLineEdit* field = quickAddField(program);
  ASSERT_NE(field, nullptr);
  typeAndEnter(field, QStringLiteral("买牛奶"));
  ASSERT_TRUE(waitUntil([&] { return hasTaskTitled(fake, "买牛奶"); }, kSyncWaitMs));
  EXPECT_GE(fake.requestCount("/api/sync/push"), 1);
  program.screenshot(QStringLiteral("program"), QStringLiteral("synced-quick-add"));

  // Back in the foreground once the spacing since the last attempt is over.
  // The offscreen platform never changes the application state itself, so
  // the test announces it as a platform would.
  ASSERT_TRUE(waitForQuiet(fake, kAutoSyncSpacingMs + 500));
  const int pullsBefore = fake.requestCount("/api/sync/pull");
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(waitUntil([&] { return fake.requestCount("/api/sync/pull") > pullsBefore; }, kSyncWaitMs));
}

}  // namespace
