#pragma once
// Step 0 of the weekly planning: the plan and review of the week before the
// planned one, with the way to write that review.
#include <QDate>

#include "common/page_context.h"

class QWidget;

namespace weekly_planning {

QWidget* reviewStep(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent);

}  // namespace weekly_planning
