#pragma once
// The guided weekly planning, full screen over the shell: review the week
// before, look at the planned week's appointments and scheduled tasks, set
// its big rocks, write its plan, done. From Monday to Friday it plans the
// current week, on Saturday and Sunday the next one; the switcher changes
// that in every step but the last.
//
// The plan is saved as it is typed, into the week the plan step shows (a
// step replaced after a week switch saves into the week it was showing).
// Rocks are written when the rocks step is left forward. A press of
// "下一步", "完成", "上一步" or the switcher while the writes of the
// previous press still run is ignored, so a double tap can neither save the
// rocks twice nor skip a step.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "common/page_context.h"
#include "features/weekly/planning/step_parts.h"
#include "kit/core/stream.h"
#include "kit/state/provider.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RuledPaperEditor;
class WeekRepo;
namespace guided_flow {
class GuidedFlow;
class StepIndicator;
}  // namespace guided_flow
namespace unsaved_leave {
class Guard;
}
namespace weekly_planning {
class StepWritePlan;
}
namespace big_rocks {
class RockDrafts;
}
namespace kit {
class SnackBarHost;
}

class WeeklyPlanningFlowPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDoneStep = 4;
  explicit WeeklyPlanningFlowPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~WeeklyPlanningFlowPage() override;

  int step() const { return step_; }
  QDate thisWeek() const { return thisWeek_; }
  QDate targetWeek() const { return targetWeek_; }
  bool forNextWeek() const { return targetWeek_ != thisWeek_; }
  QDate prevWeek() const;
  // The writes or reads of the last press are running.
  bool isBusy() const;
  big_rocks::RockDrafts& drafts() const { return *drafts_; }
  QWidget* stepView() const { return view_; }
  guided_flow::StepIndicator* indicator() const;

 signals:
  // A press of "下一步"/"完成" or a week switch has finished its work.
  void settled();

 private:
  void next();
  void back();
  void stepBack();
  // Closes the flow, asking first when the plan step holds unsaved text.
  void leave();
  void exit();
  weekly_planning::StepWritePlan* planStep() const;
  void switchTargetWeek(bool nextWeek);
  void showStep();
  QWidget* buildStep();
  void endBusy();

  PageContext ctx_;
  QDate thisWeek_;
  QDate targetWeek_;
  int step_ = 0;
  big_rocks::RockDrafts* drafts_ = nullptr;
  QPushButton* skip_ = nullptr;
  QWidget* switcher_ = nullptr;
  QPushButton* planThis_ = nullptr;
  QPushButton* planNext_ = nullptr;
  bool showingSwitch_ = false;
  guided_flow::GuidedFlow* flow_ = nullptr;
  unsaved_leave::Guard* guard_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* view_ = nullptr;
};
