/*
 * Builds the closing page of the weekly planning flow. It shows a centred tick, a title and a hint
 * whose wording depends on whether next week or this week was planned, and one filled button that
 * sends the router to "/weekly". doneStep is the only entry point and returns the page parented to
 * the caller's widget.
 */
#include "features/weekly/planning/done_step.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "features/weekly/planning/step_parts.h"
#include "kit/router/router.h"

namespace weekly_planning {

namespace {

// Step 4: the plan stands.
class StepDone : public QWidget {
 public:
  StepDone(kit::Router& router, bool forNextWeek, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyPlanningDone"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 32);
    column->setSpacing(12);
    // The stretch of 1 above and 2 below puts the content somewhat above the vertical centre.
    column->addStretch(1);
    auto* tick = new QLabel(QStringLiteral("✓"), this);
    tick->setObjectName(QStringLiteral("weeklyPlanningDoneTick"));
    theme::serifTitleStyle(64, theme::kOchre).apply(tick);
    tick->setAlignment(Qt::AlignCenter);
    column->addWidget(tick);
    auto* title = heading(forNextWeek ? QStringLiteral("下周计划已定") : QStringLiteral("本周计划已定"), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = faded(forNextWeek ? QStringLiteral("下周每天早晨，从周计划里挑出当天的任务。")
                                   : QStringLiteral("每天早晨，从本周计划里挑出当天的任务。"),
                       this, 14);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addSpacing(16);
    // The label differs by case, but both cases lead to the same "/weekly" route.
    auto* go = new QPushButton(forNextWeek ? QStringLiteral("回到本周") : QStringLiteral("开始这一周"), this);
    go->setObjectName(QStringLiteral("weeklyPlanningFinish"));
    go->setFocusPolicy(Qt::TabFocus);
    go->setCursor(Qt::PointingHandCursor);
    theme::setRole(go, "filled");
    go->setMinimumHeight(44);
    // Only a pointer to the router is captured, so the router has to outlive the button.
    kit::Router* r = &router;
    connect(go, &QPushButton::clicked, this, [r] { r->go(QStringLiteral("/weekly")); });
    column->addWidget(go);
    column->addStretch(2);
  }
};

}  // namespace

QWidget* doneStep(kit::Router& router, bool forNextWeek, QWidget* parent) {
  return new StepDone(router, forNextWeek, parent);
}

}  // namespace weekly_planning
