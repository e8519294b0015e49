/*
 * Lets the user reorder the column's rows by long-pressing one and dragging it. The column
 * installs an event filter on every row and every widget inside it. A left press arms a Clock
 * timer. If the pointer stays within the drag distance until the timer fires, beginDrag takes the
 * row out of the layout, puts a placeholder of the same height in its place and grabs the mouse.
 * Each move then positions the row by hand and shifts the placeholder to the index targetIndexFor
 * picks. On release, drop puts the row where the placeholder stands and emits reordered. rows_
 * always holds the logical order, and the layout mirrors it except while a row floats.
 */
#include "kit/widgets/reorderable_column.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "kit/core/clock.h"

namespace kit {

ReorderableColumn::ReorderableColumn(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

ReorderableColumn::~ReorderableColumn() {
  // Cancelling keeps the timer's callback from running on a destroyed column.
  longPress_.cancel();
  if (dragRow_) releaseMouse();
}

QWidget* ReorderableColumn::rowAt(int index) const {
  return index >= 0 && index < rows_.size() ? rows_[index] : nullptr;
}

int ReorderableColumn::indexOf(const QWidget* row) const {
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_[i] == row) return i;
  }
  return -1;
}

void ReorderableColumn::insertRow(int index, QWidget* row) {
  if (!row || rows_.contains(row)) return;
  // For example, with three rows both -1 and 7 become 3, which appends.
  if (index < 0 || index > rows_.size()) index = static_cast<int>(rows_.size());
  // A drag in progress keeps its own placeholder in the layout; the layout
  // index of a row is its list index only while no row floats.
  const bool floating = isDragging();
  rows_.insert(index, row);
  row->setParent(this);
  watchTree(row);
  if (floating) {
    // Counts the rows before `index` that sit in the layout, plus one if the placeholder comes
    // earlier. With rows [A,B,C,D], B floating, D inserted at 3 and a layout of [A,P,C], this
    // gives 2 (A and C), then 3, so the layout becomes [A,P,C,D].
    int layoutIndex = 0;
    for (int i = 0; i < index; ++i) {
      if (rows_[i] != dragRow_) ++layoutIndex;
    }
    if (layout_->indexOf(placeholder_) >= 0 && layout_->indexOf(placeholder_) < layoutIndex) ++layoutIndex;
    layout_->insertWidget(layoutIndex, row);
  } else {
    layout_->insertWidget(index, row);
  }
  row->show();
}

QWidget* ReorderableColumn::takeRow(int index) {
  QWidget* row = rowAt(index);
  if (!row) return nullptr;
  if (row == dragRow_) {
    // The owner removed the row under the pointer: the drag ends without a move.
    releaseMouse();
    layout_->removeWidget(placeholder_);
    delete placeholder_;
    placeholder_ = nullptr;
    dragRow_ = nullptr;
    dragFrom_ = -1;
    emit dragFinished();
  }
  // Without this, a pending long press could still lift a row that is no longer in the column.
  if (row == pressRow_) disarm();
  rows_.removeAt(index);
  layout_->removeWidget(row);
  unwatchTree(row);
  row->hide();
  return row;
}

void ReorderableColumn::moveRow(int from, int to) {
  if (isDragging()) return;  // the drag owns the order until it drops
  if (from < 0 || from >= rows_.size() || to < 0 || to >= rows_.size() || from == to) return;
  QWidget* row = rows_[from];
  rows_.move(from, to);
  layout_->removeWidget(row);
  layout_->insertWidget(to, row);
}

void ReorderableColumn::setSpacing(int spacing) { layout_->setSpacing(spacing); }

// Rows are filtered together with every descendant, because a press lands on the innermost widget;
// the ChildAdded case covers widgets added later.
void ReorderableColumn::watchTree(QObject* object) {
  object->installEventFilter(this);
  for (QObject* child : object->children()) {
    if (child->isWidgetType()) watchTree(child);
  }
}

void ReorderableColumn::unwatchTree(QObject* object) {
  object->removeEventFilter(this);
  for (QObject* child : object->children()) {
    if (child->isWidgetType()) unwatchTree(child);
  }
}

QWidget* ReorderableColumn::rowContaining(QObject* object) const {
  for (QObject* o = object; o && o != this; o = o->parent()) {
    if (o->isWidgetType() && rows_.contains(static_cast<QWidget*>(o))) return static_cast<QWidget*>(o);
  }
  return nullptr;
}

void ReorderableColumn::armLongPress(QWidget* row, QPointF globalPos) {
  disarm();
  if (!dragEnabled_) return;
  pressRow_ = row;
  pressGlobal_ = globalPos;
  longPress_ = Clock::current().schedule(kLongPressMs, this, [this] {
    // The timer has already fired, so the handle is emptied before beginDrag and a later disarm
    // has nothing to cancel.
    longPress_ = Subscription();
    beginDrag();
  });
}

