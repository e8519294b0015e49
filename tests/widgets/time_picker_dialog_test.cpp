/*
 * Tests the time picker dialog, mostly through its own wheels, buttons and painted pixels. pick()
 * opens the dialog inside a parent window and returns a future without blocking; each way of
 * closing it then resolves that future to a time or to nothing, and the dialog removes itself.
 * Destroying the parent also resolves the future, to nothing. Other tests check the labels and the
 * display text against the wheels. A last test finds the highlight's rows in a grabbed image and
 * checks they stay put while keys change the hour.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "kit/widgets/time_picker_dialog.h"
#include "support/wait.h"
#include "widgets/widget_events.h"

namespace {

// findChildren searches the whole subtree, and hidden pickers are skipped, so a null result means
// no picker is showing under the parent.
kit::TimePickerDialog* openPicker(QWidget& parent) {
  for (auto* dialog : parent.findChildren<kit::TimePickerDialog*>())
    if (dialog->isVisible()) return dialog;
  return nullptr;
}

// The rows of the wheel's picture painted in the accent: where the chosen
// number's highlight is, as the user sees it.
std::pair<int, int> highlightedRows(kit::TimeWheel* wheel, const QColor& accent) {
  // grab() renders the wheel as it paints, so the rows found are what is on screen, not the
  // wheel's stored value.
  const QImage image = wheel->grab().toImage();
  int top = -1, bottom = -1;
  // Inside the focus mark, which is drawn in the accent too.
  for (int y = 4; y < image.height() - 4; ++y) {
    // Only one column is scanned, 14 px left of the centre. The first and last matching rows
    // become the span, so any gap between them is ignored.
    if (QColor(image.pixel(image.width() / 2 - 14, y)) == accent) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  // Both stay -1 when no pixel matches, which the centring test rejects with ASSERT_GE.
  return {top, bottom};
}

}  // namespace

TEST(TimePickerDialog, AnswersThePickedTimeOrNothing) {
  QWidget parent;
  parent.resize(400, 520);
  parent.show();

  enum class Close { Confirm, Cancel, Escape, Enter, EnterOnCancel, ScrimTap };
  struct Case {
    const char* name;
    QTime initial;
    int hour, minute;  // chosen in the wheels; -1 leaves the initial value
    Close close;
    std::optional<QTime> expected;
  };
  // Traced: 23:59:45 confirmed unchanged answers 23:59, so seconds are dropped. An invalid QTime
  // answers 0:00. Cases with -1 keep the opening value of that wheel.
  const Case cases[] = {
      {"confirm a change", QTime(9, 30), 14, 5, Close::Confirm, QTime(14, 5)},
      {"confirm as opened, seconds dropped", QTime(23, 59, 45), -1, -1, Close::Confirm, QTime(23, 59)},
      {"invalid start is midnight", QTime(), -1, -1, Close::Confirm, QTime(0, 0)},
      {"Enter confirms", QTime(7, 0), 8, -1, Close::Enter, QTime(8, 0)},
      {"cancel", QTime(9, 30), 14, 5, Close::Cancel, std::nullopt},
      {"Esc", QTime(9, 30), 10, -1, Close::Escape, std::nullopt},
      {"a tap on the scrim", QTime(9, 30), 10, -1, Close::ScrimTap, std::nullopt},
      {"Enter on the focused cancel", QTime(9, 30), 10, -1, Close::EnterOnCancel, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case opens a new dialog on the same parent. The waitUntil at the end of the loop keeps
    // the previous dialog from being found here.
    QFuture<std::optional<QTime>> answer = kit::TimePickerDialog::pick(&parent, c.initial);
    // pick() returned with the dialog open: no nested loop ran.
    EXPECT_FALSE(answer.isFinished());
    kit::TimePickerDialog* dialog = openPicker(parent);
    ASSERT_NE(dialog, nullptr);
    // Drawn inside the parent's window over a scrim that covers it, not a
    // window of the window manager's.
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->window(), &parent);
    ASSERT_NE(dialog->scrim(), nullptr);
    EXPECT_EQ(dialog->scrim()->geometry(), parent.rect());
    EXPECT_TRUE(parent.rect().contains(dialog->geometry()));
    // Focus starting on the hour wheel is why the Enter case sends Return there and still expects
    // a confirmed time.
    EXPECT_EQ(parent.focusWidget(), dialog->hourWheel());
    if (c.hour >= 0) dialog->hourWheel()->setValue(c.hour);
    if (c.minute >= 0) dialog->minuteWheel()->setValue(c.minute);
    switch (c.close) {
      case Close::Confirm: dialog->confirmButton()->click(); break;
      case Close::Cancel: dialog->cancelButton()->click(); break;
      case Close::Escape: widget_events::key(dialog, Qt::Key_Escape); break;
      case Close::Enter: widget_events::key(dialog->hourWheel(), Qt::Key_Return); break;
      case Close::ScrimTap: widget_events::click(dialog->scrim(), QPoint(2, 2)); break;
      case Close::EnterOnCancel:
        dialog->cancelButton()->setFocus(Qt::TabFocusReason);
        // Return on a focused cancel button cancels. Enter activates the focused button rather
        // than always confirming.
        widget_events::key(dialog->cancelButton(), Qt::Key_Return);
        break;
    }
    // Cancel, Esc and scrim cases expect nullopt, an answer distinct from any time.
    EXPECT_EQ(testing_support::await(answer), c.expected);
    // The dialog deletes itself once answered.
    EXPECT_TRUE(testing_support::waitUntil([&] { return openPicker(parent) == nullptr; }));
  }
}

// Destroying the parent while the dialog is open must still finish the future, and with nothing.
TEST(TimePickerDialog, ParentGoingAwayAnswersNothing) {
  auto parent = std::make_unique<QWidget>();
  parent->show();
  QFuture<std::optional<QTime>> answer = kit::TimePickerDialog::pick(parent.get(), QTime(6, 15));
  ASSERT_FALSE(answer.isFinished());
  // The dialog lives inside the parent, so this destroys it too.
  parent.reset();
  EXPECT_EQ(testing_support::await(answer), std::nullopt);
}

TEST(TimePickerDialog, LabelsAndDisplayFollowTheWheels) {
  // Built directly, without pick(), so there is no future and nothing to close.
  kit::TimePickerDialog defaults(QTime(9, 5));
  EXPECT_EQ(defaults.windowTitle(), QStringLiteral("选择时间"));
  EXPECT_EQ(defaults.cancelButton()->text(), QStringLiteral("取消"));
  EXPECT_EQ(defaults.confirmButton()->text(), QStringLiteral("确定"));
  auto* display = defaults.findChild<QLabel*>(QStringLiteral("timePickerDisplay"));
  ASSERT_NE(display, nullptr);
  // Hours and minutes are shown zero-padded to two digits.
  EXPECT_EQ(display->text(), QStringLiteral("09:05"));
  EXPECT_EQ(defaults.hourWheel()->maximum(), 23);
  EXPECT_EQ(defaults.minuteWheel()->maximum(), 59);

  QList<QTime> changes;
  QObject::connect(&defaults, &kit::TimePickerDialog::timeChanged, [&](QTime t) { changes.append(t); });
  defaults.minuteWheel()->setValue(59);
  EXPECT_EQ(display->text(), QStringLiteral("09:59"));
  // A single setValue emits timeChanged exactly once, carrying the full new time.
  EXPECT_EQ(changes, (QList<QTime>{QTime(9, 59)}));

  kit::TimePickerDialog start(QTime(10, 0), QStringLiteral("开始时间"));
  // The second constructor argument fills the help label.
  EXPECT_EQ(start.findChild<QLabel*>(QStringLiteral("timePickerHelp"))->text(), QStringLiteral("开始时间"));
  start.show();
  widget_events::screenshot(&start, QStringLiteral("time_picker_dialog"));
}

TEST(TimePickerDialog, TheChosenNumberStaysInTheMiddleOfItsWheel) {
  QWidget window;
  window.resize(420, 520);
  window.show();
  struct Case {
    const char* name;
    int start;
    QList<int> keys;
    int expected;
  };
  // Traced: Up adds one, 9 to 12; Down and Up clamp at 0 and 23. PageDown then Up takes 12 to 8,
  // so PageDown moved back five. End, Down, Home ends at 0.
  const Case cases[] = {
      {"up three", 9, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, 12},
      {"down past the top row of a list", 2, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 0},
      {"up to the last hour and beyond", 21, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, 23},
      {"a page down then up", 12, {Qt::Key_PageDown, Qt::Key_Up}, 8},
      {"home and end", 7, {Qt::Key_End, Qt::Key_Down, Qt::Key_Home}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFuture<std::optional<QTime>> answer = kit::TimePickerDialog::pick(&window, QTime(c.start, 0));
    kit::TimePickerDialog* dialog = openPicker(window);
    ASSERT_NE(dialog, nullptr);
    kit::TimeWheel* hours = dialog->hourWheel();
    // Baseline highlight rows, taken before any key is pressed.
    const auto [startTop, startBottom] = highlightedRows(hours, QColor(0x8B, 0x3A, 0x2E));
    ASSERT_GE(startTop, 0) << "no highlight drawn";
    for (int k : c.keys) widget_events::key(hours, k);
    EXPECT_EQ(hours->value(), c.expected);
    // The highlight has not moved: the chosen number is still the middle
    // row, not slid towards an edge of the wheel.
    const auto [top, bottom] = highlightedRows(hours, QColor(0x8B, 0x3A, 0x2E));
    EXPECT_EQ(top, startTop);
    EXPECT_EQ(bottom, startBottom);
    // The highlight's midpoint must lie within 1.5 px of the wheel's vertical centre.
    EXPECT_NEAR((top + bottom) / 2.0, hours->height() / 2.0, 1.5);
    // The chosen row's centre must match the wheel's centre exactly, not just approximately.
    EXPECT_EQ(hours->rowRect(c.expected).center().y(), hours->rect().center().y());
    // Return on the wheel answers with the hour reached and minute 0.
    widget_events::key(hours, Qt::Key_Return);
    EXPECT_EQ(testing_support::await(answer), QTime(c.expected, 0));
    ASSERT_TRUE(testing_support::waitUntil([&] { return openPicker(window) == nullptr; }));
  }
}
