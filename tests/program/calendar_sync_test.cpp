// The calendar-sync page in the running program, signed in against the fake
// service and driven by accessible names: a subscription link and Feishu are
// bound, the events the service imports show on the day's page, and an
// unbound link's events leave it.
#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "fake_service/fake_service.h"
#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using fake_service::Calendar;
using program_test::AssembledProgram;
using program_test::click;
using program_test::shownPage;
using testing_support::waitUntil;

const std::string kEmail = "cal@example.com";
const QString kLinkHint = QStringLiteral("粘贴订阅链接，如 https://…/basic.ics");
constexpr int kServiceWaitMs = 45000;  // a sync round trip under the sanitizers on a busy machine

// Presses the named button once it is there and enabled: the sync button,
// for one, is busy while the sync that follows a binding runs.
bool pressNamed(AssembledProgram& program, const QString& name) {
  QAccessibleInterface* a = nullptr;
  if (!waitUntil([&] { return (a = program.find(QAccessible::Button, name)) && !a->state().disabled; }, kServiceWaitMs))
    return false;
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// As a user goes there: the "more" tab, its settings entry (unless the tab
// still shows the settings page), then the settings page's calendar row.
void openCalendarSync(AssembledProgram& program) {
  click(program.findNamed(QStringLiteral("更多")));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "MorePage") || shownPage(program, "SettingsPage"); }));
  if (!shownPage(program, "SettingsPage")) {
    ASSERT_TRUE(pressNamed(program, QStringLiteral("设置")));
  }
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "SettingsPage") != nullptr; }));
  ASSERT_TRUE(pressNamed(program, QStringLiteral("日历同步")));
}

bool barSays(AssembledProgram& program, const QString& text) {
  return waitUntil(
      [&] {
        for (QWidget* bar : program.window().findChildren<QWidget*>(QStringLiteral("snackBar"))) {
          if (!bar->isVisible()) continue;
          for (QAccessibleInterface* a : testing_support::accessibleTree(bar))
            if (a->text(QAccessible::Name) == text) return true;
        }
        return false;
      },
      kServiceWaitMs);
}

