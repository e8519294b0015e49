#include "features/daily/planning_flow_page.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/guided_flow.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/unsaved_leave.h"
#include "common/widgets/write_failure.h"
#include "data/repos/task_repo.h"
#include "common/providers/daily_providers.h"
#include "features/daily/planning/done_step.h"
#include "features/daily/planning/master_step.h"
#include "features/daily/planning/prioritize_step.h"
#include "features/daily/planning/week_step.h"
#include "features/daily/planning/yesterday_step.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"

namespace planning_flow {

PageStrip::PageStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("planningPages"));
  slide_ = new QVariantAnimation(this);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    position_ = v.toReal();
    place();
  });
  connect(slide_, &QVariantAnimation::finished, this, [this] {
    position_ = target_;
    place();
    emit settled();
  });
}

void PageStrip::addPage(QWidget* page) {
  page->setParent(this);
  pages_.append(page);
  place();
}

bool PageStrip::isSliding() const { return slide_->state() == QAbstractAnimation::Running; }

void PageStrip::slideTo(int index, int durationMs) {
  slide_->stop();
  target_ = index;
  slide_->setStartValue(position_);
  slide_->setEndValue(static_cast<qreal>(index));
  slide_->setDuration(durationMs);
  slide_->start();
}

void PageStrip::resizeEvent(QResizeEvent*) { place(); }

void PageStrip::place() {
  // A page is shown only while some of it is in view, so Tab and assistive
  // technology never reach a page off to the side. A page out of view also
  // has no size: the rows of an item view are reported as showing by where
  // they lie, not by whether their view is shown.
  for (int i = 0; i < pages_.size(); ++i) {
    const qreal offset = i - position_;
    const bool inView = qAbs(offset) < 1.0;
    const int x = qRound(offset * width());
    pages_[i]->setGeometry(inView ? QRect(x, 0, width(), height()) : QRect(x, 0, 0, 0));
    pages_[i]->setVisible(inView);
  }
}

}  // namespace planning_flow

using namespace planning_flow;

namespace {
QDate today() { return OrvantaDateExt::dateOnly(kit::Clock::current().now().date()); }
}  // namespace

PlanningFlowPage::PlanningFlowPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("planningFlowPage"));
  QVBoxLayout* column = page_scaffold::barPage(this, QStringLiteral("晨间计划"), nullptr);
  // The bar's one action, at its trailing end.
  auto* bar = column->itemAt(0)->widget();
  skip_ = new QPushButton(QStringLiteral("跳过"), bar);
  skip_->setObjectName(QStringLiteral("planningSkip"));
  skip_->setFocusPolicy(Qt::TabFocus);
  skip_->setCursor(Qt::PointingHandCursor);
  theme::setRole(skip_, "fadedText");
  skip_->setFont(ink_text::font(14));
  static_cast<QBoxLayout*>(bar->layout())->addWidget(skip_);
  connect(skip_, &QPushButton::clicked, this, &PlanningFlowPage::exit);
  unsaved_leave::backOnEscape(this, [this] { exit(); });

  flow_ = new guided_flow::GuidedFlow({.look = guided_flow::Look::Bars,
                                       .prefix = QStringLiteral("planning"),
                                       .indicatorName = QStringLiteral("planningStepIndicator"),
                                       .finishText = QStringLiteral("完成计划")},
                                      this);
  column->addWidget(flow_, 1);

  auto onReadFailure = [this](const QString& message) { reportReadFailure(message); };
  strip_ = new PageStrip(flow_);
  strip_->addPage(new StepYesterday(ctx_, onReadFailure, nullptr));
  strip_->addPage(new StepWeek(ctx_, onReadFailure, nullptr));
  master_ = new StepMaster(ctx_, onReadFailure, nullptr);
  strip_->addPage(master_);
  strip_->addPage(new StepPrioritize(ctx_, onReadFailure, nullptr));
  strip_->addPage(new DoneStep(ctx_, onReadFailure, [this] { finish(); }, nullptr));
  flow_->content()->addWidget(strip_, 1);
  connect(master_, &StepMaster::toggled, this, &PlanningFlowPage::toggleMaster);
  connect(master_, &StepMaster::unlisted, this, &PlanningFlowPage::dropUnlisted);

  // Presses while the page still slides are ignored like those while writes run.
  flow_->setHold([this] { return strip_->isSliding(); });
  connect(flow_, &guided_flow::GuidedFlow::backPressed, this, &PlanningFlowPage::goBack);
  connect(flow_, &guided_flow::GuidedFlow::nextPressed, this, &PlanningFlowPage::goNext);
  // Messages float above the buttons, which stay usable.
  ctx_.snackBars.addBottomObstacle(flow_->bottomRow());

  showStep();
}

