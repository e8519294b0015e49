#pragma once
// The look every sheet of the planner shares: paper, top corners curved 14
// with a rule-line border, a serif title.
#include <QString>

class QLabel;
class QWidget;
namespace kit {
class BottomSheet;
}

namespace ink_sheet {

void applyLook(kit::BottomSheet* sheet);
// A serif heading for a sheet (plain text).
QLabel* title(const QString& text, double size, QWidget* parent = nullptr);

}  // namespace ink_sheet
