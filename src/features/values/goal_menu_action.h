#pragma once
// What the menu of a goal offers. The menu's entries are keyed by text (the
// entry objects are named "goalMenu.<key>"); the page acts on the enum.
#include <QString>
#include <QStringView>
#include <optional>

enum class GoalMenuAction { Done, Archive, Delete };

namespace goal_menu {

inline QString key(GoalMenuAction action) {
  switch (action) {
    case GoalMenuAction::Done: return QStringLiteral("done");
    case GoalMenuAction::Archive: return QStringLiteral("archive");
    case GoalMenuAction::Delete: return QStringLiteral("delete");
  }
  return QString();
}

inline std::optional<GoalMenuAction> fromKey(QStringView text) {
  for (GoalMenuAction a : {GoalMenuAction::Done, GoalMenuAction::Archive, GoalMenuAction::Delete})
    if (text == key(a)) return a;
  return std::nullopt;
}

}  // namespace goal_menu
