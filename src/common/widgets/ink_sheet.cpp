#include "common/widgets/ink_sheet.h"

#include <QLabel>

#include "app/theme.h"
#include "kit/widgets/bottom_sheet.h"

namespace ink_sheet {

void applyLook(kit::BottomSheet* sheet) {
  if (!sheet || !sheet->panel()) return;
  sheet->panel()->setStyleSheet(
      QStringLiteral("#bottomSheetPanel { background: %1; border: 1px solid %2; border-bottom: none;"
                     " border-top-left-radius: 14px; border-top-right-radius: 14px; }"
                     "#bottomSheetHandle { background: %2; border-radius: 2px; min-width: 36px; max-width: 36px; }")
          .arg(theme::kPaper.name(), theme::kRuleLine.name()));
}

QLabel* title(const QString& text, double size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  theme::serifTitleStyle(size).apply(label);
  return label;
}

}  // namespace ink_sheet
