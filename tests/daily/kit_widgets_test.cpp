// The generic widgets under the daily page: the long-press reorderable
// column, the pop-up menu and the done pulse.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "kit/core/clock.h"
#include "kit/widgets/done_pulse.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/reorderable_column.h"
#include "support/wait.h"

namespace {

struct ColumnFixture {
  QWidget window;
  kit::ReorderableColumn* column;
  QList<QPushButton*> buttons;

  explicit ColumnFixture(int rows = 4) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    column = new kit::ReorderableColumn;
    layout->addWidget(column);
    layout->addStretch();
    for (int i = 0; i < rows; ++i) {
      auto* row = new QWidget;
      row->setFixedHeight(40);
      auto* l = new QVBoxLayout(row);
      l->setContentsMargins(0, 0, 0, 0);
      auto* b = new QPushButton(QString::number(i), row);
      b->setFixedHeight(40);
      l->addWidget(b);
      buttons.append(b);
      column->addRow(row);
    }
    window.resize(300, 400);
    window.show();
    EXPECT_TRUE(testing_support::settle());
  }

  QWidget* child(int row) { return buttons[row]; }
  QPoint inColumn(QWidget* w, QPoint p) { return w->mapTo(column, p); }

  // Presses row `from`, holds until the long press fires, moves the pointer
  // `dy` pixels and releases.
  void longPressDrag(kit::FakeClock& clock, int from, int dy) {
    QWidget* target = child(from);
    const QPoint start(20, 20);
    QTest::mousePress(target, Qt::LeftButton, {}, start);
    clock.advance(kit::ReorderableColumn::kLongPressMs);
    // Once lifted the row moves under the pointer, so the pointer is
    // described in the column's coordinates, which stay put.
    const QPoint origin = inColumn(target, start);
    QTest::mouseMove(column, origin + QPoint(0, dy / 2));
    QTest::mouseMove(column, origin + QPoint(0, dy));
    QTest::mouseRelease(column, Qt::LeftButton, {}, origin + QPoint(0, dy));
  }

  QStringList order() const {
    QStringList names;
    for (int i = 0; i < column->count(); ++i) names << column->rowAt(i)->findChild<QPushButton*>()->text();
    return names;
  }
};

TEST(ReorderableColumn, LongPressDragReportsFinalIndex) {
  struct Case {
    int from;
    int dy;
    int expectedTo;  // -1: no move reported
    QStringList order;
  };
  const Case cases[] = {
      {2, -80, 0, {"2", "0", "1", "3"}},   // third row to the top
      {0, 85, 2, {"1", "2", "0", "3"}},    // first row down two places
      {3, -45, 2, {"0", "1", "3", "2"}},   // last row up one place
      {1, 5, -1, {"0", "1", "2", "3"}},    // lifted and dropped where it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    kit::ScopedFakeClock clock;
    ColumnFixture f;
    QSignalSpy moved(f.column, &kit::ReorderableColumn::reordered);
    QSignalSpy finished(f.column, &kit::ReorderableColumn::dragFinished);
    f.longPressDrag(*clock, c.from, c.dy);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(f.column->isDragging());
    if (c.expectedTo < 0) {
      EXPECT_EQ(moved.count(), 0);
    } else {
      ASSERT_EQ(moved.count(), 1);
      EXPECT_EQ(moved[0][0].toInt(), c.from);
      EXPECT_EQ(moved[0][1].toInt(), c.expectedTo);
    }
    EXPECT_EQ(f.order(), c.order);
  }
}

