// The shell in the assembled program, walked by keyboard alone: on every tab
// page and every page of the "more" tab, Tab cycles through named, visible
// controls and the tab bar itself, and Enter opens what is focused.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

// The five tab names. A stop whose name is one of these counts as the tab bar, and any other stop
// counts as a control of the page.
const QStringList kTabs = {"今日", "本周", "月历", "待办", "更多"};

// Returns an empty string for a null widget or one without an accessible interface, which the
// tests then report as unnamed.
QString nameOf(QWidget* w) {
  QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
  return a ? a->text(QAccessible::Name) : QString();
}

QWidget* tabWidget(AssembledProgram& program, const QString& name) {
  // Waits up to 5000 ms. The result is null if no such tab appears or if its accessible object is
  // not a widget.
  QAccessibleInterface* a = program.waitFor(QAccessible::PageTab, name, 5000);
  return a ? qobject_cast<QWidget*>(a->object()) : nullptr;
}

// Tab from the focused tab until focus comes back to it: every stop, in order.
QList<QWidget*> walkOnce(QWidget* start) {
  // The start is the first stop. The cap of 200 ends a walk whose cycle never leads back to the
  // start, so a capped walk holds 201 stops.
  QList<QWidget*> stops{start};
  for (int i = 0; i < 200; ++i) {
    // Sends the key to whatever holds focus now, so each press moves on from the last stop rather
    // than from the start.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    // The walk also ends when focus leaves every widget, for example when focus moves out of the
    // window.
    if (!now || now == start) break;
    stops << now;
  }
  return stops;
}

TEST(ShellProgram, TabCyclesEachTabPageThroughNamedControlsAndTheTabBar) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  program.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&program.window()));

  for (const QString& tab : kTabs) {
    SCOPED_TRACE(tab.toStdString());
    QWidget* button = tabWidget(program, tab);
    ASSERT_NE(button, nullptr);
    // Reached and opened by keyboard: focus the tab and press Enter.
    button->setFocus(Qt::TabFocusReason);
    // Focus may only land after events are processed, so the test waits instead of checking
    // straight away.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == button; }));
    QTest::keyClick(button, Qt::Key_Return);
    // The tab counts as open once its accessible state reports checked, not merely because the key
    // was sent.
    ASSERT_TRUE(waitUntil([&] {
      QAccessibleInterface* shown = program.find(QAccessible::PageTab, tab);
      return shown && shown->state().checked;
    })) << "Enter did not open it";
    ASSERT_TRUE(program.waitLoaded()) << "the page never finished loading";

    // Starts the walk from the widget focused after Enter, which is expected to be the tab just
    // opened.
    const QList<QWidget*> stops = walkOnce(QApplication::focusWidget());
    // Tells a real cycle apart from one cut short by the cap or by losing focus: in both of those
    // cases focus is not back on the first stop.
    ASSERT_EQ(QApplication::focusWidget(), stops.first()) << "Tab never came back round";
    QStringList names;
    QStringList unnamed;
    int onPage = 0;
    for (QWidget* w : stops) {
      const QString name = nameOf(w);
      names << name;
      EXPECT_TRUE(w->isVisible()) << "hidden stop " << w->metaObject()->className();
      if (name.trimmed().isEmpty()) unnamed << QString::fromLatin1(w->metaObject()->className());
      // For example, a cycle of the five tabs and two page buttons gives an onPage count of 2.
      if (!kTabs.contains(name)) ++onPage;
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
    // Every tab must be a stop, which puts the whole tab bar inside the cycle.
    for (const QString& other : kTabs) EXPECT_TRUE(names.contains(other)) << other.toStdString() << " not reached";
    EXPECT_GT(onPage, 0) << "no control of the page reached: " << names.join(QStringLiteral(" → ")).toStdString();
  }
}

// The pages of the "more" tab, each opened by Press on its entry and walked
// from its back button: every stop is named and on screen.
TEST(ShellProgram, TabWalksEveryPageOfTheMoreTabThroughNamedControls) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  program.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&program.window()));
  QWidget* more = tabWidget(program, QStringLiteral("更多"));
  ASSERT_NE(more, nullptr);
  QTest::keyClick(more, Qt::Key_Return);

  // Each entry is converted from its literal into a QString copy.
  for (const QString entry : {"使用说明", "月索引", "附页", "全文搜索", "价值观与目标", "设置"}) {
    SCOPED_TRACE(entry.toStdString());
    ASSERT_NE(program.waitFor(QAccessible::Button, entry, 5000), nullptr);
    ASSERT_TRUE(program.press(QAccessible::Button, entry));
    // Uses waitFor's default timeout. Finding the back button shows that the entry's page replaced
    // the tab.
    QAccessibleInterface* backButton = program.waitFor(QAccessible::Button, QStringLiteral("返回"));
    ASSERT_NE(backButton, nullptr) << "the page has no back button";
    auto* back = qobject_cast<QWidget*>(backButton->object());
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(program.waitLoaded()) << "the page never finished loading";
    back->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == back; }));

    // Unlike the tab walk, nothing checks that focus returned to the back button, or that any page
    // control was reached.
    const QList<QWidget*> stops = walkOnce(back);
    QStringList names;
    QStringList unnamed;
    for (QWidget* w : stops) {
      names << nameOf(w);
      EXPECT_TRUE(w->isVisible()) << "hidden stop " << w->metaObject()->className();
      if (nameOf(w).trimmed().isEmpty()) unnamed << QString::fromLatin1(w->metaObject()->className());
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString() << " in "
                                   << names.join(QStringLiteral(" → ")).toStdString();
    // Of the tab bar, only the "更多" tab must be among the stops here.
    EXPECT_TRUE(names.contains(QStringLiteral("更多"))) << names.join(QStringLiteral(" → ")).toStdString();

    QTest::keyClick(back, Qt::Key_Return);
    // The entry's button showing again confirms that Enter on the back button returned to the
    // "more" tab, ready for the next entry.
    ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, entry) != nullptr; })) << "not back on the tab";
  }
}

}  // namespace
