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
class QVBoxLayout;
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
// What the goal row opens: the goal picker over `sheet` with `current`
// marked; a pick hands `chosen` the goal (none for "不挂靠"), a dismissal
// changes nothing.
void pickGoal(QWidget* sheet, kit::ProviderContainer& container, const std::optional<Goal>& current,
              std::function<void(std::optional<Goal>)> chosen);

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

// The "本周大石头" row of an editing sheet: the seal, the label and the switch
// (named `namePrefix` + "RockSwitch", heard as "本周大石头") on one line, in a
// row named `namePrefix` + "RockRow". A tap on the row flips the state, the
// switch sets it; either way `set` hears the new state, and the sheet calls
// showRock() to draw it. `texts` is the column the label line heads, where a
// sheet adds a note under the label.
struct RockRow {
  TapArea* row = nullptr;
  RockSeal* seal = nullptr;
  QLabel* label = nullptr;
  kit::ToggleSwitch* toggle = nullptr;
  QVBoxLayout* texts = nullptr;
};
RockRow rockRow(QWidget* parent, const QString& namePrefix, bool rock, std::function<void(bool)> set);
// Brings the row in line with `rock` without the switch echoing the change back.
void showRock(const RockRow& row, bool rock);

// Loads the active goals, then opens a sheet built by `body` over `context`.
// The future settles when the sheet closes, or at once when the goals cannot
// be loaded or the caller is gone or hidden by then.
using GoalSheetBody =
    std::function<QWidget*(kit::ProviderContainer& container, const QList<Goal>& activeGoals, kit::SheetAnswer<bool> done)>;
QFuture<void> showWithActiveGoals(QWidget* context, kit::ProviderContainer& container, GoalSheetBody body);

}  // namespace ink_sheet
