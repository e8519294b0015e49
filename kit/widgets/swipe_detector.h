#pragma once
// Watches a widget tree for a sideways drag and reports its speed at release
// (pixels per second, positive to the right), measured from the events' own
// timestamps over the last 100 ms, so the result does not depend on how busy
// the event loop was. Only a drag that went sideways more than up or down
// counts; children added to the tree later are watched too.
#include <QObject>
#include <QPointF>
#include <deque>
#include <functional>
#include <utility>

class QMouseEvent;
class QWidget;

namespace kit {

class SwipeDetector : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kWindowMs = 100;
  static constexpr double kSlop = 18.0;  // pixels moved before a press becomes a drag

  // `onSwipeEnd(velocity)` at the release of a sideways drag; `onDragStart`
  // once a press has moved past the slop in any direction.
  SwipeDetector(QWidget* root, std::function<void(double)> onSwipeEnd, std::function<void()> onDragStart = {});

  // Forgets the drag under way (another gesture took it over).
  void cancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Sample {
    QPointF pos;
    quint64 t;
  };

  void watchTree(QObject* object);
  void add(QMouseEvent* e);
  double velocity() const;

  std::function<void(double)> onSwipeEnd_;
  std::function<void()> onDragStart_;
  bool tracking_ = false;
  bool dragging_ = false;
  std::pair<int, quint64> lastEvent_{-1, 0};
  QPointF start_;
  std::deque<Sample> samples_;
};

}  // namespace kit
