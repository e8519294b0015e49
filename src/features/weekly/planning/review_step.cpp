/*
 * Builds step 0: a heading with the reviewed week's range, two card panels side by side for that
 * week's plan and summary, a button that pushes the week-note review route, and a
 * WeekAwarenessCard. The panels start with their placeholders and are refilled each time
 * weeklyNoteProvider for the week emits. showNoteText chooses between the trimmed text in ink and
 * the placeholder in faded ink. notePanel hands its ElidedLabel back through a reference
 * parameter, so the step can keep it in plan_ or summary_.
 */
#include "features/weekly/planning/review_step.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/providers/weekly_providers.h"
#include "common/theme/theme.h"
#include "common/week_utils.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "features/weekly/planning/step_parts.h"
#include "features/weekly/week_awareness_card.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"

namespace weekly_planning {

namespace {

// A panel of the review: the title and the note's text, or its placeholder.
QFrame* notePanel(const QString& name, const QString& title, kit::ElidedLabel*& text, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  theme::setRole(panel, "card");
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);
  column->addWidget(ink_text::label(title, 13, theme::kInk, panel, 600));
  // The label is written into the caller's reference before the panel is returned; StepReview
  // relies on this to fill plan_ and summary_.
  text = new kit::ElidedLabel(panel);
  // The label's name is derived from the panel's, for example "reviewPlanPanelText".
  text->setObjectName(name + QStringLiteral("Text"));
  text->setMaxLines(0);
  text->setLineHeight(1.6);
  column->addWidget(text);
  column->addStretch(1);
  return panel;
}

void showNoteText(kit::ElidedLabel* label, const QString& text, const QString& placeholder) {
  const QString trimmed = text.trimmed();
  // Text made only of whitespace counts as empty and shows the placeholder. Real text is shown
  // trimmed.
  label->setText(trimmed.isEmpty() ? placeholder : trimmed);
  ink_text::style(label, 13.5, trimmed.isEmpty() ? theme::kFadedInk : theme::kInk);
}

// Step 0: the plan and review of the week before the planned one.
class StepReview : public QWidget {
 public:
  StepReview(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyPlanningReview"));
    // The reviewed week's word comes from reviewedWord, while the other steps use plannedWord for
    // the target week.
    const QString w = reviewedWord(forNextWeek);
    QVBoxLayout* column = scrolledColumn(this);
    QWidget* body = column->parentWidget();
    column->addWidget(heading(QStringLiteral("回顾") + w + QStringLiteral("（") + week_utils::weekRangeLabel(week) +
                                  QStringLiteral("）"),
                              body));
    column->addWidget(faded(forNextWeek ? QStringLiteral("对照本周的计划与复盘，为下一周找方向。")
                                        : QStringLiteral("对照上周的计划与复盘，为这一周找方向。"),
                            body));
    column->addSpacing(8);
    auto* panels = new QHBoxLayout;
    panels->setSpacing(12);
    const QString noPlan = w + QStringLiteral("没有写计划。");
    const QString noReview = w + QStringLiteral("还没写复盘。");
    panels->addWidget(notePanel(QStringLiteral("reviewPlanPanel"), w + QStringLiteral("计划"), plan_, body), 1);
    panels->addWidget(notePanel(QStringLiteral("reviewSummaryPanel"), w + QStringLiteral("复盘"), summary_, body), 1);
    column->addLayout(panels);
    // The panels are filled with placeholders at once, so they are not blank before the provider
    // first emits.
    showNoteText(plan_, QString(), noPlan);
    showNoteText(summary_, QString(), noReview);

    auto* write = new QPushButton(QStringLiteral("写") + w + QStringLiteral("复盘"), body);
    write->setObjectName(QStringLiteral("reviewWrite"));
    write->setFocusPolicy(Qt::TabFocus);
    write->setCursor(Qt::PointingHandCursor);
    theme::setRole(write, "outlinedSeal");
    write->setFont(ink_text::font(13));
    write->setIcon(ink_icons::icon(ink_icons::Kind::Note, theme::kSealRed, 16));
    write->setIconSize(QSize(16, 16));
    // The route carries the week's dayKey, giving "/week-note/<key>/review". push is used here,
    // whereas the done step uses go.
    const QString key = OrvantaDateExt::dayKey(week);
    // Only a pointer to the router is captured, so the router has to outlive the button.
    kit::Router* router = &ctx.router;
    connect(write, &QPushButton::clicked, this,
            [router, key] { router->push(QStringLiteral("/week-note/") + key + QStringLiteral("/review")); });
    column->addSpacing(6);
    column->addWidget(write, 0, Qt::AlignLeft);

    // The card is spaced from the button by its 20-pixel top margin.
    column->addWidget(new WeekAwarenessCard(ctx.container, week, w, QMargins(0, 20, 0, 0), body));
    column->addStretch(1);

    // Both placeholders are captured by value, so every emission can restore them when a field is
    // empty.
    watch_ = ctx.container.watch(weekly_providers::weeklyNoteProvider(week), this,
                                 [this, noPlan, noReview](const kit::AsyncValue<std::optional<WeeklyNote>>& note) {
                                   // Loading or unreadable reads as a week without a note.
                                   const auto value = note.valueOr(std::nullopt);
                                   showNoteText(plan_, value ? value->plan : QString(), noPlan);
                                   showNoteText(summary_, value ? value->summary : QString(), noReview);
                                 });
  }

 private:
  kit::ElidedLabel* plan_ = nullptr;
  kit::ElidedLabel* summary_ = nullptr;
  kit::Watch watch_;
};

}  // namespace

QWidget* reviewStep(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent) {
  return new StepReview(ctx, week, forNextWeek, parent);
}

}  // namespace weekly_planning
