#include "features/weekly/weekly_planning_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/week_utils.h"
#include "common/widgets/guided_flow.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/unsaved_leave.h"
#include "common/widgets/write_failure.h"
#include "features/weekly/planning/calendar_step.h"
#include "features/weekly/planning/done_step.h"
#include "features/weekly/planning/plan_step.h"
#include "features/weekly/planning/review_step.h"
#include "features/weekly/planning/rocks_step.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"

namespace {
QDate today() { return OrvantaDateExt::dateOnly(kit::Clock::current().now().date()); }

QStringList stepNames(bool forNextWeek) {
  return {QStringLiteral("回顾") + weekly_planning::reviewedWord(forNextWeek),
          QStringLiteral("看") + weekly_planning::plannedWord(forNextWeek), QStringLiteral("定大石头"),
          QStringLiteral("写计划")};
}
}  // namespace

using namespace weekly_planning;

// ---- the page --------------------------------------------------------------------------

WeeklyPlanningFlowPage::WeeklyPlanningFlowPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("weeklyPlanningFlowPage"));
  const QDate day = today();
  thisWeek_ = OrvantaDateExt::weekStart(day);
  targetWeek_ = targetWeekFor(day);
  drafts_ = new big_rocks::RockDrafts(ctx_.container, this);

  QVBoxLayout* column = page_scaffold::barPage(this, QStringLiteral("周计划"), nullptr);
  auto* bar = column->itemAt(0)->widget();
  auto* barRow = static_cast<QBoxLayout*>(bar->layout());
  auto* close = new QToolButton(bar);
  close->setObjectName(QStringLiteral("weeklyPlanningClose"));
  close->setIcon(ink_icons::icon(ink_icons::Kind::Close, theme::kInk, 22));
  close->setIconSize(QSize(22, 22));
  close->setToolTip(QStringLiteral("关闭"));
  close->setAccessibleName(QStringLiteral("关闭"));
  close->setFocusPolicy(Qt::TabFocus);
  close->setCursor(Qt::PointingHandCursor);
  theme::setRole(close, "back");
  barRow->insertWidget(0, close);
  connect(close, &QToolButton::clicked, this, &WeeklyPlanningFlowPage::leave);
  skip_ = new QPushButton(QStringLiteral("跳过"), bar);
  skip_->setObjectName(QStringLiteral("weeklyPlanningSkip"));
  skip_->setFocusPolicy(Qt::TabFocus);
  skip_->setCursor(Qt::PointingHandCursor);
  theme::setRole(skip_, "fadedText");
  skip_->setFont(ink_text::font(14));
  page_scaffold::barActions(this)->addWidget(skip_);
  connect(skip_, &QPushButton::clicked, this, &WeeklyPlanningFlowPage::leave);
  // Every way out of the plan step asks first when a refused save left its
  // text unsaved: the step takes its text with it.
  guard_ = new unsaved_leave::Guard(this, [this] {
    auto* plan = planStep();
    return plan && plan->holdsUnsaved();
  });
  guard_->leaveOnEscape([this] { exit(); });

  // The switcher: one pill, two options, the target week's filled.
  switcher_ = new QWidget(this);
  switcher_->setObjectName(QStringLiteral("weeklyPlanningSwitcher"));
  auto* pill = new QHBoxLayout(switcher_);
  pill->setContentsMargins(20, 10, 20, 4);
  pill->setSpacing(0);
  pill->addStretch(1);
  planThis_ = new QPushButton(QStringLiteral("计划本周"), switcher_);
  planThis_->setObjectName(QStringLiteral("planThisWeek"));
  planThis_->setProperty("segment", QStringLiteral("first"));
  planNext_ = new QPushButton(QStringLiteral("计划下周"), switcher_);
  planNext_->setObjectName(QStringLiteral("planNextWeek"));
  planNext_->setProperty("segment", QStringLiteral("last"));
  for (QPushButton* b : {planThis_, planNext_}) {
    b->setCheckable(true);
    b->setProperty("filled", true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumWidth(104);
    theme::setRole(b, "segment");
    b->setFont(ink_text::font(13));
    pill->addWidget(b);
    // A click and the toggle action of assistive technology both arrive here.
    connect(b, &QPushButton::toggled, this, [this, b](bool) {
      if (showingSwitch_) return;
      const bool wantsNext = b == planNext_;
      showStep();  // the options show the target week until it changes
      if (flow_->isBusy()) return;
      guard_->leave([this, wantsNext] { switchTargetWeek(wantsNext); });
    });
  }
  pill->addStretch(1);
  column->addWidget(switcher_);
  flow_ = new guided_flow::GuidedFlow({.look = guided_flow::Look::Dots,
                                       .prefix = QStringLiteral("weeklyPlanning"),
                                       .indicatorName = QStringLiteral("weeklyPlanningIndicator"),
                                       .finishText = QStringLiteral("完成")},
                                      this);
  column->addWidget(flow_, 1);
  content_ = flow_->content();
  connect(flow_, &guided_flow::GuidedFlow::backPressed, this, &WeeklyPlanningFlowPage::back);
  connect(flow_, &guided_flow::GuidedFlow::nextPressed, this, &WeeklyPlanningFlowPage::next);
  ctx_.snackBars.addBottomObstacle(flow_->bottomRow());

  view_ = buildStep();
  content_->addWidget(view_);
  showStep();
}

WeeklyPlanningFlowPage::~WeeklyPlanningFlowPage() {
  // The plan step saves into its week as it goes; it must go while the
  // repositories it writes through are still there.
  delete view_;
}

