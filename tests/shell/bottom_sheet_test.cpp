// The modal bottom sheet: answers a value or nothing, without a nested loop.
#include "kit/widgets/bottom_sheet.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/wait.h"

namespace {

// Exercises the modal bottom-sheet helper over a plain 500 by 600 window with one anchor button.
// open asks the helper for an int answer, building content with a single button that answers 7 and
// storing that button so tests can click it; the returned future stays unfinished until an answer,
// a dismissal or a failure settles it. press sends a raw left-button press to any widget at a
// local point, to tap the scrim or the panel without real mouse input.
class BottomSheetTest : public ::testing::Test {
 protected:
  BottomSheetTest() {
    window.resize(500, 600);
    anchor = new QPushButton(QStringLiteral("打开"), &window);
    window.show();
  }

  // Content with one button per answer; the call returns before any answer.
  QFuture<std::optional<int>> open() {
    return kit::showBottomSheet<int>(anchor, [this](kit::SheetAnswer<int> done) {
      auto* content = new QWidget;
      content->setMinimumHeight(120);
      auto* seven = new QPushButton(QStringLiteral("7"), content);
      seven->setObjectName(QStringLiteral("seven"));
      // done is captured by value, so the button can answer after open has returned.
      QObject::connect(seven, &QPushButton::clicked, [done] { done.answer(7); });
      answerButton = seven;
      return content;
    });
  }

  void press(QWidget* target, QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
  }

  QWidget window;
  QPushButton* anchor = nullptr;
  QPushButton* answerButton = nullptr;
};

TEST_F(BottomSheetTest, AnswersTheChosenValueAndCloses) {
  auto answer = open();
  EXPECT_FALSE(answer.isFinished()) << "no nested event loop: the call returns at once";
  // openOver gives the sheet open over the window, or null when none is open, which later checks
  // use to see the sheet has gone.
  kit::BottomSheet* sheet = kit::BottomSheet::openOver(&window);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->geometry(), window.rect()) << "the scrim covers the window";
  EXPECT_EQ(sheet->panel()->geometry().bottom(), window.rect().bottom());
  QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
  window.grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/bottom_sheet.png"));
  answerButton->click();
  EXPECT_EQ(testing_support::await(answer), std::optional<int>(7));
  EXPECT_EQ(kit::BottomSheet::openOver(&window), nullptr);
  answerButton->click();  // a late second tap changes nothing
}

TEST_F(BottomSheetTest, ScrimTapEscapeAndAClosingWindowAnswerNothing) {
  {
    auto answer = open();
    kit::BottomSheet* sheet = kit::BottomSheet::openOver(&window);
    press(sheet, QPoint(10, 10));  // above the panel: the scrim
    EXPECT_EQ(testing_support::await(answer), std::nullopt);
  }
  {
    auto answer = open();
    kit::BottomSheet* sheet = kit::BottomSheet::openOver(&window);
    // The panel's centre moved down by half its height less two pixels lands just above its bottom
    // edge, inside the panel.
    press(sheet, sheet->panel()->geometry().center() + QPoint(0, sheet->panel()->height() / 2 - 2));
    EXPECT_FALSE(answer.isFinished()) << "a tap on the panel itself does not dismiss";
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &esc);
    EXPECT_EQ(testing_support::await(answer), std::nullopt);
  }
  {
    auto* other = new QWidget;
    other->resize(300, 300);
    other->show();
    auto answer = kit::showBottomSheet<int>(other, [](kit::SheetAnswer<int>) { return new QWidget; });
    // Deleting the sheet's window while it is open settles the future with nothing.
    delete other;
    EXPECT_EQ(testing_support::await(answer), std::nullopt);
  }
}

TEST_F(BottomSheetTest, AContentBuilderThatFailsClosesTheSheetAtOnce) {
  // The builder throws instead of returning content; the helper answers nothing and leaves no
  // sheet open.
  auto answer = kit::showBottomSheet<int>(anchor, [](kit::SheetAnswer<int>) -> QWidget* { throw std::runtime_error("x"); });
  EXPECT_EQ(testing_support::await(answer), std::nullopt);
  EXPECT_EQ(kit::BottomSheet::openOver(&window), nullptr);
}

}  // namespace
