/*
 * Builds the lists of the journal pages. makeList sets up a QListView with no selection, no
 * editing and per-pixel scrolling, then attaches a ListInput, owned by the view, that turns
 * viewport mouse events and key presses on the view into the open and longPress callbacks. A left
 * press records its row and, when longPress is given, starts a kLongPressMs timer. Moving off the
 * row or releasing cancels the timer, and a release on the pressed row opens that row unless the
 * timer already fired. paintRowFrame draws the rule and focus ring that row delegates paint on top
 * of each row.
 */
#include "features/journal/list_view_parts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "common/theme/theme.h"
#include "kit/core/clock.h"

namespace list_view_parts {

namespace {

// Clicks, held presses and keys of one list.
class ListInput : public QObject {
 public:
  // The filter is parented to the view, so it is deleted with it. It watches the viewport for
  // mouse events and the view itself for keys.
  ListInput(QListView* view, std::function<void(const QModelIndex&)> open,
            std::function<void(const QModelIndex&)> longPress)
      : QObject(view), view_(view), viewport_(view->viewport()), open_(std::move(open)), longPress_(std::move(longPress)) {
    viewport_->installEventFilter(this);
    view->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only pointers are compared here: the view may be half destroyed when
    // its last events arrive.
    if (watched == viewport_) return viewportEvent(event);
    if (watched == view_ && event->type() == QEvent::KeyPress) return keyEvent(static_cast<QKeyEvent*>(event));
    return false;
  }

 private:
  bool viewportEvent(QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        // A persistent index keeps pointing at the pressed row if the model changes during the
        // hold.
        pressed_ = view_->indexAt(e->position().toPoint());
        held_ = false;
        if (longPress_ && pressed_.isValid()) {
          // The subscription is kept in timer_ so that a move off the row or the release can
          // cancel it. The callback reads pressed_ at firing time, so a cleared press does
          // nothing.
          timer_ = kit::Clock::current().schedule(kLongPressMs, this, [this] {
            held_ = true;
            const QModelIndex index = pressed_;
            if (index.isValid()) longPress_(index);
          });
        }
        return false;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A press that wanders off its row is no tap and no long press.
        if (pressed_.isValid() && view_->indexAt(e->position().toPoint()) != QModelIndex(pressed_)) {
          timer_.cancel();
          pressed_ = QPersistentModelIndex();
        }
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        timer_.cancel();
        const QModelIndex index = pressed_;
        pressed_ = QPersistentModelIndex();
        // held_ is set only by the timer. When it is set, the release is consumed, so the view
        // does not act on it after the long press.
        if (held_) {
          held_ = false;
          return true;  // the long press answered it
        }
        // The row opens only if the release lands on the row that was pressed. For example,
        // pressing row 2 and dragging to row 3 already cleared pressed_ on the move, so nothing
        // opens.
        if (index.isValid() && view_->indexAt(e->position().toPoint()) == index) open_(index);
        return false;
      }
      default:
        return false;
    }
  }

  bool keyEvent(QKeyEvent* e) {
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid()) return false;
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        open_(current);
        return true;
      case Qt::Key_Delete:
      case Qt::Key_Backspace:
      case Qt::Key_Menu:
        // Without a longPress callback, these keys pass on to the view unhandled.
        if (!longPress_) return false;
        longPress_(current);
        return true;
      default:
        return false;
    }
  }

  QListView* view_;
  QObject* viewport_;
  std::function<void(const QModelIndex&)> open_;
  std::function<void(const QModelIndex&)> longPress_;
  QPersistentModelIndex pressed_;
  bool held_ = false;
  kit::Subscription timer_;
};

}  // namespace

QListView* makeList(QWidget* parent, std::function<void(const QModelIndex&)> open,
                    std::function<void(const QModelIndex&)> longPress) {
  auto* view = new QListView(parent);
  view->setFrameShape(QFrame::NoFrame);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setMouseTracking(false);
  view->setFocusPolicy(Qt::TabFocus);
  view->setCursor(Qt::PointingHandCursor);
  view->setResizeMode(QListView::Adjust);
  view->setAutoFillBackground(false);
  view->viewport()->setAutoFillBackground(false);
  new ListInput(view, std::move(open), std::move(longPress));
  return view;
}

void paintRowFrame(QPainter* painter, const QStyleOptionViewItem& option) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  painter->setPen(QPen(theme::kRuleLine, 1));
  // The rule sits 16 px in from each side on the row's bottom edge; the 0.5 offset centres the 1
  // px antialiased line on a single pixel row.
  painter->drawLine(QPointF(r.left() + 16, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
  // QStyle sets HasFocus only for the current row while the view has focus, so at most one row
  // gets the ring.
  if (option.state & QStyle::State_HasFocus) {
    painter->setPen(QPen(theme::kSealRed, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(r).adjusted(6, 3, -6, -3), 8, 8);
  }
  painter->restore();
}

}  // namespace list_view_parts
