#pragma once
// Step 1 of the weekly planning: what already fills the planned week, day by
// day (its appointments and how many tasks each day holds).
#include <QDate>

#include "common/page_context.h"

class QWidget;

namespace weekly_planning {

QWidget* calendarStep(const PageContext& ctx, QDate monday, bool forNextWeek, QWidget* parent);

}  // namespace weekly_planning
