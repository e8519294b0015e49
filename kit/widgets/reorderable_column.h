#pragma once
// A vertical column of row widgets that the user reorders by a long press and
// a drag. There are no drag handles: holding a row still for kLongPressMs
// lifts it, moving the pointer moves it, releasing drops it. The column then
// reports where the row ended up; it does not decide whether the new order is
// kept: the owner writes it and re-sets the rows, or calls moveRow() back.
//
// A row lifted and dropped where it started reports nothing. A press that
// moves more than the drag threshold before the long press fires is left to
// whatever is under the pointer (a scroll, a swipe), and a short press stays
// a plain click on the row.
#include <QPointer>
#include <QWidget>
#include <QList>

#include "kit/core/stream.h"

class QVBoxLayout;

namespace kit {

class ReorderableColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;

  explicit ReorderableColumn(QWidget* parent = nullptr);
  ~ReorderableColumn() override;

  int count() const { return static_cast<int>(rows_.size()); }
  QWidget* rowAt(int index) const;
  int indexOf(const QWidget* row) const;
  // Inserts `row` at `index` (-1 or past the end: appends); the column parents it.
  void insertRow(int index, QWidget* row);
  void addRow(QWidget* row) { insertRow(-1, row); }
  // Removes the row at `index` from the column and hands it back hidden,
  // still a child of the column until the caller inserts it in another
  // column or deletes it: a widget made parentless and parented again is
  // restyled twice over for nothing.
  QWidget* takeRow(int index);
  // Moves a row without reporting it (the owner's own re-sort).
  void moveRow(int from, int to);
  void setSpacing(int spacing);

  void setDragEnabled(bool enabled) { dragEnabled_ = enabled; }
  bool isDragging() const { return dragRow_ != nullptr; }
  QWidget* draggedRow() const { return dragRow_; }

 signals:
  void dragStarted(int index);
  // The dragged row went from `from` to `to` (to = its index in the new order).
  void reordered(int from, int to);
  // Every drag ends with this, after reordered() if the row moved.
  void dragFinished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void watchTree(QObject* object);
  void unwatchTree(QObject* object);
  QWidget* rowContaining(QObject* object) const;
  void armLongPress(QWidget* row, QPointF globalPos);
  void disarm();
  void beginDrag();
  void dragTo(QPointF globalPos);
  void drop();
  int targetIndexFor(int centreY) const;

  QVBoxLayout* layout_ = nullptr;
  QList<QWidget*> rows_;
  bool dragEnabled_ = true;

  // Pending long press.
  QPointer<QWidget> pressRow_;
  QPointF pressGlobal_;
  Subscription longPress_;

  // Active drag.
  QPointer<QWidget> dragRow_;
  QWidget* placeholder_ = nullptr;
  int dragFrom_ = -1;
  int grabOffsetY_ = 0;
};

}  // namespace kit
