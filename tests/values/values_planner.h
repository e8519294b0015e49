#pragma once
// The planner of the goal screens: the real values page at "/more/values"
// (the first page shown) and the real goal page at "/goal/:id", with the
// router filling the window in the program's look.
#include <QAccessible>

#include "common/widgets/ink_dialog.h"
#include "features/values/goal_detail_page.h"
#include "features/values/values_page.h"
#include "support/planner_fixture.h"

namespace values_test {

using namespace planner_test;

inline Options valuesOptions(bool realGoalPage = false) {
  Options o;
  o.initialLocation = QStringLiteral("/more/values");
  o.showRouter = true;
  o.inkTheme = true;
  o.page = [realGoalPage](Planner& p, const QString& route, const kit::RouteParams& params) -> QWidget* {
    if (route == QStringLiteral("values")) return new ValuesPage(*p.ctx);
    if (realGoalPage && route == QStringLiteral("/goal/:id"))
      return new GoalDetailPage(*p.ctx, params.value(QStringLiteral("id")).toLongLong());
    return nullptr;
  };
  return o;
}

struct ValuesPlanner : Planner {
  explicit ValuesPlanner(bool realGoalPage = false) : Planner(valuesOptions(realGoalPage)) {}
  ValuesPage* page() const { return qobject_cast<ValuesPage*>(router->currentPage()); }
};

// Presses the button named `name` inside `root` as assistive technology does.
inline bool pressNamed(QWidget* root, const QString& name) {
  for (auto* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a || a->text(QAccessible::Name) != name || !a->actionInterface()) continue;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
  }
  return false;
}

}  // namespace values_test
