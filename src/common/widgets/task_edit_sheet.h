#pragma once
// The sheet that edits one task: title, priority, goal link and the week's
// rock flag. Nothing is written before "保存"; closing it another way
// discards the choices.
#include <QFuture>

#include "data/rows.h"

class QWidget;
namespace kit {
class ProviderContainer;
}

namespace task_edit_sheet {

// Loads the active goals, then opens the sheet over `context`'s window; shows
// nothing if `context` has gone meanwhile. The future finishes when the
// sheet has closed (or was never shown).
QFuture<void> showTaskEditSheet(QWidget* context, kit::ProviderContainer& container, const Task& task);

}  // namespace task_edit_sheet
