#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "kit/widgets/time_picker_dialog.h"
#include "support/wait.h"
#include "widgets/widget_events.h"

namespace {

kit::TimePickerDialog* openPicker(QWidget& parent) {
  return parent.findChild<kit::TimePickerDialog*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

TEST(TimePickerDialog, AnswersThePickedTimeOrNothing) {
  QWidget parent;
  parent.resize(400, 300);
  parent.show();

  enum class Close { Confirm, Cancel, Escape, Enter };
  struct Case {
    const char* name;
    QTime initial;
    int hour, minute;  // chosen in the wheels; -1 leaves the initial value
    Close close;
    std::optional<QTime> expected;
  };
  const Case cases[] = {
      {"confirm a change", QTime(9, 30), 14, 5, Close::Confirm, QTime(14, 5)},
      {"confirm as opened, seconds dropped", QTime(23, 59, 45), -1, -1, Close::Confirm, QTime(23, 59)},
      {"invalid start is midnight", QTime(), -1, -1, Close::Confirm, QTime(0, 0)},
      {"Enter confirms", QTime(7, 0), 8, -1, Close::Enter, QTime(8, 0)},
      {"cancel", QTime(9, 30), 14, 5, Close::Cancel, std::nullopt},
      {"Esc", QTime(9, 30), 10, -1, Close::Escape, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFuture<std::optional<QTime>> answer = kit::TimePickerDialog::pick(&parent, c.initial);
    // pick() returned with the dialog open: no nested loop ran.
    EXPECT_FALSE(answer.isFinished());
    kit::TimePickerDialog* dialog = openPicker(parent);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->windowModality(), Qt::NonModal);
    if (c.hour >= 0) dialog->hourList()->setCurrentRow(c.hour);
    if (c.minute >= 0) dialog->minuteList()->setCurrentRow(c.minute);
    switch (c.close) {
      case Close::Confirm: dialog->confirmButton()->click(); break;
      case Close::Cancel: dialog->cancelButton()->click(); break;
      case Close::Escape: widget_events::key(dialog, Qt::Key_Escape); break;
      case Close::Enter: widget_events::key(dialog, Qt::Key_Return); break;
    }
    EXPECT_EQ(testing_support::await(answer), c.expected);
    // The dialog deletes itself once answered.
    EXPECT_TRUE(testing_support::waitUntil([&] { return openPicker(parent) == nullptr; }));
  }
}

TEST(TimePickerDialog, ParentGoingAwayAnswersNothing) {
  auto parent = std::make_unique<QWidget>();
  parent->show();
  QFuture<std::optional<QTime>> answer = kit::TimePickerDialog::pick(parent.get(), QTime(6, 15));
  ASSERT_FALSE(answer.isFinished());
  parent.reset();
  EXPECT_EQ(testing_support::await(answer), std::nullopt);
}

TEST(TimePickerDialog, LabelsAndDisplayFollowTheWheels) {
  kit::TimePickerDialog defaults(QTime(9, 5));
  EXPECT_EQ(defaults.windowTitle(), QStringLiteral("选择时间"));
  EXPECT_EQ(defaults.cancelButton()->text(), QStringLiteral("取消"));
  EXPECT_EQ(defaults.confirmButton()->text(), QStringLiteral("确定"));
  auto* display = defaults.findChild<QLabel*>(QStringLiteral("timePickerDisplay"));
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->text(), QStringLiteral("09:05"));
  EXPECT_EQ(defaults.hourList()->count(), 24);
  EXPECT_EQ(defaults.minuteList()->count(), 60);

  QList<QTime> changes;
  QObject::connect(&defaults, &kit::TimePickerDialog::timeChanged, [&](QTime t) { changes.append(t); });
  defaults.minuteList()->setCurrentRow(59);
  EXPECT_EQ(display->text(), QStringLiteral("09:59"));
  EXPECT_EQ(changes, (QList<QTime>{QTime(9, 59)}));

  kit::TimePickerDialog start(QTime(10, 0), QStringLiteral("开始时间"));
  EXPECT_EQ(start.findChild<QLabel*>(QStringLiteral("timePickerHelp"))->text(), QStringLiteral("开始时间"));
  start.show();
  widget_events::screenshot(&start, QStringLiteral("time_picker_dialog"));
  // The chosen rows are scrolled into view.
  for (QListWidget* list : {start.hourList(), start.minuteList()}) {
    const QRect item = list->visualItemRect(list->currentItem());
    EXPECT_TRUE(list->viewport()->rect().contains(item)) << item.y();
  }
}
