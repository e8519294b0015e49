#pragma once
// The frame of a guided flow (the morning planning, the weekly planning): the
// step indicator, the step's body and the bottom row with "上一步" and
// "下一步" (on the last working step the flow's own finishing word). The
// flow owns its steps and what they write; the frame only says when the user
// asks to go on or back:
//
//   flow_ = new guided_flow::GuidedFlow({.look = guided_flow::Look::Bars, .prefix = QStringLiteral("planning"),
//                                        .indicatorName = QStringLiteral("planningStepIndicator"),
//                                        .finishText = QStringLiteral("完成计划")}, this);
//   flow_->content()->addWidget(strip_, 1);
//   connect(flow_, &guided_flow::GuidedFlow::nextPressed, this, &MyFlow::goNext);
//   flow_->showStep(index_, stepNames);
//
// While the writes of a press run (setBusy) a press of either button is
// ignored, so a double tap can neither write twice nor skip a step. Tab
// walks the step's content before the buttons, whenever the content was
// built.
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace guided_flow {

// Bars: the step's title and number over a bar per step, no rules (the
// morning flow). Dots: numbered dots joined by lines with the step names
// under them, a rule under the indicator and over the buttons, "上一步"
// outlined (the weekly flow).
enum class Look { Bars, Dots };

// The step's body inside a frameless vertical scroll area that fills `step`;
// Tab goes to the controls inside, not to the area.
QWidget* scrolledBody(QWidget* step, const QString& bodyName);

class StepIndicator : public QWidget {
  Q_OBJECT
 public:
  // The parts are named `<prefix>StepTitle`, `<prefix>StepCount` and
  // `<prefix>StepBars` (bars) or `<prefix>StepLabel` (dots).
  StepIndicator(Look look, const QString& prefix, const QString& name, QWidget* parent);
  // Step `index` (from 0) of the working steps named `names`.
  void show(int index, const QStringList& names);
  int index() const { return index_; }
  QStringList labels() const;

 private:
  Look look_;
  QString prefix_;
  int index_ = 0;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* bars_ = nullptr;
  QWidget* row_ = nullptr;
  QList<QWidget*> dots_;
  QList<QLabel*> labels_;
};

struct Options {
  Look look = Look::Bars;
  // Names the buttons `<prefix>Back` and `<prefix>Next` and their row
  // `<prefix>BottomRow`.
  QString prefix;
  QString indicatorName;
  // The text of "下一步" on the last working step.
  QString finishText = QStringLiteral("完成");
};

class GuidedFlow : public QWidget {
  Q_OBJECT
 public:
  GuidedFlow(const Options& options, QWidget* parent);

  // Where the flow puts its steps, between the indicator and the buttons.
  QVBoxLayout* content() const { return content_; }
  StepIndicator* indicator() const { return indicator_; }
  QWidget* bottomRow() const { return bottomRow_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* nextButton() const { return next_; }

  // Shows step `index` of the working steps `names`; an index past them is
  // the flow's closing page, shown without indicator and buttons.
  void showStep(int index, const QStringList& names);
  bool isWorking() const { return working_; }

  // The writes of a press are running: presses are ignored until they settle.
  void setBusy(bool busy) { busy_ = busy; }
  bool isBusy() const { return busy_; }
  // A further reason to ignore presses (a page still sliding into place).
  void setHold(std::function<bool()> holding) { holding_ = std::move(holding); }

  // Takes the keyboard focus from a control of the step that is going, so it
  // does not jump to a button.
  void releaseFocus();
  // Puts the buttons after the step's content in the Tab order. The frame
  // does this on every Tab and step change; a flow whose step builds more
  // controls later may call it too.
  void orderTabs();

 signals:
  void backPressed();
  void nextPressed();

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  bool accepting() const;

  Options options_;
  StepIndicator* indicator_ = nullptr;
  QWidget* topRule_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* bottomRow_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  bool busy_ = false;
  bool working_ = true;
  std::function<bool()> holding_;
};

}  // namespace guided_flow
