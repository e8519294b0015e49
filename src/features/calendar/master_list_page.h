#pragma once
// The "待办" tab: the pool of tasks that have no day yet, every open,
// undated, live task, oldest first, with the dormant ones (30 whole days or
// more) first, marked, and counted in a banner. Each row is scheduled to a
// day, linked to a goal, deleted with undo, or opened in the edit sheet;
// the floating button adds an undated task.
//
// Ages and the dormant split are worked out afresh from the clock whenever
// the list is shown anew (a re-emission, the page coming back on screen),
// not on a timer. The list is model/view (master_list_model.h).
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

#include "common/page_context.h"
#include "data/rows.h"
#include "kit/state/provider.h"

class QLabel;
class QPushButton;
class QStackedWidget;
namespace master_list {
class View;
}

class MasterListPage : public QWidget {
  Q_OBJECT
 public:
  explicit MasterListPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~MasterListPage() override;

  master_list::View* list() const { return list_; }
  QPushButton* addButton() const { return fab_; }
  bool showsEmptyText() const;

  // What the controls do, for the row of `taskId`.
  void schedule(qint64 taskId);
  void linkGoal(qint64 taskId);
  void remove(qint64 taskId);
  void edit(qint64 taskId);
  void showAddSheet();
  void showMenu(qint64 taskId, QPoint globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void placeFab();
  std::optional<Task> listedTask(qint64 id) const;

  PageContext ctx_;
  kit::Watch tasksWatch_;
  kit::Watch goalsWatch_;
  bool tasksArrived_ = false;
  QList<Task> tasks_;
  QList<Goal> goals_;
  bool goalsArrived_ = false;

  QWidget* column_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* waiting_ = nullptr;
  QLabel* empty_ = nullptr;
  master_list::View* list_ = nullptr;
  QPushButton* fab_ = nullptr;
};
