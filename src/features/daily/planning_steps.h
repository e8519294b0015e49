#pragma once
// The five pages of the morning planning flow and their parts: yesterday's
// open tasks, the week's plan, the undated tasks to take into today, the
// ranking of today's tasks, and the summary. Each page follows its live
// queries, so what one step changes shows on the later ones.
#include <QDate>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "common/page_context.h"
#include "common/widgets/priority_grouped_tasks.h"
#include "data/rows.h"
#include "kit/state/provider.h"

class AddTaskBar;
class GoalFlag;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RockSeal;
class TaskTitle;
namespace kit {
class ElidedLabel;
}

namespace planning_flow {

// The names of the four working steps, in order.
QString stepName(int index);

// What the summary counts among today's open tasks: rocks are those with a
// rock week, A tasks those ranked A, goal tasks those serving a goal that
// are not rocks.
struct SummaryCounts {
  int rocks = 0;
  int aTasks = 0;
  int goalTasks = 0;
};
SummaryCounts countOpenTasks(const QList<Task>& todaysTasks);
// The summary line: the first sentence whose condition holds.
QString summaryLine(const SummaryCounts& counts);

// Called with the store's words when a live list cannot be read.
using ReadFailure = std::function<void(const QString& message)>;

// A page of the flow. The flow hands each page today's date again at every
// step change, so a flow left open past midnight moves to the new day.
class StepPage : public QWidget {
  Q_OBJECT
 public:
  StepPage(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent);
  virtual void setToday(QDate today) = 0;
  QDate today() const { return today_; }

 protected:
  // A page body: the serif heading and its faded lines under it.
  QVBoxLayout* headed(QWidget* body, const QString& heading, const QStringList& lines);

  PageContext ctx_;
  ReadFailure onReadFailure_;
  QDate today_;
};

// One of yesterday's open tasks and the four ways of dealing with it.
class YesterdayCard : public QWidget {
  Q_OBJECT
 public:
  YesterdayCard(const Task& task, QWidget* parent);
  void setTask(const Task& task);
  const Task& task() const { return task_; }

 signals:
  void forwardToToday(qint64 id);
  void forwardToOtherDate(qint64 id);
  void markUndone(qint64 id);
  void cancel(qint64 id);

 private:
  Task task_;
  kit::ElidedLabel* title_ = nullptr;
};

// Step 0: yesterday's tasks that are still open, one card each.
class StepYesterday : public StepPage {
  Q_OBJECT
 public:
  StepYesterday(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent);
  void setToday(QDate today) override;
  // The cards shown, in the list's order.
  QList<YesterdayCard*> cards() const;

 signals:
  // A card's write settled (it succeeded or it failed).
  void actionSettled();

 private:
  void show(const QList<Task>& open);
  // Runs one card's write; the card answers no further tap until it settles.
  void run(qint64 id, const std::function<QFuture<void>()>& write);
  void setStatus(qint64 id, TaskStatus status);
  // Forwards to `day`, or back to the pool without one.
  void forwardOrPool(qint64 id, std::optional<QDate> day);
  void pickDay(qint64 id);
  std::optional<Task> openTask(qint64 id) const;

  QWidget* listPane_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  QWidget* emptyPane_ = nullptr;
  QHash<qint64, YesterdayCard*> cards_;
  QList<Task> open_;
  QSet<qint64> running_;
  kit::Watch watch_;
};

// Step 1: the plan of today's week, as written. Nothing is tappable.
class StepWeek : public StepPage {
  Q_OBJECT
 public:
  StepWeek(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent);
  void setToday(QDate today) override;

 private:
  QWidget* planBox_ = nullptr;
  kit::ElidedLabel* plan_ = nullptr;
  QLabel* empty_ = nullptr;
  kit::Watch watch_;
};

class MasterTaskList;

// Step 2: the undated tasks, ticked in the order the user wants them today.
// The ticks are the flow's; this page shows them and reports each toggle.
class StepMaster : public StepPage {
  Q_OBJECT
 public:
  StepMaster(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent);
  void setToday(QDate today) override;
  void showSelection(const QList<qint64>& ids);
  MasterTaskList* list() const { return list_; }
  // The ids listed now, in the stream's order.
  QList<qint64> listedIds() const;

 signals:
  void toggled(qint64 id);
  // The ticked tasks that have left the list (dated elsewhere, deleted).
  void unlisted(const QList<qint64>& ids);

 private:
  MasterTaskList* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QList<qint64> ticked_;
  kit::Watch watch_;
};

// A row of the ranking step: rank, title with its markers, and the letters.
class PrioritizeTile : public TaskRowWidget {
  Q_OBJECT
 public:
  PrioritizeTile(const Task& task, const QString& rankLabel, QWidget* parent = nullptr);
  void setTask(const Task& task, const QString& rankLabel) override;
  const Task& task() const override { return task_; }
  QString rankLabel() const override { return rank_; }
  QPushButton* letter(TaskPriority priority) const;
  bool titleStruck() const;

 signals:
  void priorityChosen(qint64 id, TaskPriority priority);

 private:
  void refresh();

  Task task_;
  QString rank_;
  QLabel* rankText_ = nullptr;
  TaskTitle* title_ = nullptr;
  RockSeal* rock_ = nullptr;
  GoalFlag* goal_ = nullptr;
  QList<QPushButton*> letters_;
  bool refreshing_ = false;
};

// Step 3: today's tasks by priority, a quick-add bar for more, and the
// letters that rank each task.
class StepPrioritize : public StepPage {
  Q_OBJECT
 public:
  StepPrioritize(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent);
  void setToday(QDate today) override;
  AddTaskBar* addTaskBar() const { return addBar_; }
  PriorityGroupedTasks* list() const { return list_; }

 signals:
  void prioritySettled();

 private:
  void choose(qint64 id, TaskPriority priority);

  AddTaskBar* addBar_ = nullptr;
  QLabel* empty_ = nullptr;
  PriorityGroupedTasks* list_ = nullptr;
  kit::Watch watch_;
};

// Step 4: the stamp, the heading, the sentence about today and "完成".
class DoneStep : public StepPage {
  Q_OBJECT
 public:
  DoneStep(const PageContext& ctx, ReadFailure onReadFailure, std::function<void()> onFinish, QWidget* parent);
  void setToday(QDate today) override;
  QString summary() const;

 private:
  QLabel* summary_ = nullptr;
  kit::Watch watch_;
};

// The step's title and number over four bars, filled up to the step.
class StepIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit StepIndicator(QWidget* parent);
  void setIndex(int index);
  int index() const { return index_; }

 private:
  int index_ = 0;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* bars_ = nullptr;
};

}  // namespace planning_flow
