/*
 * Tests the toggle switch widget. Click and Space flip it and emit toggled once per change; Return
 * and any input while disabled do nothing. A click must leave keyboard focus in a neighbouring
 * text field. Painting is checked by reading pixels inside trackRect() and thumbRect() against the
 * default Colors and a custom on-track colour.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>

#include "kit/widgets/toggle_switch.h"
#include "support/wait.h"
#include "widgets/widget_events.h"

namespace {

// Renders the whole widget and reads one pixel; the point is rounded by toPoint.
QColor pixelAt(QWidget& w, QPointF p) { return w.grab().toImage().pixelColor(p.toPoint()); }

}  // namespace

TEST(ToggleSwitch, ClickAndSpaceToggleAndReportEachChange) {
  kit::ToggleSwitch sw;
  sw.resize(sw.sizeHint());
  QList<bool> reported;
  QObject::connect(&sw, &kit::ToggleSwitch::toggled, [&](bool on) { reported.append(on); });

  EXPECT_FALSE(sw.isChecked());
  widget_events::click(&sw, sw.rect().center());
  EXPECT_TRUE(sw.isChecked());
  widget_events::key(&sw, Qt::Key_Space);
  EXPECT_FALSE(sw.isChecked());
  widget_events::key(&sw, Qt::Key_Return);  // only Space toggles a switch
  EXPECT_FALSE(sw.isChecked());
  // Exactly two reports, for the click and the Space; the ignored Return adds none.
  EXPECT_EQ(reported, (QList<bool>{true, false}));

  sw.setEnabled(false);
  widget_events::click(&sw, sw.rect().center());
  widget_events::key(&sw, Qt::Key_Space);
  EXPECT_FALSE(sw.isChecked());
  // Disabled, neither click nor Space changes the state or emits.
  EXPECT_EQ(reported.size(), 2);
}

TEST(ToggleSwitch, ClickLeavesTheFocusInTheTextField) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  auto* sw = new kit::ToggleSwitch(&window);
  layout->addWidget(field);
  layout->addWidget(sw);
  window.show();
  window.activateWindow();
  // Qt gives focus only within the active window, so the test waits for activation before checking
  // focus.
  ASSERT_TRUE(testing_support::waitUntil([&] { return window.isActiveWindow(); }));
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());

  widget_events::click(sw, sw->rect().center());
  EXPECT_TRUE(sw->isChecked());
  // The switch toggled without taking focus from the field.
  EXPECT_TRUE(field->hasFocus());
}

TEST(ToggleSwitch, PaintsTrackAndThumbInTheStateColours) {
  QWidget frame;
  frame.setStyleSheet(QStringLiteral("background: #F7F2E7;"));
  auto* layout = new QHBoxLayout(&frame);
  auto* off = new kit::ToggleSwitch(&frame);
  auto* on = new kit::ToggleSwitch(&frame);
  auto* custom = new kit::ToggleSwitch(&frame);
  on->setChecked(true);
  custom->setChecked(true);
  custom->setOnTrackColor(QColor(0x2E, 0x5E, 0x8B));
  for (auto* w : {off, on, custom}) layout->addWidget(w);
  frame.show();
  widget_events::screenshot(&frame, QStringLiteral("toggle_switch"));

  // A default-built Colors holds the colours the switches use unless overridden.
  const kit::ToggleSwitch::Colors defaults;
  EXPECT_EQ(defaults.onTrack, QColor(0x8B, 0x3A, 0x2E));
  // A point on the track away from the thumb, and the thumb's centre.
  const auto trackPoint = [](kit::ToggleSwitch* w) {
    const QRectF t = w->trackRect(), th = w->thumbRect();
    const bool thumbRight = th.center().x() > t.center().x();
    // 10 px in from the track end away from the thumb, so the sample lands on track, not thumb.
    return QPointF(thumbRight ? t.left() + 10 : t.right() - 10, t.center().y());
  };
  EXPECT_LT(on->thumbRect().left(), on->trackRect().right());
  EXPECT_GT(on->thumbRect().center().x(), on->trackRect().center().x());
  // On puts the thumb right of the track's centre, off puts it left.
  EXPECT_LT(off->thumbRect().center().x(), off->trackRect().center().x());

  EXPECT_EQ(pixelAt(*on, trackPoint(on)), defaults.onTrack);
  EXPECT_EQ(pixelAt(*on, on->thumbRect().center()), defaults.onThumb);
  EXPECT_EQ(pixelAt(*off, trackPoint(off)), defaults.offTrack);
  EXPECT_EQ(pixelAt(*off, off->thumbRect().center()), defaults.offThumb);
  // setOnTrackColor replaces only the on track's colour.
  EXPECT_EQ(pixelAt(*custom, trackPoint(custom)), QColor(0x2E, 0x5E, 0x8B));
}
