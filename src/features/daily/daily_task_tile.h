#pragma once
// The task row of the daily page: the status glyph with its menu, the rank
// label, the title with its rock and goal markers. The menu's actions write
// through TaskRepo; a tap on the label or title opens the edit sheet.
#include "common/page_context.h"
#include "common/widgets/priority_grouped_tasks.h"

class GoalFlag;
class RockSeal;
class StatusMark;
class TapArea;
namespace kit {
class DonePulse;
class ElidedLabel;
}  // namespace kit

class DailyTaskTile : public TaskRowWidget {
  Q_OBJECT
 public:
  DailyTaskTile(const Task& task, const QString& rankLabel, const PageContext& ctx, QWidget* parent = nullptr);

  void setTask(const Task& task, const QString& rankLabel) override;
  const Task& task() const override { return task_; }
  QString rankLabel() const override { return rank_; }

  StatusMark* statusMark() const { return mark_; }
  kit::DonePulse* donePulse() const { return pulse_; }
  bool titleStruck() const;

 private:
  void refresh();
  void styleTitle();
  void onStatusChanged(TaskStatus status);
  void onForwardRequested();
  void onDelete();
  void openEditSheet();

  Task task_;
  QString rank_;
  PageContext ctx_;
  StatusMark* mark_ = nullptr;
  kit::DonePulse* pulse_ = nullptr;
  TapArea* body_ = nullptr;
  kit::ElidedLabel* rankText_ = nullptr;
  kit::ElidedLabel* title_ = nullptr;
  RockSeal* rock_ = nullptr;
  GoalFlag* goal_ = nullptr;
};
