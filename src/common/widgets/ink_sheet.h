#pragma once
// The look every sheet of the planner shares: paper, top corners curved 14
// with a rule-line border, a serif title.
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "data/codes.h"
#include "data/rows.h"

class QHBoxLayout;
class QLabel;
class QWidget;
class RockSeal;
class TapArea;
namespace kit {
class BottomSheet;
class ElidedLabel;
class ProviderContainer;
class SnackBarHost;
class ToggleSwitch;
template <class T>
class SheetAnswer;
}  // namespace kit

namespace ink_sheet {

void applyLook(kit::BottomSheet* sheet);
// A serif heading for a sheet (plain text).
QLabel* title(const QString& text, double size, QWidget* parent = nullptr);

// The tappable "goal" row of an editing sheet: flag icon, goal text, chevron.
// `namePrefix` keeps the object names each sheet's tests look for.
TapArea* goalRow(QWidget* parent, const QString& namePrefix, QLabel*& icon, kit::ElidedLabel*& text);
void showGoal(QLabel* icon, kit::ElidedLabel* text, const std::optional<Goal>& goal, qreal dpr);

// The bar host for a sheet's own messages: over the sheet (or `content`
// before the sheet exists), so they show at once and leave the page's bars
// (an undo) where they are, and floating above `buttons`, the sheet's row of
// buttons, which stays usable.
kit::SnackBarHost* messageHost(kit::BottomSheet* sheet, QWidget* content, QWidget* buttons);

// The segmented priority choice "A 必须 / B 应该 / C 可以": one of three, so
// assistive technology hears radio buttons. `chosen` hears each new choice,
// by click or by the toggle action alike. Object names are `namePrefix`
// followed by the letter.
QHBoxLayout* prioritySegments(QWidget* parent, const QString& namePrefix, TaskPriority initial,
                              std::function<void(TaskPriority)> chosen);

// The rock switch, coloured like the seal beside it.
kit::ToggleSwitch* rockSwitch(QWidget* parent, const QString& name);
// Brings seal, label and switch in line with `rock` without the switch
// echoing the change back.
void showRock(RockSeal* seal, QLabel* label, kit::ToggleSwitch* toggle, bool rock);

// Loads the active goals, then opens a sheet built by `body` over `context`.
// The future settles when the sheet closes, or at once when the goals cannot
// be loaded or the caller is gone or hidden by then.
using GoalSheetBody =
    std::function<QWidget*(kit::ProviderContainer& container, const QList<Goal>& activeGoals, kit::SheetAnswer<bool> done)>;
QFuture<void> showWithActiveGoals(QWidget* context, kit::ProviderContainer& container, GoalSheetBody body);

}  // namespace ink_sheet
