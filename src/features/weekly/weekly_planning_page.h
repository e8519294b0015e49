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
#include "kit/core/stream.h"
#include "kit/state/provider.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RuledPaperEditor;
class WeekRepo;
namespace big_rocks {
class RockDrafts;
}
namespace kit {
class SnackBarHost;
}

namespace weekly_planning {

// The word for the reviewed week (step 0) and for the planned week (steps 1 to 4).
QString reviewedWord(bool forNextWeek);
QString plannedWord(bool forNextWeek);
// The Monday the flow plans when opened on `today`.
QDate targetWeekFor(QDate today);

// Four dots joined by lines, a label under each.
class StepIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit StepIndicator(QWidget* parent);
  void show(int step, bool forNextWeek);
  QStringList labels() const;

 private:
  QList<QWidget*> dots_;
  QList<QLabel*> labels_;
};

// Step 3: the plan of the target week on ruled paper, saved 800 ms after
// typing stops and when the step goes away.
class StepWritePlan : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAutosaveMs = 800;
  StepWritePlan(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent = nullptr);
  ~StepWritePlan() override;
  QDate week() const { return week_; }
  bool isLoaded() const { return loaded_; }
  RuledPaperEditor* editor() const { return editor_; }
  QString savedLabel() const;

 signals:
  void saved();

 private:
  bool isDirty() const;
  void save();

  QDate week_;
  std::shared_ptr<WeekRepo> repo_;
  QPointer<kit::SnackBarHost> bars_;
  RuledPaperEditor* editor_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* savedLabel_ = nullptr;
  bool loaded_ = false;
  QString lastSaved_;
  std::optional<QDateTime> savedAt_;
  kit::Subscription autosave_;
};

}  // namespace weekly_planning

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
  bool isBusy() const { return busy_; }
  big_rocks::RockDrafts& drafts() const { return *drafts_; }
  QWidget* stepView() const { return view_; }
  weekly_planning::StepIndicator* indicator() const { return indicator_; }

 signals:
  // A press of "下一步"/"完成" or a week switch has finished its work.
  void settled();

 private:
  void next();
  void back();
  void exit();
  void switchTargetWeek(bool nextWeek);
  void showStep();
  QWidget* buildStep();
  void clearFocus();
  void endBusy();

  PageContext ctx_;
  QDate thisWeek_;
  QDate targetWeek_;
  int step_ = 0;
  bool busy_ = false;
  big_rocks::RockDrafts* drafts_ = nullptr;
  QPushButton* skip_ = nullptr;
  QWidget* switcher_ = nullptr;
  QPushButton* planThis_ = nullptr;
  QPushButton* planNext_ = nullptr;
  bool showingSwitch_ = false;
  weekly_planning::StepIndicator* indicator_ = nullptr;
  QWidget* topDivider_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* view_ = nullptr;
  QWidget* bottom_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
};
