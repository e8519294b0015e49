#include "host/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace host {

FirstAppFrame::FirstAppFrame(QWidget* engineView, std::function<void()> then, QObject* parent, QString objectName)
    : QObject(parent), view_(engineView), then_(std::move(then)), objectName_(std::move(objectName)) {
  QCoreApplication::instance()->installEventFilter(this);
}

FirstAppFrame::~FirstAppFrame() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool FirstAppFrame::eventFilter(QObject* watched, QEvent* event) {
  if (seen_ || event->type() != QEvent::Paint || !view_ || !watched->isWidgetType()) return false;
  // The engine view paints its empty background before the app is in it.
  if (watched == view_ || !view_->isAncestorOf(static_cast<QWidget*>(watched))) return false;
  if (!objectName_.isEmpty() && watched->objectName() != objectName_) return false;
  seen_ = true;
  QCoreApplication::instance()->removeEventFilter(this);
  // The paint is part of a repaint that flushes when it is done; the next
  // turn of the loop comes after the frame went out.
  QTimer::singleShot(0, this, [this] {
    if (then_) then_();
  });
  return false;
}

}  // namespace host
