#pragma once
// A day's tasks in the three priority groups A, B and C, each under its
// header; a long press and drag moves a task inside its group and rewrites
// that group's sort orders.
//
// Rows are kept by task id: when the caller passes a new task list (the live
// query re-emitted) each row is given its new version in place, moved to its
// new place or group, so a row's own state (a pulse, an open sheet, a drag)
// survives a re-emit. Rows of tasks that left are handed the newcomers by
// position before any row is built, so a day change re-fills the rows on
// screen instead of building the list again.
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

#include "data/rows.h"

class QLabel;
namespace kit {
class ProviderContainer;
class ReorderableColumn;
}  // namespace kit

// What a row of the grouped list must offer: taking a new version of its
// task, or another task altogether (a reused row shows it as if new).
class TaskRowWidget : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void setTask(const Task& task, const QString& rankLabel) = 0;
  virtual const Task& task() const = 0;
  virtual QString rankLabel() const = 0;
};

class PriorityGroupedTasks : public QWidget {
  Q_OBJECT
 public:
  using RowBuilder = std::function<TaskRowWidget*(const Task& task, const QString& rankLabel)>;

  PriorityGroupedTasks(QList<Task> tasks, RowBuilder rowBuilder, kit::ProviderContainer& container,
                       QWidget* parent = nullptr);
  ~PriorityGroupedTasks() override;

  // The tasks in the order of the live query (priority, then sort order).
  void setTasks(const QList<Task>& tasks);
  const QList<Task>& tasks() const { return tasks_; }

  // "A1", "B2": the priority letter and the 1-based place in its group.
  static QString rankLabel(TaskPriority priority, int index);
  static QString groupLabel(TaskPriority priority);

  // Inspection for tests and for screens that scroll to a row.
  TaskRowWidget* rowForTask(qint64 id) const;
  kit::ReorderableColumn* groupColumn(TaskPriority priority) const;
  QWidget* groupWidget(TaskPriority priority) const;
  bool isWritingOrder() const { return writing_; }

 signals:
  // The writes of one reorder have all finished (or one failed).
  void reorderSettled();
  // A reorder write failed (the store's words); the rest was not written.
  void writeFailed(const QString& message);

 private:
  struct Group {
    TaskPriority priority = TaskPriority::B;
    QWidget* frame = nullptr;
    kit::ReorderableColumn* column = nullptr;
  };

  void apply();
  void chainFocus();
  Group* groupFor(TaskPriority priority);
  void onReorder(TaskPriority priority, int from, int to);
  void writeNext(QList<QPair<qint64, int>> writes);
  void finishWrites();

  QList<Task> tasks_;
  RowBuilder rowBuilder_;
  kit::ProviderContainer& container_;
  QList<Group> groups_;
  QHash<qint64, TaskRowWidget*> rows_;
  bool writing_ = false;
  int rowsBuilt_ = 0;

 public:
  // Rows built since construction (a day change that reuses rows builds none).
  int rowsBuilt() const { return rowsBuilt_; }
};
