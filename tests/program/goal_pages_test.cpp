// The values and goal pages in the running program, walked the way
// assistive technology walks them: every control a user can press has a
// Chinese name and a Tab stop, Press on a menu row, a card and a goal tile
// does what a click does, the progress slider answers keys, and a
// full-screen page keeps its body 720 wide and centred on a wide window.
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using program_test::shownPage;
using program_test::click;
using program_test::ProgramOptions;
using testing_support::waitUntil;

void key(QWidget* w, Qt::Key k) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

void pressAction(QAccessibleInterface* a) {
  ASSERT_TRUE(testing_support::canPress(a)) << program_test::describe(a).toStdString();
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Under `page`: every pressable control has a name and a Tab stop.
void expectNamedAndReachable(QWidget* page) {
  for (QAccessibleInterface* a : testing_support::accessibleTree(page)) {
    if (!testing_support::canPress(a)) continue;
    EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << "no name: " << program_test::describe(a).toStdString();
    auto* w = qobject_cast<QWidget*>(a->object());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << "no Tab stop: " << program_test::describe(a).toStdString();
  }
}

QAccessibleInterface* pressableUnder(QWidget* root, const QString& name) {
  for (QAccessibleInterface* a : testing_support::accessibleTree(root))
    if (testing_support::canPress(a) && a->text(QAccessible::Name) == name) return a;
  return nullptr;
}

TEST(GoalPages, WalkedByNameAndPressFromTheMenuToAGoal) {
  ProgramOptions options;
  options.size = QSize(1920, 1000);
  AssembledProgram program(options);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();

  click(program.findNamed(QStringLiteral("更多")));
  QWidget* more = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (more = shownPage(program, "MorePage")) != nullptr; }));
  expectNamedAndReachable(more);
  // A menu row, pressed.
  pressAction(pressableUnder(more, QStringLiteral("价值观与目标")));
  QWidget* values = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (values = shownPage(program, "ValuesPage")) != nullptr; }));

  QAccessibleInterface* samples = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return (samples = pressableUnder(values, QStringLiteral("一键添加示例（健康 · 家庭 · 专业成长）"))) != nullptr;
  }));
  pressAction(samples);
  ASSERT_TRUE(waitUntil([&] { return pressableUnder(values, QStringLiteral("专业成长")) != nullptr; }));
  expectNamedAndReachable(values);

  // A card, pressed: it opens, and says so.
  QAccessibleInterface* card = pressableUnder(values, QStringLiteral("健康"));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->text(QAccessible::Description).startsWith("已收起"));
  pressAction(card);
  ASSERT_TRUE(waitUntil([&] { return pressableUnder(values, QStringLiteral("添加目标")) != nullptr; }));
  EXPECT_TRUE(pressableUnder(values, QStringLiteral("健康"))->text(QAccessible::Description).startsWith("已展开"));

  // The goal dialog, filled in and answered through its controls' names.
  pressAction(pressableUnder(values, QStringLiteral("添加目标")));
  QAccessibleInterface* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = program.find(QAccessible::Dialog, QStringLiteral("添加目标"))) != nullptr; }));
  EXPECT_EQ(program.window().windowTitle(), "Tavrin") << "a dialog leaves the window's title alone";
  auto* dialogWidget = qobject_cast<QWidget*>(dialog->object());
  expectNamedAndReachable(dialogWidget);
  QAccessibleInterface* titleField = testing_support::findAccessible(dialogWidget, QAccessible::EditableText, QStringLiteral("目标"));
  ASSERT_NE(titleField, nullptr);
  qobject_cast<QLineEdit*>(titleField->object())->setText(QStringLiteral("跑完半程马拉松"));
  ASSERT_TRUE(testing_support::press(dialogWidget, QAccessible::Button, QStringLiteral("添加")));
  ASSERT_TRUE(waitUntil([&] { return pressableUnder(values, QStringLiteral("跑完半程马拉松")) != nullptr; }));

  // A goal tile, pressed: the goal's page, full screen.
  pressAction(pressableUnder(values, QStringLiteral("跑完半程马拉松")));
  QWidget* goal = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (goal = shownPage(program, "GoalDetailPage")) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("0%")) != nullptr; }));
  expectNamedAndReachable(goal);

  // 720 wide and centred on a 1920 window, as the tab pages are.
  QWidget* column = goal->findChild<QWidget*>(QStringLiteral("pageColumn"));
  ASSERT_NE(column, nullptr);
  const QRect inWindow(column->mapTo(&program.window(), QPoint(0, 0)), column->size());
  EXPECT_EQ(inWindow.width(), 720);
  EXPECT_LE(std::abs(inWindow.center().x() - program.window().rect().center().x()), 1) << "centred";
  program.screenshot(QStringLiteral("values"), QStringLiteral("goal_page_1920"));

  // The slider takes keys, and each key stores its stop.
  QAccessibleInterface* slider = testing_support::findAccessible(goal, QAccessible::Slider, QStringLiteral("进度"));
  ASSERT_NE(slider, nullptr);
  auto* sliderWidget = qobject_cast<QWidget*>(slider->object());
  EXPECT_TRUE(sliderWidget->focusPolicy() & Qt::TabFocus);
  key(sliderWidget, Qt::Key_End);
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("100%")) != nullptr; }));
  key(sliderWidget, Qt::Key_Left);
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("90%")) != nullptr; }));

  // Back, and the tile shows what the keys stored.
  ASSERT_TRUE(testing_support::press(goal, QAccessible::Button, QStringLiteral("返回")));
  ASSERT_TRUE(waitUntil([&] {
    QAccessibleInterface* tile = pressableUnder(values, QStringLiteral("跑完半程马拉松"));
    return tile && tile->text(QAccessible::Description).endsWith("进度 90%");
  }));
}

