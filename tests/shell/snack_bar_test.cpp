// Snack-bar queue and action-bar rules, on a driven clock.
#include "kit/widgets/snack_bar_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "kit/core/clock.h"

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
  clock->advance(3999);
  EXPECT_EQ(shown(), "已保存") << "the default display time is four seconds";
  clock->advance(1);
  EXPECT_EQ(shown(), "已复制");
  clock->advance(999);
  EXPECT_EQ(shown(), "已复制") << "the second bar's time starts when it shows";
  clock->advance(1);
  EXPECT_EQ(shown(), "<none>");
  EXPECT_EQ(host.currentBar(), nullptr);
}

TEST_F(SnackBarTest, ABarWithAnActionStaysUntilTappedAndLaterBarsWait) {
  int undone = 0;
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
  EXPECT_EQ(action->focusPolicy(), Qt::NoFocus);
  action->click();
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(shown(), "已保存");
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
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(SnackBarTest, AnActionThatThrowsDoesNotTakeTheProgramDown) {
  host.show(QStringLiteral("已删除"), {QStringLiteral("撤销"), [] { throw std::runtime_error("undo failed"); }, 5000});
  EXPECT_NO_THROW(host.triggerAction());
  EXPECT_EQ(shown(), "<none>");
}

}  // namespace
