#pragma once
// Step 4 of the morning planning: the stamp, the heading, the sentence about
// today and "完成".
#include "features/daily/planning/step_page.h"

class QLabel;

namespace planning_flow {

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

}  // namespace planning_flow
