/*
 * Implements the plan-writing step. StepWritePlan reads the week's note from the shared WeekRepo
 * and shows a loading pane until the read succeeds, then reveals a ruled editor holding the stored
 * plan. Each edit schedules an autosave; save writes through upsertPlan only while isDirty holds,
 * then records the saved text and time and emits saved. The destructor writes any text still dirty
 * into the same week. loaded_ gates all of this: until the read succeeds nothing counts as dirty,
 * so nothing is ever written over an unread plan.
 */
#include "features/weekly/planning/plan_step.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/ruled_paper_editor.h"
#include "common/widgets/write_failure.h"
#include "data/repos/week_repo.h"
#include "features/weekly/planning/step_parts.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/widgets/snack_bar_host.h"

namespace weekly_planning {

StepWritePlan::StepWritePlan(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent)
    : QWidget(parent), week_(week), bars_(&ctx.snackBars) {
  setObjectName(QStringLiteral("weeklyPlanningPlan"));
  repo_ = ctx.container.readShared(weekRepoProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->addWidget(heading(QStringLiteral("写下") + plannedWord(forNextWeek) + QStringLiteral("计划"), this), 1);
  savedLabel_ = ink_text::label(QString(), 12, theme::kFadedInk, this);
  savedLabel_->setObjectName(QStringLiteral("weekPlanSaved"));
  top->addWidget(savedLabel_);
  column->addLayout(top);
  column->addWidget(faded(QStringLiteral("随意写：想做的事、想推进的方向。每天早晨再从这里挑当天的任务。"), this));
  column->addSpacing(6);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("weekPlanPanel"));
  theme::setRole(panel, "card");
  auto* inside = new QVBoxLayout(panel);
  inside->setContentsMargins(0, 0, 0, 0);
  loading_ = page_scaffold::loadingPane(panel);
  inside->addWidget(loading_);
  editor_ = new RuledPaperEditor(
      QStringLiteral("写下") + (forNextWeek ? QStringLiteral("下周") : QStringLiteral("这周")) + QStringLiteral("要做的事…"),
      panel);
  editor_->setObjectName(QStringLiteral("weekPlanInput"));
  editor_->hide();
  inside->addWidget(editor_, 1);
  column->addWidget(panel, 1);

  editor_->setOnChanged([this](const QString&) {
    // autosave_ holds the latest scheduled save. When that save fires, it cancels its own
    // subscription before saving.
    autosave_ = kit::Clock::current().schedule(kAutosaveMs, this, [this] {
      autosave_.cancel();
      save();
    });
  });
  // A failed read leaves the progress line: writing over a plan that could
  // not be read would lose it.
  auto note = kit::attempt([&] { return repo_->noteForWeek(week_); });
  kit::onSettled(note, this, [this](kit::Result<std::optional<WeeklyNote>> found) {
    if (!found) {
      if (bars_) bars_->show(QStringLiteral("读取失败：") + found.error().message);
      return;
    }
    // A week with no stored note starts from an empty plan. lastSaved_ is set to the loaded text,
    // so the freshly loaded plan is not dirty.
    const QString text = found.value() ? found.value()->plan : QString();
    loaded_ = true;
    lastSaved_ = text;
    editor_->setText(text);
    loading_->hide();
    editor_->show();
  });
}

StepWritePlan::~StepWritePlan() {
  autosave_.cancel();
  // No write happens when the read never succeeded or when the text matches what was last stored.
  if (!isDirty()) return;
  // The step is going (another step, another week, the flow closed): the
  // text goes into the week it was written for, without the step.
  auto written = kit::attempt([&] { return repo_->upsertPlan(week_, editor_->text()); });
  if (kit::SnackBarHost* bars = bars_.data()) {
    kit::onSettled(written, bars, [bars](kit::Result<void> done) {
      if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
    });
  }
}

bool StepWritePlan::isDirty() const {
  if (!loaded_) return false;
  const QString text = editor_->text();
  if (text == lastSaved_) return false;
  // Spaces typed into an empty plan are not a plan; emptying a written one is a change.
  return !lastSaved_.isEmpty() || !text.trimmed().isEmpty();
}

QString StepWritePlan::savedLabel() const { return savedLabel_->text(); }

void StepWritePlan::save(std::function<void(bool)> done) {
  if (!isDirty()) {
    // With nothing to save, done(true) is called at once, without touching the repo.
    if (done) done(true);
    return;
  }
  // The text is captured before the write starts, and lastSaved_ later becomes that captured text.
  // Typing that happens while the write runs therefore stays dirty for the next save.
  const QString text = editor_->text();
  auto written = kit::attempt([&] { return repo_->upsertPlan(week_, text); });
  kit::onSettled(written, this, [this, text, done = std::move(done)](kit::Result<void> stored) {
    // refused_ is updated on every settle. holdsUnsaved combines it with isDirty, so a later
    // successful save clears it.
    refused_ = !stored;
    if (!stored) {
      // The text stays in the field and unsaved; the next pause tries again.
      if (bars_) write_failure::report(*bars_, write_failure::kSave, stored.error());
      if (done) done(false);
      return;
    }
    lastSaved_ = text;
    savedAt_ = kit::Clock::current().now();
    // The label shows the clock's time of the save as HH:mm.
    savedLabel_->setText(QStringLiteral("已保存 ") + savedAt_->toString(QStringLiteral("HH:mm")));
    emit saved();
    if (done) done(true);
  });
}

}  // namespace weekly_planning