QDate WeeklyPlanningFlowPage::prevWeek() const { return week_utils::addDays(targetWeek_, -7); }

QWidget* WeeklyPlanningFlowPage::buildStep() {
  const bool nextWeek = forNextWeek();
  switch (step_) {
    case 0: return reviewStep(ctx_, prevWeek(), nextWeek, this);
    case 1: return calendarStep(ctx_, targetWeek_, nextWeek, this);
    case 2: {
      auto* rocks = new big_rocks::StepRocks(ctx_.container, *drafts_, targetWeek_, nextWeek, this);
      // Its fields come with the values, after the buttons were placed.
      connect(rocks, &big_rocks::StepRocks::rebuilt, flow_, &guided_flow::GuidedFlow::orderTabs);
      return rocks;
    }
    case 3: return new StepWritePlan(ctx_, targetWeek_, nextWeek, this);
    default: return doneStep(ctx_.router, nextWeek, this);
  }
}

weekly_planning::StepWritePlan* WeeklyPlanningFlowPage::planStep() const {
  return step_ == 3 ? qobject_cast<StepWritePlan*>(view_) : nullptr;
}

void WeeklyPlanningFlowPage::showStep() {
  const bool working = step_ < kDoneStep;
  skip_->setVisible(working);
  switcher_->setVisible(working);
  showingSwitch_ = true;
  planThis_->setChecked(!forNextWeek());
  planNext_->setChecked(forNextWeek());
  showingSwitch_ = false;
  flow_->showStep(step_, stepNames(forNextWeek()));
}

bool WeeklyPlanningFlowPage::isBusy() const { return flow_->isBusy(); }

guided_flow::StepIndicator* WeeklyPlanningFlowPage::indicator() const { return flow_->indicator(); }

void WeeklyPlanningFlowPage::endBusy() {
  flow_->setBusy(false);
  emit settled();
}

void WeeklyPlanningFlowPage::next() {
  if (step_ >= kDoneStep) return;
  // The plan step keeps the focus until it is left: a refusal asks, and
  // "留下" gives the focus back where it was.
  if (!planStep()) flow_->releaseFocus();
  auto advance = [this] {
    flow_->releaseFocus();
    ++step_;
    delete view_;  // a plan step saves into its own week as it goes
    view_ = buildStep();
    content_->addWidget(view_);
    showStep();
  };
  if (step_ == 1 || step_ == 2) {
    flow_->setBusy(true);
    const bool merging = step_ == 1;
    auto done = [this, advance, merging](kit::Result<void> result) {
      if (!result) {
        // The step stays, with everything the user chose; a second press tries again.
        if (merging) {
          ctx_.snackBars.show(QStringLiteral("读取失败：") + result.error().message);
        } else {
          write_failure::report(ctx_.snackBars, write_failure::kSave, result.error());
        }
      } else {
        advance();
      }
      endBusy();
    };
    if (merging) {
      drafts_->mergeExternalRocks(targetWeek_, done);
    } else {
      drafts_->saveRocks(targetWeek_, done);
    }
    return;
  }
  if (StepWritePlan* plan = planStep()) {
    // The plan stands only once it is stored: the text is saved first, and
    // a refusal keeps the step and asks before the flow is left.
    flow_->setBusy(true);
    plan->save([this, advance](bool stored) {
      if (stored) advance();
      endBusy();
      if (!stored) guard_->leave([this] { exit(); });
    });
    return;
  }
  advance();
  emit settled();
}

void WeeklyPlanningFlowPage::back() {
  if (step_ == 0 || step_ >= kDoneStep) return;
  guard_->leave([this] { stepBack(); });
}

void WeeklyPlanningFlowPage::stepBack() {
  if (flow_->isBusy() || step_ == 0 || step_ >= kDoneStep) return;
  flow_->releaseFocus();
  --step_;
  delete view_;
  view_ = buildStep();
  content_->addWidget(view_);
  showStep();
}

void WeeklyPlanningFlowPage::leave() {
  guard_->leave([this] { exit(); });
}

void WeeklyPlanningFlowPage::exit() {
  if (ctx_.router.canPop()) {
    ctx_.router.pop();
  } else {
    ctx_.router.go(QStringLiteral("/weekly"));
  }
}

void WeeklyPlanningFlowPage::switchTargetWeek(bool nextWeek) {
  if (flow_->isBusy() || nextWeek == forNextWeek() || step_ >= kDoneStep) return;
  flow_->releaseFocus();
  targetWeek_ = nextWeek ? week_utils::addDays(thisWeek_, 7) : thisWeek_;
  drafts_->dropExternalDrafts();
  delete view_;  // a plan step saves into the week it was showing
  view_ = buildStep();
  content_->addWidget(view_);
  showStep();

  // The rocks this flow wrote follow the week; on the rocks step the new
  // week's stored rocks come in at once.
  flow_->setBusy(true);
  const QDate monday = targetWeek_;
  drafts_->retargetRocks(monday, [this, monday](kit::Result<void> moved) {
    if (!moved) {
      write_failure::report(ctx_.snackBars, write_failure::kSave, moved.error());
      return endBusy();
    }
    if (step_ != 2 || targetWeek_ != monday) return endBusy();
    drafts_->mergeExternalRocks(monday, [this](kit::Result<void> merged) {
      if (!merged) ctx_.snackBars.show(QStringLiteral("读取失败：") + merged.error().message);
      endBusy();
    });
  });
}