void ReorderableColumn::disarm() {
  longPress_.cancel();
  pressRow_ = nullptr;
}

void ReorderableColumn::beginDrag() {
  QWidget* row = pressRow_;
  pressRow_ = nullptr;
  const int from = indexOf(row);
  // pressRow_ is a QPointer, so a row deleted during the wait reads null here.
  if (!row || from < 0 || isDragging()) return;
  dragRow_ = row;
  dragFrom_ = from;
  // This is how far the pointer sits below the row's top, e.g. a press at column y 130 on a row
  // whose top is 100 gives 30, so the row keeps that spot under the pointer.
  grabOffsetY_ = static_cast<int>(mapFromGlobal(pressGlobal_).y()) - row->y();

  placeholder_ = new QWidget(this);
  placeholder_->setFixedHeight(row->height());
  const int layoutIndex = layout_->indexOf(row);
  layout_->removeWidget(row);
  layout_->insertWidget(layoutIndex, placeholder_);
  // The row now floats outside the layout and must paint over its neighbours; the grab sends every
  // move and release to the column.
  row->raise();
  grabMouse();
  emit dragStarted(from);
}

int ReorderableColumn::targetIndexFor(int top) const {
  // Where the row lands is decided against the other rows as they stand
  // without the gap, so moving the gap never moves the target back.
  const int spacing = layout_->spacing();
  int y = 0;
  int target = 0;
  for (QWidget* other : rows_) {
    if (other == dragRow_) continue;
    const int h = other->height();
    // The row counts as passed once the floating top is below its middle. With other rows of
    // height 40, no spacing and top 50, the first row (middle 20) is passed and the second (middle
    // 60) is not, so the target is 1.
    if (top > y + h / 2) ++target;
    y += h + spacing;
  }
  return target;
}

void ReorderableColumn::dragTo(QPointF globalPos) {
  if (!dragRow_) return;
  // The top is clamped so the floating row stays inside the column.
  const int maxTop = qMax(0, height() - dragRow_->height());
  const int top = qBound(0, static_cast<int>(mapFromGlobal(globalPos).y()) - grabOffsetY_, maxTop);
  dragRow_->move(dragRow_->x(), top);
  const int target = targetIndexFor(top);
  if (layout_->indexOf(placeholder_) != target) {
    layout_->removeWidget(placeholder_);
    layout_->insertWidget(target, placeholder_);
  }
}

void ReorderableColumn::drop() {
  if (!placeholder_) return;
  releaseMouse();
  // qMax turns a missing placeholder (-1) into 0.
  const int to = qMax(0, layout_->indexOf(placeholder_));
  layout_->removeWidget(placeholder_);
  delete placeholder_;
  placeholder_ = nullptr;
  QPointer<QWidget> row = dragRow_;
  const int from = dragFrom_;
  dragRow_ = nullptr;
  dragFrom_ = -1;
  if (row) {
    const int index = indexOf(row);
    // The layout held every row except the floating one, so the placeholder's index is the row's
    // new list index. With [A,B,C,D], B lifted and a layout of [A,C,P,D], to is 2 and the order
    // becomes [A,C,B,D].
    rows_.move(index, qMin(to, static_cast<int>(rows_.size()) - 1));
    layout_->insertWidget(indexOf(row), row);
    if (from != to) emit reordered(from, to);
  }
  emit dragFinished();
}

bool ReorderableColumn::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      auto* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) watchTree(child);
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      // During a drag, presses are swallowed so rows never see them.
      if (isDragging()) return true;
      if (e->button() == Qt::LeftButton) {
        if (QWidget* row = rowContaining(watched)) armLongPress(row, e->globalPosition());
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (isDragging()) {
        dragTo(e->globalPosition());
        return true;
      }
      // Moving past the drag distance before the timer fires leaves the gesture to the widget
      // under the pointer.
      if (pressRow_ && (e->globalPosition() - pressGlobal_).manhattanLength() > QApplication::startDragDistance()) disarm();
      break;
    }
    case QEvent::MouseButtonRelease: {
      if (isDragging()) {
        drop();
        return true;  // the row under the pointer must not see a click
      }
      disarm();
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ReorderableColumn::mouseMoveEvent(QMouseEvent* event) {
  // While the column holds the grab, moves arrive here rather than through the filter.
  if (isDragging()) {
    dragTo(event->globalPosition());
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void ReorderableColumn::mouseReleaseEvent(QMouseEvent* event) {
  if (isDragging()) {
    drop();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace kit
