#pragma once
// The guided morning planning of one day, full screen over the shell: deal
// with yesterday's open tasks, look at the week's plan, take undated tasks
// into today, rank today's tasks, and a summary. Finishing the ranking step
// records that today has been planned ("lastPlannedDate"), which hides the
// daily page's invitation for the rest of the day.
//
// Only the buttons change the page. A press of "下一步", "完成计划" or
// "上一步" while the previous step's writes still run, or while the page is
// still sliding, is ignored: a double tap can neither write twice nor skip a
// step.
#include <QList>
#include <QWidget>

#include "common/page_context.h"

class QPushButton;
class QVariantAnimation;
namespace guided_flow {
class GuidedFlow;
}

namespace planning_flow {
class StepPage;
class StepMaster;

// The pages side by side, one shown; a change slides to the new one.
class PageStrip : public QWidget {
  Q_OBJECT
 public:
  explicit PageStrip(QWidget* parent = nullptr);
  void addPage(QWidget* page);
  QWidget* page(int index) const { return pages_.value(index); }
  int currentIndex() const { return target_; }
  void slideTo(int index, int durationMs);
  bool isSliding() const;

 signals:
  void settled();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QList<QWidget*> pages_;
  qreal position_ = 0;  // in pages; between two while sliding
  int target_ = 0;
  QVariantAnimation* slide_ = nullptr;
};
}  // namespace planning_flow

class PlanningFlowPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSummaryStep = 4;
  static constexpr int kPageChangeMs = 260;

  explicit PlanningFlowPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~PlanningFlowPage() override;

  int stepIndex() const { return index_; }
  planning_flow::StepPage* step(int index) const;
  // The ticked undated tasks, in the order they were ticked.
  const QList<qint64>& selectedMasterTasks() const { return selected_; }
  // The writes of leaving a step are running.
  bool isBusy() const;
  bool isChangingPage() const;

 signals:
  // A press of "下一步" or "完成计划" has finished: its writes settled and,
  // unless one failed, the page moved on.
  void nextSettled();

 private:
  void goNext();
  void goBack();
  void exit();
  void finish();
  void toggleMaster(qint64 id);
  void dropUnlisted(const QList<qint64>& ids);
  void writeSelected(QList<qint64> remaining);
  void recordPlanned();
  void failNext(const QString& storeText);
  void advance();
  void showStep();
  void reportReadFailure(const QString& message);

  PageContext ctx_;
  int index_ = 0;
  QList<qint64> selected_;
  bool readFailureShown_ = false;
  QPushButton* skip_ = nullptr;
  guided_flow::GuidedFlow* flow_ = nullptr;
  planning_flow::PageStrip* strip_ = nullptr;
  planning_flow::StepMaster* master_ = nullptr;
};