TEST(CalendarSyncProgram, ALinkAndFeishuAreBoundAndTheirEventsShowOnTheDay) {
  program_test::ProgramOptions options;
  options.withService = true;
  options.signedInAs = kEmail;
  AssembledProgram program(options);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  fake_service::FakeService& fake = *program.service();
  const qint64 today = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
  fake.setExternalEvents(kEmail, Calendar::Ics, {{"u1", "读书会", today, 1200, 1260}});
  fake.setExternalEvents(kEmail, Calendar::Feishu, {{"f1", "周会", today, 1140, 1170}});

  openCalendarSync(program);
  QWidget* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = shownPage(program, "CalendarSyncPage")) != nullptr; }));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("飞书日历")), nullptr);
  QAccessibleInterface* field = program.waitFor(QAccessible::EditableText, kLinkHint, kServiceWaitMs);
  ASSERT_NE(field, nullptr) << "the status was read and the link can be given";
  // Every control a user can press has a Chinese name and a Tab stop.
  for (QAccessibleInterface* a : testing_support::accessibleTree(page)) {
    if (!testing_support::canPress(a)) continue;
    EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << program_test::describe(a).toStdString();
    auto* w = qobject_cast<QWidget*>(a->object());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << program_test::describe(a).toStdString();
  }
  program.screenshot(QStringLiteral("calsync"), QStringLiteral("program-unbound"));

  // Nothing pasted: said under the field, nothing sent.
  ASSERT_TRUE(pressNamed(program, QStringLiteral("绑定")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("请先粘贴订阅链接")), nullptr);
  EXPECT_EQ(fake.requestCount("/api/integrations/ics"), 0);

  auto* input = qobject_cast<QLineEdit*>(field->object());
  ASSERT_NE(input, nullptr);
  QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
  QInputMethodEvent pasted;
  pasted.setCommitString(QStringLiteral("https://cal.example.com/basic.ics"));
  QCoreApplication::sendEvent(input, &pasted);
  EXPECT_EQ(program.find(QAccessible::StaticText, QStringLiteral("请先粘贴订阅链接")), nullptr) << "typing clears it";
  ASSERT_TRUE(pressNamed(program, QStringLiteral("绑定")));
  ASSERT_TRUE(barSays(program, QStringLiteral("订阅链接绑定成功")));
  EXPECT_TRUE(fake.calendarBound(kEmail, Calendar::Ics));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("https://cal.example.com/basic.ics"), kServiceWaitMs),
            nullptr);
  EXPECT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("已绑定 · 上次同步 刚刚"), kServiceWaitMs), nullptr);

  // Feishu: the sheet shows the pairing code and waits; once the user has
  // approved in the browser, the next read closes it.
  ASSERT_TRUE(pressNamed(program, QStringLiteral("绑定飞书日历")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("等待授权完成…"), kServiceWaitMs), nullptr);
  EXPECT_NE(program.findPressable(QStringLiteral("打开授权页面")), nullptr);
  program.screenshot(QStringLiteral("calsync"), QStringLiteral("program-feishu-waiting"));
  fake.confirmFeishu(kEmail);
  ASSERT_TRUE(barSays(program, QStringLiteral("飞书日历绑定成功")));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::StaticText, QStringLiteral("等待授权完成…")) == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::StaticText, kLinkHint) == nullptr &&
                                     !program.findPressable(QStringLiteral("绑定飞书日历")); },
                        kServiceWaitMs));
  program.screenshot(QStringLiteral("calsync"), QStringLiteral("program-both-bound"));

  // "立即同步日历": everything is in already.
  ASSERT_TRUE(pressNamed(program, QStringLiteral("立即同步日历")));
  ASSERT_TRUE(barSays(program, QStringLiteral("已同步：日程无变化")));

  // Back on the day's page the imported events are among its appointments.
  ASSERT_TRUE(pressNamed(program, QStringLiteral("返回")));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "SettingsPage") != nullptr; }));
  click(program.findNamed(QStringLiteral("今日")));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "DailyPage") != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("读书会")) != nullptr; }, kServiceWaitMs));
  EXPECT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("周会")) != nullptr; }, kServiceWaitMs));

  // Unbinding the link, asked first, takes its events off the day and
  // leaves Feishu's.
  openCalendarSync(program);
  QWidget* icsCard = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    icsCard = program.window().findChild<QWidget*>(QStringLiteral("icsCard"));
    return icsCard && icsCard->isVisible() && testing_support::findAccessible(icsCard, QAccessible::Button, QStringLiteral("解绑"));
  }, kServiceWaitMs));
  ASSERT_TRUE(testing_support::press(icsCard, QAccessible::Button, QStringLiteral("解绑")));
  QString why;
  ASSERT_TRUE(testing_support::answerDialog(&program.window(), QStringLiteral("解绑订阅链接"), QStringLiteral("解绑"), &why))
      << why.toStdString();
  ASSERT_TRUE(barSays(program, QStringLiteral("已解绑订阅链接")));
  EXPECT_FALSE(fake.calendarBound(kEmail, Calendar::Ics));
  EXPECT_TRUE(fake.calendarBound(kEmail, Calendar::Feishu));
  ASSERT_NE(program.waitFor(QAccessible::EditableText, kLinkHint, kServiceWaitMs), nullptr);
  ASSERT_TRUE(pressNamed(program, QStringLiteral("返回")));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "SettingsPage") != nullptr; }));
  click(program.findNamed(QStringLiteral("今日")));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "DailyPage") != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("读书会")) == nullptr; }, kServiceWaitMs));
  EXPECT_NE(program.widgetShowing(QStringLiteral("周会")), nullptr);
}

}  // namespace
