/*
 * Shows the undated tasks as a list of tickable rows, where the ticks are held outside the list.
 * The model keeps the tasks and the ticked ids, and the delegate paints each row with a box, its
 * title and a focus ring. MasterTaskList mirrors the owner's ticked list as its selection; a
 * user's change to the selection only emits toggled(id), and the owner answers with setTicked.
 * syncing_ silences the selection handler while the code itself changes the selection, so those
 * changes do not echo back as toggles.
 */
#include "features/daily/planning_master_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"

namespace planning_flow {

// ---- model ------------------------------------------------------------------

void MasterTaskModel::setTasks(const QList<Task>& tasks) {
  // A full reset: rows, selection and current index become invalid, so the view restores them
  // afterwards.
  beginResetModel();
  tasks_ = tasks;
  endResetModel();
}

void MasterTaskModel::setTicked(const QSet<qint64>& ids) {
  if (ids == ticked_) return;
  ticked_ = ids;
  // One dataChanged over all rows, for the check role only; the empty check avoids index(-1).
  if (!tasks_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(tasks_.size()) - 1), {Qt::CheckStateRole});
}

// Linear search by id; -1 when the task is not listed.
int MasterTaskModel::rowOf(qint64 id) const {
  for (int i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].id == id) return i;
  }
  return -1;
}

int MasterTaskModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(tasks_.size());
}

QVariant MasterTaskModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= tasks_.size()) return {};
  const Task& t = tasks_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return t.title;
    // The tick comes from the ticked ids, not from any field of the task.
    case Qt::CheckStateRole: return ticked_.contains(t.id) ? Qt::Checked : Qt::Unchecked;
    case IdRole: return t.id;
    default: return {};
  }
}

Qt::ItemFlags MasterTaskModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Checkable so that assistive technology reads the tick; the tick itself
  // moves with the view's selection.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

// ---- delegate -----------------------------------------------------------------

QSize MasterTaskDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // A fixed row height, which the view's uniform item sizes rely on.
  return QSize(option.rect.width(), kRowHeight);
}

void MasterTaskDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  // The hover wash needs the view's mouse tracking; the alpha of 0.04 keeps it faint.
  if (option.state & QStyle::State_MouseOver) {
    QColor wash = theme::kInk;
    wash.setAlphaF(0.04f);
    painter->fillRect(r, wash);
  }
  const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // An 18-pixel box, 16 pixels in from the left and vertically centred; the half-pixel offset sets
  // it on the pixel grid.
  const QRectF box(r.left() + 16, r.center().y() - 9 + 0.5, 18, 18);
  if (ticked) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme::kSealRed);
    painter->drawRoundedRect(box, 3, 3);
    QPainterPath tick;
    tick.moveTo(box.left() + 4, box.center().y());
    tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
    tick.lineTo(box.right() - 3.5, box.top() + 5);
    painter->setPen(QPen(theme::kPaper, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
  } else {
    painter->setPen(QPen(theme::kFadedInk, 1.5));
    painter->setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen width, so the stroke stays inside the same 18-pixel box as the
    // filled tick.
    painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
  }
  const QFont font = ink_text::font(15);
  painter->setFont(font);
  painter->setPen(theme::kInk);
  // The text starts 14 pixels after the box and keeps 16 pixels clear on the right. With a row
  // from 0 to 399, box.right() is 34, so the text starts at 48 and is 335 wide.
  const QRect text(static_cast<int>(box.right()) + 14, r.top(), r.right() - static_cast<int>(box.right()) - 30, r.height());
  const QString title = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
  painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
  // The row the keyboard is on carries the same mark as a focused control.
  if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
    painter->setPen(QPen(theme::kSealRed, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 6, 6);
  }
  painter->restore();
}

// ---- view ---------------------------------------------------------------------

MasterTaskList::MasterTaskList(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("planningMasterList"));
  setAccessibleName(QStringLiteral("待安排任务"));
  model_ = new MasterTaskModel(this);
  setModel(model_);
  setItemDelegate(new MasterTaskDelegate(this));
  // MultiSelection makes a click toggle its row without clearing the others, which matches
  // ticking.
  setSelectionMode(QAbstractItemView::MultiSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  // The only path from user selection to the owner; see onSelectionChanged.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &MasterTaskList::onSelectionChanged);
}

// The current row is remembered by id because the reset loses it; the reset runs silenced, so the
// selection it clears emits no toggles.
void MasterTaskList::setTasks(const QList<Task>& tasks) {
  const QModelIndex current = currentIndex();
  const qint64 currentId = current.isValid() ? current.data(MasterTaskModel::IdRole).toLongLong() : 0;
  syncing_ = true;
  model_->setTasks(tasks);
  syncing_ = false;
  if (const int row = model_->rowOf(currentId); row >= 0) {
    // NoUpdate moves only the keyboard position and leaves the selection alone.
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
  }
  // The ticks are reapplied to the rows at their new positions.
  syncSelection();
}

// The ordered list drives the selection; the model gets a set for painting.
void MasterTaskList::setTicked(const QList<qint64>& ids) {
  ticked_ = ids;
  model_->setTicked(QSet<qint64>(ids.begin(), ids.end()));
  syncSelection();
}

QRect MasterTaskList::rowRect(qint64 id) const {
  const int row = model_->rowOf(id);
  return row < 0 ? QRect() : visualRect(model_->index(row));
}

// Ids not in the current rows are skipped. ClearAndSelect replaces the whole selection, so the
// view shows exactly the ticks and nothing the user left behind.
void MasterTaskList::syncSelection() {
  QItemSelection wanted;
  for (const qint64 id : ticked_) {
    if (const int row = model_->rowOf(id); row >= 0) wanted.select(model_->index(row), model_->index(row));
  }
  syncing_ = true;
  selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
  syncing_ = false;
}

// Every changed row becomes one toggled(id), in row order. The owner flips its list and calls
// setTicked, which resyncs the selection.
void MasterTaskList::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (syncing_) return;
  QList<int> rows;
  for (const QModelIndex& i : selected.indexes()) rows << i.row();
  for (const QModelIndex& i : deselected.indexes()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  for (const int row : rows) emit toggled(model_->tasks()[row].id);
}

// Enter toggles the current row the way a click does, so the keyboard can tick.
void MasterTaskList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    selectionModel()->select(currentIndex(), QItemSelectionModel::Toggle);
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

// Moves with a button held are swallowed, so a drag does not sweep the selection across rows;
// plain moves still reach the view for hover.
void MasterTaskList::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QListView::mouseMoveEvent(event);
}

}  // namespace planning_flow