TEST(ReorderableColumn, ShortPressStaysAClickAndEarlyMoveCancels) {
  kit::ScopedFakeClock clock;
  ColumnFixture f;
  QSignalSpy started(f.column, &kit::ReorderableColumn::dragStarted);
  QSignalSpy clicked(f.buttons[1], &QPushButton::clicked);

  // Released before the long press: a click, no drag.
  QTest::mouseClick(f.child(1), Qt::LeftButton, {}, QPoint(20, 20));
  clock->advance(kit::ReorderableColumn::kLongPressMs);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(started.count(), 0);

  // Moving far before the long press fires belongs to a scroll or swipe.
  QTest::mousePress(f.child(1), Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(f.child(1), QPoint(120, 20));
  clock->advance(kit::ReorderableColumn::kLongPressMs);
  EXPECT_EQ(started.count(), 0);
  QTest::mouseRelease(f.child(1), Qt::LeftButton, {}, QPoint(120, 20));

  // A completed drag swallows the release, so the row is not clicked.
  clicked.clear();
  f.longPressDrag(*clock, 1, 45);
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(clicked.count(), 0);
}

TEST(ReorderableColumn, RemovingTheDraggedRowEndsTheDragWithoutAMove) {
  kit::ScopedFakeClock clock;
  ColumnFixture f;
  QSignalSpy moved(f.column, &kit::ReorderableColumn::reordered);
  QSignalSpy finished(f.column, &kit::ReorderableColumn::dragFinished);
  QTest::mousePress(f.child(0), Qt::LeftButton, {}, QPoint(20, 20));
  clock->advance(kit::ReorderableColumn::kLongPressMs);
  ASSERT_TRUE(f.column->isDragging());
  QWidget* taken = f.column->takeRow(0);
  EXPECT_FALSE(f.column->isDragging());
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(moved.count(), 0);
  EXPECT_EQ(f.column->count(), 3);
  delete taken;
}

TEST(PopupMenu, ChoiceReportsOnceAndDismissalReportsNothing) {
  auto build = [] {
    auto* menu = new kit::PopupMenu;
    menu->setObjectName("menu");
    menu->addEntry({"a", "✓", Qt::black, "甲", Qt::black});
    menu->addDivider();
    menu->addEntry({"b", "⌫", Qt::red, "乙", Qt::red});
    menu->popup(QPoint(10, 10));
    return menu;
  };
  {
    QPointer<kit::PopupMenu> menu = build();
    QSignalSpy chosen(menu.data(), &kit::PopupMenu::triggered);
    QSignalSpy closed(menu.data(), &kit::PopupMenu::closed);
    EXPECT_EQ(menu->values(), (QStringList{"a", "b"}));
    EXPECT_EQ(kit::PopupMenu::current(), menu.data());
    ASSERT_NE(menu->entryWidget("b"), nullptr);
    QTest::mouseClick(menu->entryWidget("b"), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "b");
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(kit::PopupMenu::current(), nullptr);
    menu->choose("a");  // a late second choice is ignored
    EXPECT_EQ(chosen.count(), 1);
  }
  {
    QPointer<kit::PopupMenu> menu = build();
    QSignalSpy chosen(menu.data(), &kit::PopupMenu::triggered);
    QSignalSpy closed(menu.data(), &kit::PopupMenu::closed);
    QTest::keyClick(menu.data(), Qt::Key_Escape);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(closed.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());  // deletes itself once closed
  }
}

TEST(DonePulse, HoldsForItsTimeAndRestartsOnAnotherTrigger) {
  kit::ScopedFakeClock clock;
  kit::DonePulse pulse;
  QSignalSpy toggled(&pulse, &kit::DonePulse::toggled);
  pulse.trigger();
  EXPECT_TRUE(pulse.isOn());
  clock->advance(kit::DonePulse::kHoldMs - 1);
  EXPECT_TRUE(pulse.isOn());
  clock->advance(1);
  EXPECT_FALSE(pulse.isOn());

  pulse.trigger();
  clock->advance(200);
  pulse.trigger();  // starts the hold again without switching off between
  clock->advance(200);
  EXPECT_TRUE(pulse.isOn());
  clock->advance(kit::DonePulse::kHoldMs);
  EXPECT_FALSE(pulse.isOn());
  EXPECT_EQ(pulse.count(), 3);
  EXPECT_EQ(toggled.count(), 4);  // on, off, on, off
}

}  // namespace
