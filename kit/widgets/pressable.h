#pragma once
// Keyboard and assistive-technology reach for controls Qt does not know as
// controls (tap areas, painted glyphs, menu rows).
//
//   kit::makePressable(card, [card] { emit card->tapped(); });
//
// Tab reaches the widget (a click still does not take the focus), Enter and
// Space call `press`, and assistive technology sees `role` with a Press
// action that calls `press` as a click would. Its accessible name is its
// accessibleName(), else the texts it shows, else its tooltip.
//
// installKeyboardAccess() adds, for the whole application, what Qt leaves
// out: Enter activates a focused button as Space does, and the widget that
// has the keyboard focus after Tab carries a visible focus mark (hidden again
// once the mouse is used).
#include <QAccessible>
#include <QColor>
#include <QString>
#include <functional>

class QApplication;
class QWidget;

namespace kit {

void makePressable(QWidget* widget, std::function<void()> press, QAccessible::Role role = QAccessible::Button);

// Makes a pressable widget one choice among several: assistive technology
// hears a radio button, checked when `checked` (the state a row's check mark
// shows), and is told when that changes.
void setPressableChecked(QWidget* widget, bool checked);

// The texts a widget shows (labels and elided labels inside it, not those of
// controls nested in it), joined by spaces.
QString visibleText(const QWidget* widget);

struct FocusMarkStyle {
  QColor color;
  qreal width = 2.0;
  int radius = 8;  // a widget's "focusMarkRadius" property overrides; small square widgets get a circle
};

void installKeyboardAccess(QApplication& app, const FocusMarkStyle& style);

// The widget that carries the focus mark now, if any (for tests and tools).
QWidget* focusMarkedWidget();

}  // namespace kit
