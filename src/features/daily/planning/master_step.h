#pragma once
// Step 2 of the morning planning: the undated tasks, ticked in the order the
// user wants them today.
#include "features/daily/planning/step_page.h"

class QLabel;

namespace planning_flow {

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

}  // namespace planning_flow