// From now on the program's store refuses new values, as a full disk would:
// a trigger put into its database file from outside.
bool refuseNewValues() {
  return program_test::execInDatabaseFile(
      "CREATE TRIGGER refuse_values BEFORE INSERT ON governing_values "
      "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
}

TEST(GoalPages, ARefusedSaveKeepsTheDialogWithWhatWasTypedAndSaysWhy) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  click(program.findNamed(QStringLiteral("更多")));
  QWidget* more = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (more = shownPage(program, "MorePage")) != nullptr; }));
  pressAction(pressableUnder(more, QStringLiteral("价值观与目标")));
  QWidget* values = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (values = shownPage(program, "ValuesPage")) != nullptr; }));
  QAccessibleInterface* writeOwn = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (writeOwn = pressableUnder(values, QStringLiteral("自己写一条"))) != nullptr; }));
  ASSERT_TRUE(waitUntil(refuseNewValues, 30000));  // once the program has made its tables

  pressAction(writeOwn);
  QAccessibleInterface* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = program.find(QAccessible::Dialog, QStringLiteral("添加价值观"))) != nullptr; }));
  auto* dialogWidget = qobject_cast<QWidget*>(dialog->object());
  auto* name = qobject_cast<QLineEdit*>(
      testing_support::findAccessible(dialogWidget, QAccessible::EditableText, QStringLiteral("名称"))->object());
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("财务独立"));
  ASSERT_TRUE(testing_support::press(dialogWidget, QAccessible::Button, QStringLiteral("保存")));

  QWidget* message = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (message = program.widgetShowing(QStringLiteral("磁盘已满"))) != nullptr; }));
  EXPECT_TRUE(program.widgetShowing(QStringLiteral("保存失败：")) != nullptr);
  EXPECT_NE(program.find(QAccessible::Dialog, QStringLiteral("添加价值观")), nullptr) << "the dialog stays open";
  EXPECT_EQ(name->text(), "财务独立") << "with what was typed";
  const QRect bar(message->mapTo(&program.window(), QPoint(0, 0)), message->size());
  const QRect panel(dialogWidget->mapTo(&program.window(), QPoint(0, 0)), dialogWidget->size());
  EXPECT_FALSE(bar.intersects(panel)) << "the message does not cover the dialog";
  program.screenshot(QStringLiteral("values"), QStringLiteral("refused_save"));
}

TEST(GoalPages, TheGuideFromTheDailyBannerOpensAtTheTop) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();

  // Read the guide half way from the "more" tab, then go back to the day.
  click(program.findNamed(QStringLiteral("更多")));
  QWidget* more = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (more = shownPage(program, "MorePage")) != nullptr; }));
  pressAction(pressableUnder(more, QStringLiteral("使用说明")));
  QWidget* guide = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (guide = shownPage(program, "GuidePage")) != nullptr; }));
  QScrollBar* bar = guide->findChild<QScrollArea*>()->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
  bar->setValue(bar->maximum() / 2);
  click(program.findNamed(QStringLiteral("今日")));
  ASSERT_TRUE(waitUntil([&] { return shownPage(program, "GuidePage") == nullptr; }));

  // The banner of a first day opens the guide from its first line.
  QAccessibleInterface* banner = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles())
      if (testing_support::canPress(a) && a->text(QAccessible::Name).startsWith("第一次用？")) banner = a;
    return banner != nullptr;
  }));
  pressAction(banner);
  ASSERT_TRUE(waitUntil([&] { return (guide = shownPage(program, "GuidePage")) != nullptr; }));
  EXPECT_EQ(guide->findChild<QScrollArea*>()->verticalScrollBar()->value(), 0);
}

}  // namespace
