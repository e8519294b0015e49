// Snack-bar queue and action-bar rules, on a driven clock.
#include "kit/widgets/snack_bar_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include "kit/core/clock.h"
#include "support/wait.h"

namespace {

class SnackBarTest : public ::testing::Test {
 protected:
  SnackBarTest() {
    window.resize(600, 400);
    window.show();
  }
  QString shown() const { return host.current() ? host.current()->text : QStringLiteral("<none>"); }

  kit::ScopedFakeClock clock;
  QWidget window;
  kit::SnackBarHost host{&window};
};

TEST_F(SnackBarTest, ABarWithoutActionLeavesAfterItsTimeAndTheNextFollows) {
  host.show(QStringLiteral("已保存"));
  host.show(QStringLiteral("已复制"), {.durationMs = 1000});
  EXPECT_EQ(shown(), "已保存");
  EXPECT_EQ(host.pendingCount(), 1);
  // Default time is 4000 ms: at 3999 the first bar is still up, and one more millisecond lets the
  // queued bar in.
  clock->advance(3999);
  EXPECT_EQ(shown(), "已保存") << "the default display time is four seconds";
  clock->advance(1);
  EXPECT_EQ(shown(), "已复制");
  // The second bar's 1000 ms counts from when it appeared, so it leaves at 5000 ms on the clock,
  // not 1000.
  clock->advance(999);
  EXPECT_EQ(shown(), "已复制") << "the second bar's time starts when it shows";
  clock->advance(1);
  EXPECT_EQ(shown(), "<none>");
  EXPECT_EQ(host.currentBar(), nullptr);
}

TEST_F(SnackBarTest, ABarWithAnActionStaysUntilTappedAndLaterBarsWait) {
  int undone = 0;
  // Positional options: action label, callback and a 5000 ms duration, which the 60000 ms advance
  // shows is ignored while the bar has an action.
  host.show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [&] { ++undone; }, 5000});
  host.show(QStringLiteral("已保存"));
  clock->advance(60'000);
  EXPECT_EQ(shown(), "已删除") << "an action bar is not timed out";
  EXPECT_EQ(host.pendingCount(), 1);

  QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
  window.grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/snack_bar_action.png"));
  auto* action = host.currentBar()->findChild<QPushButton*>();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "撤销");
  EXPECT_TRUE(action->focusPolicy() & Qt::TabFocus) << "a keyboard user reaches the action";
  action->click();
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(shown(), "已保存");
  // The current bar has no action, so the callback count stays at one and the bar stays.
  host.triggerAction();  // a bar without an action has nothing to trigger
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(shown(), "已保存");
  clock->advance(4000);
  EXPECT_EQ(shown(), "<none>");
}

TEST_F(SnackBarTest, HideCurrentLetsTheNextBarInWithoutCallingTheAction) {
  int undone = 0;
  host.show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [&] { ++undone; }, 5000});
  host.show(QStringLiteral("已放它走"), {QStringLiteral("撤销"), [&] { undone += 10; }, 5000});
  // The front bar is removed without its callback running, and the queued one shows.
  host.hideCurrent();
  EXPECT_EQ(shown(), "已放它走");
  EXPECT_EQ(undone, 0);
}

