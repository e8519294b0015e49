#pragma once
// The undated tasks of the morning flow as a list that draws only the rows on
// screen, however long the list of undated tasks has grown.
//
// A tick is the view's own selection (several rows, each toggled alone), so
// a click anywhere on a row, Space on the current row, Enter, and the toggle
// action of assistive technology all tick and untick the same way. The rows
// report each toggle; which ids are ticked, and in what order, is the owner's
// and comes back through setTicked().
#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include "data/rows.h"

namespace planning_flow {

class MasterTaskModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  void setTasks(const QList<Task>& tasks);
  const QList<Task>& tasks() const { return tasks_; }
  void setTicked(const QSet<qint64>& ids);
  bool isTicked(qint64 id) const { return ticked_.contains(id); }
  int rowOf(qint64 id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static constexpr int IdRole = Qt::UserRole + 1;

 private:
  QList<Task> tasks_;
  QSet<qint64> ticked_;
};

// A box at the leading side, seal red when ticked, and the title.
class MasterTaskDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kRowHeight = 44;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Ticking goes through the view's selection, never through the model.
  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
    return false;
  }
};

class MasterTaskList : public QListView {
  Q_OBJECT
 public:
  explicit MasterTaskList(QWidget* parent = nullptr);

  void setTasks(const QList<Task>& tasks);
  // Shows exactly these ids ticked; reports no toggle.
  void setTicked(const QList<qint64>& ids);
  MasterTaskModel* taskModel() const { return model_; }
  // Where the row of a task is drawn, in the viewport (empty when not listed).
  QRect rowRect(qint64 id) const;

 signals:
  void toggled(qint64 id);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A press ticks one row; dragging on does not sweep ticks over others.
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void syncSelection();
  void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

  MasterTaskModel* model_ = nullptr;
  QList<qint64> ticked_;
  bool syncing_ = false;
};

}  // namespace planning_flow
