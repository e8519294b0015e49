/*
 * Tracks a left-button drag anywhere in a widget tree by filtering events on the root and on every
 * widget below it, including widgets added later through ChildAdded. A press records the start and
 * a first sample, and each move adds a timestamped sample and fires onDragStart once the pointer
 * passes kSlop. The release reports velocity() through onSwipeEnd when the drag went mostly
 * sideways, and cancel() drops a drag so its release reports nothing. The filter only observes: it
 * returns the base result, so widgets still get their events.
 */
#include "kit/widgets/swipe_detector.h"

#include <QChildEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kit {

SwipeDetector::SwipeDetector(QWidget* root, std::function<void(double)> onSwipeEnd, std::function<void()> onDragStart)
    : QObject(root), onSwipeEnd_(std::move(onSwipeEnd)), onDragStart_(std::move(onDragStart)) {
  watchTree(root);
}

void SwipeDetector::cancel() {
  tracking_ = false;
  samples_.clear();
}

bool SwipeDetector::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
      event->type() == QEvent::MouseButtonRelease) {
    // An event the receiver ignores travels up the tree as a copy with
    // whole-pixel positions; only the first delivery (the exact one) counts.
    const auto* e = static_cast<QMouseEvent*>(event);
    // A copy sent up to a parent keeps the original type and timestamp, so it matches this key and
    // is skipped; without this, one move would be sampled once per ancestor.
    const std::pair<int, quint64> key{int(event->type()), e->timestamp()};
    if (key == lastEvent_) return QObject::eventFilter(watched, event);
    lastEvent_ = key;
  }
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) watchTree(child);
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      tracking_ = true;
      dragging_ = false;
      start_ = e->globalPosition();
      samples_.clear();
      samples_.push_back({e->globalPosition(), e->timestamp()});
      break;
    }
    case QEvent::MouseMove: {
      if (!tracking_) break;
      auto* e = static_cast<QMouseEvent*>(event);
      if (!(e->buttons() & Qt::LeftButton)) break;
      add(e);
      // The slop is measured as |dx| + |dy|: 10 px right and 9 px down gives 19 > 18 and starts a
      // drag.
      if (!dragging_ && (e->globalPosition() - start_).manhattanLength() > kSlop) {
        dragging_ = true;
        if (onDragStart_) onDragStart_();
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      if (!tracking_) break;
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      add(e);
      tracking_ = false;
      const QPointF delta = e->globalPosition() - start_;
      // Example: a release 40 px right and 25 px down of the press reports a swipe; 15 px right,
      // or 30 right and 40 down, does not.
      if (qAbs(delta.x()) > kSlop && qAbs(delta.x()) > qAbs(delta.y()) && onSwipeEnd_) onSwipeEnd_(velocity());
      samples_.clear();
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void SwipeDetector::watchTree(QObject* object) {
  object->installEventFilter(this);
  for (QObject* child : object->children()) {
    if (child->isWidgetType()) watchTree(child);
  }
}

void SwipeDetector::add(QMouseEvent* e) {
  // Older samples are dropped once the span passes kWindowMs, but at least two are kept so
  // velocity() has a pair to measure.
  samples_.push_back({e->globalPosition(), e->timestamp()});
  while (samples_.size() > 2 && samples_.back().t - samples_.front().t > kWindowMs) samples_.pop_front();
}

double SwipeDetector::velocity() const {
  // Pixels per second over the samples of the last 100 ms; 0 when there is
  // no time span to measure.
  if (samples_.size() < 2) return 0;
  const Sample& last = samples_.back();
  const Sample* first = &samples_.front();
  for (const Sample& s : samples_) {
    // Picks the oldest sample within kWindowMs of the last: with samples at 0, 60 and 150 ms it
    // starts at 60, so velocity = dx × 1000 / 90.
    if (last.t - s.t <= static_cast<quint64>(kWindowMs)) {
      first = &s;
      break;
    }
  }
  if (last.t <= first->t) return 0;
  return (last.pos.x() - first->pos.x()) * 1000.0 / static_cast<double>(last.t - first->t);
}

}  // namespace kit