TEST_F(SnackBarTest, ASidewaysSwipeDismissesAnActionBarButAShortDragDoesNot) {
  int undone = 0;
  host.show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [&] { ++undone; }, 5000});
  host.show(QStringLiteral("已保存"));
  QWidget* bar = host.currentBar();
  ASSERT_NE(bar, nullptr);
  const QPoint start = bar->rect().center() - QPoint(bar->width() / 4, 0);
  // Each drag sends a press, a move to half the distance and a release at the full distance, all
  // to whichever bar is current when the drag starts.
  auto drag = [&](int dx) {
    QWidget* target = host.currentBar();
    const QPoint globalStart = target->mapToGlobal(start);  // the bar moves under the pointer
    auto send = [&](QEvent::Type type, int offset, Qt::MouseButtons buttons) {
      const QPoint delta(offset, 0);
      QMouseEvent e(type, QPointF(start + delta), QPointF(globalStart + delta), Qt::LeftButton, buttons, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    send(QEvent::MouseMove, dx / 2, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, dx, Qt::NoButton);
  };
  const int restX = bar->x();
  // 20 pixels is too short to dismiss, so the bar returns to restX; half the bar's width then
  // dismisses it and the queued bar shows.
  drag(20);
  EXPECT_EQ(shown(), "已删除");
  EXPECT_EQ(bar->x(), restX) << "a short drag snaps back";
  drag(bar->width() / 2);
  EXPECT_EQ(shown(), "已保存");
  EXPECT_EQ(undone, 0) << "swiping away is not an undo";
}

TEST_F(SnackBarTest, TheBarSitsAtTheBottomCentreAndFollowsTheWindow) {
  host.show(QStringLiteral("一条很长的提示文字"));
  QWidget* bar = host.currentBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->geometry().center().x(), window.rect().center().x());
  EXPECT_LE(bar->geometry().bottom(), window.height());
  EXPECT_GT(bar->geometry().top(), window.height() / 2);
  window.resize(1000, 700);
  EXPECT_EQ(bar->geometry().center().x(), window.rect().center().x());
  EXPECT_GT(bar->geometry().top(), 350);
  auto* label = bar->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // Plain text means markup in a message is shown as written, not interpreted.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

// A bar keeps above every visible bottom obstacle, following it as it moves,
// hides and goes; its reach is told to whoever must keep clear of it.
TEST_F(SnackBarTest, BarsFloatAboveBottomObstaclesAndSayHowHighTheyReach) {
  auto* quickAdd = new QWidget(&window);
  quickAdd->setGeometry(0, 340, 600, 60);
  quickAdd->show();
  host.addBottomObstacle(quickAdd);
  QList<int> reaches;
  // Records every emitted reach so the final value can be compared with occupiedHeight.
  QObject::connect(&host, &kit::SnackBarHost::occupiedHeightChanged, [&](int h) { reaches << h; });
  host.show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [] {}, 5000});
  QWidget* bar = host.currentBar();
  ASSERT_NE(bar, nullptr);
  struct Step {
    const char* name;
    std::function<void()> change;
    int limit;  // the bar's bottom stays above this
  };
  // After each change the bar's bottom must be at or above limit and within 40 pixels of it; once
  // the obstacle is hidden or deleted the limit is the window height, 400.
  const Step steps[] = {
      {"docked", [] {}, 340},
      {"moved up", [&] { quickAdd->move(0, 300); }, 300},
      {"grown", [&] { quickAdd->setGeometry(0, 250, 600, 150); }, 250},
      {"hidden", [&] { quickAdd->hide(); }, 400},
      {"shown", [&] { quickAdd->show(); }, 250},
      {"gone", [&] { delete quickAdd; }, 400},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    EXPECT_TRUE(testing_support::settle());
    EXPECT_LE(bar->geometry().bottom(), s.limit);
    EXPECT_GT(bar->geometry().bottom(), s.limit - 40) << "close above it, not anywhere " << bar->geometry().top() << " h=" << bar->height();
    // The reach is the distance from the bar's top to the window's bottom, e.g. a bar top at 300
    // in a 400-high window gives 100.
    EXPECT_EQ(host.occupiedHeight(), window.height() - bar->geometry().top());
  }
  ASSERT_FALSE(reaches.isEmpty());
  EXPECT_EQ(reaches.last(), host.occupiedHeight());
  host.hideCurrent();
  EXPECT_EQ(host.occupiedHeight(), 0);
  EXPECT_EQ(reaches.last(), 0);
}

// A failure shown at once puts an undo bar back in the queue, not away.
TEST_F(SnackBarTest, ABarShownAtOnceLetsTheUndoReturnAfterIt) {
  int undone = 0;
  host.show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [&] { ++undone; }, 5000});
  host.show(QStringLiteral("已保存"));
  // showAtOnce pre-empts the current undo bar, which goes back to the front of the queue ahead of
  // the bar already waiting.
  host.show(QStringLiteral("保存失败：磁盘已满"), {.showAtOnce = true});
  EXPECT_EQ(shown(), "保存失败：磁盘已满");
  EXPECT_EQ(undone, 0);
  clock->advance(4000);
  EXPECT_EQ(shown(), "已删除") << "the undo comes back before the bars that waited";
  host.triggerAction();
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(shown(), "已保存");
  host.show(QStringLiteral("删除失败：磁盘已满"), {.showAtOnce = true});
  EXPECT_EQ(shown(), "删除失败：磁盘已满");
  clock->advance(4000);
  // The interrupted bar has no action, so it is dropped rather than requeued, and nothing was
  // waiting behind it.
  EXPECT_EQ(shown(), "<none>") << "a bar without an action that was interrupted is dropped";
}

TEST_F(SnackBarTest, AnActionThatThrowsDoesNotTakeTheProgramDown) {
  // The action throws; triggerAction still returns normally and the bar leaves with nothing queued
  // behind it.
  host.show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [] { throw std::runtime_error("undo failed"); }, 5000});
  EXPECT_NO_THROW(host.triggerAction());
  EXPECT_EQ(shown(), "<none>");
}

}  // namespace
