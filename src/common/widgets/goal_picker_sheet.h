#pragma once
// The sheet that links a task or an appointment to one of the active goals.
#include <QFuture>
#include <optional>

#include "data/rows.h"

class QWidget;
namespace kit {
class ProviderContainer;
}

// The picker's answer: the picked goal, or no goal for "不挂靠" (unlink).
struct GoalPick {
  std::optional<Goal> goal;
};

namespace goal_picker_sheet {

// Loads the grouped active goals, then opens the sheet over `context`'s
// window with `linkedGoalId` checked. Answers nothing when dismissed, when
// `context` has gone before the list could be shown, or when loading fails.
QFuture<std::optional<GoalPick>> showGoalPickerSheet(QWidget* context, kit::ProviderContainer& container,
                                                     std::optional<qint64> linkedGoalId);

}  // namespace goal_picker_sheet
