/*
 * Shows the plan written for the week of the chosen day, in a card, or a faded note when there is
 * none. setToday subscribes to that week's note, and each value it delivers sets the label text
 * and decides which of the card and the note is visible. Both start hidden, so neither appears
 * before the first value has been read.
 */
#include "features/daily/planning/week_step.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "common/providers/daily_providers.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "kit/widgets/elided_label.h"

namespace planning_flow {

StepWeek::StepWeek(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  setObjectName(QStringLiteral("planningStepWeek"));
  QWidget* body = scrolledBody();
  QVBoxLayout* column =
      headed(body, QStringLiteral("今天要为哪件推进？"), {QStringLiteral("本周计划是每日 A 级任务的来源")});
  planBox_ = card(QStringLiteral("planningWeekPlanBox"), body);
  auto* inner = new QVBoxLayout(planBox_);
  inner->setContentsMargins(16, 14, 16, 14);
  plan_ = new kit::ElidedLabel(planBox_);
  plan_->setObjectName(QStringLiteral("planningWeekPlan"));
  plan_->setMaxLines(0);
  plan_->setLineHeight(1.7);
  ink_text::style(plan_, 14.5, theme::kInk);
  inner->addWidget(plan_);
  column->addWidget(planBox_);
  empty_ = ink_text::label(QStringLiteral("本周还没写计划，可稍后到「本周」页补上"), 13, theme::kFadedInk, body);
  empty_->setObjectName(QStringLiteral("planningWeekEmpty"));
  empty_->setWordWrap(true);
  column->addWidget(empty_);
  column->addStretch();
  // Neither is shown until the first value arrives, so an empty note does not flash before a plan
  // that is still loading.
  planBox_->hide();
  empty_->hide();
}

void StepWeek::setToday(QDate today) {
  // Picking the same day again keeps the current watch and shows what it already has.
  if (today == today_) return;
  today_ = today;
  watch_ = ctx_.container.watch(weekNoteProvider(today), this, [this](const kit::AsyncValue<std::optional<WeeklyNote>>& note) {
    if (waitingForFirst(note)) return;
    // On an error the code still goes on: valueOr gives no note, so the empty line is shown beside
    // the reported failure.
    if (note.hasError() && onReadFailure_) onReadFailure_(note.error().message);
    const auto value = note.valueOr(std::nullopt);
    // Shown as written: the Markdown marks stay.
    const QString text = value ? value->plan.trimmed() : QString();
    plan_->setText(text);
    // Blank or whitespace-only plans count as no plan, because the text was trimmed first.
    planBox_->setVisible(!text.isEmpty());
    empty_->setVisible(text.isEmpty());
  });
}

}  // namespace planning_flow
