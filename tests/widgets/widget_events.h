#pragma once
// Synthetic input for widget tests: events go through QApplication::notify,
// so focus-on-click and button handling behave as with a real mouse.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace widget_events {

inline void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void click(QWidget* w, QPoint pos) {
  mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

inline void drag(QWidget* w, QPoint from, QPoint to) {
  mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
  const int steps = 6;
  for (int i = 1; i <= steps; ++i) mouse(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

inline void key(QWidget* w, int k) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Saves a look at the widget when TAVRIN_SCREENSHOT_DIR is set (CTest sets it
// to a folder under the build tree); tests never depend on it.
inline void screenshot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace widget_events
