#pragma once
// Step 1 of the morning planning: the plan of today's week, as written.
// Nothing is tappable.
#include "features/daily/planning/step_page.h"

class QLabel;
namespace kit {
class ElidedLabel;
}

namespace planning_flow {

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

}  // namespace planning_flow