PlanningFlowPage::~PlanningFlowPage() = default;

StepPage* PlanningFlowPage::step(int index) const { return static_cast<StepPage*>(strip_->page(index)); }

bool PlanningFlowPage::isChangingPage() const { return strip_->isSliding(); }

bool PlanningFlowPage::isBusy() const { return flow_->isBusy(); }

void PlanningFlowPage::showStep() {
  skip_->setVisible(index_ < kSummaryStep);
  flow_->showStep(index_, stepNames());
  // Today is taken afresh at every step, so a flow left open past midnight
  // plans the new day.
  const QDate day = today();
  for (int i = 0; i <= kSummaryStep; ++i) step(i)->setToday(day);
}

void PlanningFlowPage::goNext() {
  if (index_ >= kSummaryStep) return;
  if (index_ == 2) {
    flow_->setBusy(true);
    writeSelected(selected_);
    return;
  }
  if (index_ == 3) {
    flow_->setBusy(true);
    recordPlanned();
    return;
  }
  advance();
  emit nextSettled();
}

void PlanningFlowPage::goBack() {
  if (index_ == 0 || index_ >= kSummaryStep) return;
  --index_;
  showStep();
  strip_->slideTo(index_, kPageChangeMs);
}

void PlanningFlowPage::exit() {
  // Leaving writes nothing: today stays unplanned.
  if (ctx_.router.canPop()) {
    ctx_.router.pop();
  } else {
    ctx_.router.go(QStringLiteral("/daily"));
  }
}

void PlanningFlowPage::finish() { ctx_.router.go(QStringLiteral("/daily")); }

void PlanningFlowPage::toggleMaster(qint64 id) {
  if (flow_->isBusy()) {
    // The ticks are being written; the list keeps showing them as they are.
    master_->showSelection(selected_);
    return;
  }
  if (!selected_.removeOne(id)) selected_.append(id);
  master_->showSelection(selected_);
}

void PlanningFlowPage::dropUnlisted(const QList<qint64>& ids) {
  // A ticked task dated or deleted elsewhere is no longer the user's to take.
  for (const qint64 id : ids) selected_.removeOne(id);
  master_->showSelection(selected_);
}

void PlanningFlowPage::writeSelected(QList<qint64> remaining) {
  if (remaining.isEmpty()) {
    selected_.clear();
    master_->showSelection(selected_);
    flow_->setBusy(false);
    advance();
    emit nextSettled();
    return;
  }
  // In the order of ticking, one after the other; a task keeps its priority
  // and sort order and only gets today's date.
  const qint64 id = remaining.takeFirst();
  TaskUpdate change;
  change.date = kit::present(today());
  auto written = kit::attempt([&] { return ctx_.container.read(taskRepoProvider).updateTask(id, change); });
  kit::onSettled(written, this, [this, id, remaining](kit::Result<int> done) {
    if (!done) return failNext(done.error().message);
    selected_.removeOne(id);
    master_->showSelection(selected_);
    writeSelected(remaining);
  });
}

void PlanningFlowPage::recordPlanned() {
  const QString key = OrvantaDateExt::dayKey(today());
  auto store = kit::attempt([&] { return daily_providers::sharedPrefs(ctx_.container); });
  kit::onSettled(store, this, [this, key](kit::Result<std::shared_ptr<kit::SharedPreferences>> prefs) {
    if (!prefs) return failNext(prefs.error().message);
    if (!prefs.value()) return failNext(QStringLiteral("偏好设置不可用"));
    auto written = kit::attempt([&] { return prefs.value()->setString(QStringLiteral("lastPlannedDate"), key); });
    kit::onSettled(written, this, [this](kit::Result<bool> stored) {
      if (!stored) return failNext(stored.error().message);
      if (!stored.value()) return failNext(QStringLiteral("偏好设置未能写入"));
      ctx_.container.invalidate(lastPlannedDateProvider);
      flow_->setBusy(false);
      advance();
      emit nextSettled();
    });
  });
}

void PlanningFlowPage::failNext(const QString& storeText) {
  // The page stays where it is, with what the user chose still chosen.
  flow_->setBusy(false);
  write_failure::report(ctx_.snackBars, write_failure::kSave, storeText);
  emit nextSettled();
}

void PlanningFlowPage::advance() {
  flow_->releaseFocus();
  ++index_;
  showStep();
  strip_->slideTo(index_, kPageChangeMs);
}

void PlanningFlowPage::reportReadFailure(const QString& message) {
  // A store that cannot be read would look like a day with nothing to plan;
  // the reason is said once for the whole flow.
  if (readFailureShown_) return;
  readFailureShown_ = true;
  ctx_.snackBars.show(QStringLiteral("读取失败：") + message);
}
