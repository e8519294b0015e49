#pragma once
// The last page of the weekly planning: the plan stands, and the way back
// to the week.
class QWidget;
namespace kit {
class Router;
}

namespace weekly_planning {

QWidget* doneStep(kit::Router& router, bool forNextWeek, QWidget* parent);

}  // namespace weekly_planning
