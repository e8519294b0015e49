/*
 * Holds what the planning pages share: the step names, the summary's counts and sentence, the card
 * helper, and StepPage, whose headed and scrolledBody build a page's column either on the page
 * itself or inside a scroll area.
 */
#include "features/daily/planning/step_page.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/guided_flow.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"

namespace planning_flow {

QFrame* card(const QString& name, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  theme::setRole(frame, "card");
  return frame;
}

// ---- texts ----------------------------------------------------------------------

QString stepName(int index) {
  // Indices 0 to 3 name the working steps; any other index gives an empty string.
  switch (index) {
    case 0: return QStringLiteral("处置昨日");
    case 1: return QStringLiteral("看本周");
    case 2: return QStringLiteral("取待安排");
    case 3: return QStringLiteral("排优先级");
    default: return QString();
  }
}

SummaryCounts countOpenTasks(const QList<Task>& todaysTasks) {
  SummaryCounts c;
  for (const Task& t : todaysTasks) {
    // Only open tasks count. Example: an open task with a rock week, priority A and a goal adds
    // one rock and one A task but no goal task; a done or cancelled task adds nothing.
    if (t.status != TaskStatus::Open) continue;
    if (t.rockWeek) ++c.rocks;
    if (t.priority == TaskPriority::A) ++c.aTasks;
    if (t.goalId && !t.rockWeek) ++c.goalTasks;
  }
  return c;
}

QString summaryLine(const SummaryCounts& c) {
  // The checks run in this order, so goal tasks win over A tasks: rocks 0, goal tasks 2, A tasks 3
  // gives the goal sentence.
  if (c.rocks >= 1 && c.aTasks >= 1) {
    return QStringLiteral("今天 %1 块大石头、%2 件 A 级任务——先搬石头，再处理急事").arg(c.rocks).arg(c.aTasks);
  }
  if (c.rocks >= 1) return QStringLiteral("今天 %1 块大石头，先把它们搬了").arg(c.rocks);
  if (c.goalTasks >= 1) return QStringLiteral("今天 %1 件事服务于你的目标，别让急事把它们挤掉").arg(c.goalTasks);
  if (c.aTasks >= 1) return QStringLiteral("今天有 %1 件 A 级任务，先做最要紧的那件").arg(c.aTasks);
  return QStringLiteral("今天没有 A 级任务，轻装上阵");
}

// ---- the page base ---------------------------------------------------------------

StepPage::StepPage(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onReadFailure_(std::move(onReadFailure)) {}

QVBoxLayout* StepPage::headed(QWidget* body, const QString& heading, const QStringList& lines) {
  // Installs the layout on body, so body must not have one yet; Qt will not replace an existing
  // layout.
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(4);
  auto* title = ink_sheet::title(heading, 20, body);
  title->setObjectName(QStringLiteral("planningStepHeading"));
  title->setWordWrap(true);
  column->addWidget(title);
  for (const QString& line : lines) {
    auto* l = ink_text::label(line, 12, theme::kFadedInk, body);
    l->setWordWrap(true);
    column->addWidget(l);
  }
  column->addSpacing(12);
  return column;
}

QWidget* StepPage::scrolledBody() { return guided_flow::scrolledBody(this, QStringLiteral("planningStepBody")); }

QStringList stepNames() {
  QStringList names;
  for (int i = 0; i < 4; ++i) names.append(stepName(i));
  return names;
}

}  // namespace planning_flow
