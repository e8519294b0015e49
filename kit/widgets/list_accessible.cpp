/*
 * Exposes a list view's rows to assistive technology as light row interfaces that hold only the
 * view and a row number, so every answer is read fresh from the model. ListViewAccessible counts
 * one child per model row, registers a row interface from the factory the first time a position is
 * asked for, and keeps the ids by position in rows_. Each row finds its parent, window, text,
 * rectangle and state through the view.
 */
#include "kit/widgets/list_accessible.h"

#include <QItemSelectionModel>
#include <QWidget>
#include <QWindow>

namespace kit {

// A row is valid only while the view exists, has a model, and its number is still below the
// model's row count.
bool ListRowAccessible::isValid() const { return view_ && view_->model() && row_ < view_->model()->rowCount(); }

QWindow* ListRowAccessible::window() const { return view_ ? view_->window()->windowHandle() : nullptr; }

QAccessibleInterface* ListRowAccessible::parent() const {
  return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QModelIndex ListRowAccessible::index() const { return view_->model()->index(row_, 0); }

QString ListRowAccessible::text(QAccessible::Text t) const {
  if (!isValid() || t != QAccessible::Name) return {};
  return index().data(Qt::AccessibleTextRole).toString();
}

// visualRect is in viewport coordinates, so the rectangle is mapped through the viewport, not the
// view, to reach screen coordinates.
QRect ListRowAccessible::rect() const {
  if (!isValid()) return {};
  const QRect r = view_->visualRect(index());
  return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role ListRowAccessible::role() const {
  if (!isValid()) return QAccessible::NoRole;
  return isHeading() ? QAccessible::Heading : QAccessible::ListItem;
}

QAccessible::State ListRowAccessible::state() const {
  QAccessible::State s;
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  s.invisible = !view_->isVisible();
  // Offscreen means the row's rectangle misses the viewport, for example when it is scrolled out
  // of sight.
  s.offscreen = !view_->viewport()->rect().intersects(view_->visualRect(index()));
  if (!isHeading()) {
    s.focusable = true;
    s.focused = view_->hasFocus() && view_->currentIndex().row() == row_;
    if (view_->selectionMode() != QAbstractItemView::NoSelection) {
      s.selectable = true;
      s.selected = view_->selectionModel() && view_->selectionModel()->isSelected(index());
    }
  }
  return s;
}

void* ListRowAccessible::interface_cast(QAccessible::InterfaceType type) {
  return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

ListViewAccessible::ListViewAccessible(QAbstractItemView* view, RowFactory makeRow)
    : QAccessibleWidget(view, QAccessible::List), makeRow_(std::move(makeRow)) {}

ListViewAccessible::~ListViewAccessible() {
  // Every id in rows_ was registered by child(), so this interface deletes each of them.
  for (QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
}

int ListViewAccessible::childCount() const { return view()->model() ? view()->model()->rowCount() : 0; }

QAccessibleInterface* ListViewAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Rows past the end went with the entries they showed.
  while (rows_.size() > childCount()) QAccessible::deleteAccessibleInterface(rows_.takeLast());
  while (rows_.size() <= index) rows_ << QAccessible::registerAccessibleInterface(makeRow_(int(rows_.size())));
  // Growing fills every position up to the index, so rows_[i] is always row i.
  return QAccessible::accessibleInterface(rows_[index]);
}

int ListViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* row = dynamic_cast<const ListRowAccessible*>(child);
  // A row from another view, or one whose position is now past the end, has no index.
  return row && row->view() == view() && row->row() < childCount() ? row->row() : -1;
}

QAccessibleInterface* ListViewAccessible::childAt(int x, int y) const {
  // The global point is mapped into viewport coordinates, which indexAt expects.
  const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
  return at.isValid() ? child(at.row()) : nullptr;
}

QAccessibleInterface* ListViewAccessible::focusChild() const {
  const QModelIndex current = view()->currentIndex();
  return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

}  // namespace kit
