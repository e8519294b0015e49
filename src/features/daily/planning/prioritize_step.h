#pragma once
// Step 3 of the morning planning: today's tasks by priority, a quick-add bar
// for more, and the letters that rank each task.
#include "common/widgets/priority_grouped_tasks.h"
#include "features/daily/planning/step_page.h"

class AddTaskBar;
class GoalFlag;
class QLabel;
class QPushButton;
class RockSeal;
class TaskTitle;

namespace planning_flow {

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

}  // namespace planning_flow
