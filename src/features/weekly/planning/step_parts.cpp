/*
 * Shared pieces of the weekly planning steps: words for the reviewed and planned week that swap
 * with forNextWeek, the Monday the flow plans, and the scroll column, heading and faded label that
 * each step body is built from.
 */
#include "features/weekly/planning/step_parts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/week_utils.h"
#include "common/widgets/guided_flow.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"

namespace weekly_planning {

QString reviewedWord(bool forNextWeek) { return forNextWeek ? QStringLiteral("本周") : QStringLiteral("上周"); }
QString plannedWord(bool forNextWeek) { return forNextWeek ? QStringLiteral("下周") : QStringLiteral("本周"); }

QDate targetWeekFor(QDate today) {
  const QDate monday = OrvantaDateExt::weekStart(today);
  // On Saturday (dayOfWeek 6) or Sunday (7) the flow plans the following week, so a Saturday gives
  // weekStart(today) plus 7 days. Monday through Friday give this week's own Monday.
  return today.dayOfWeek() >= 6 ? week_utils::addDays(monday, 7) : monday;
}

QVBoxLayout* scrolledColumn(QWidget* step) {
  QWidget* body = guided_flow::scrolledBody(step, QStringLiteral("weeklyPlanningBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(6);
  return column;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = ink_sheet::title(text, 18, parent);
  label->setObjectName(QStringLiteral("weeklyPlanningHeading"));
  label->setWordWrap(true);
  return label;
}

QLabel* faded(const QString& text, QWidget* parent, double px) {
  auto* label = ink_text::label(text, px, theme::kFadedInk, parent);
  label->setWordWrap(true);
  return label;
}


}  // namespace weekly_planning
