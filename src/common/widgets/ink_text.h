#pragma once
// Body text in the sizes the screens give in logical pixels, half pixels
// included (14.5, 13.5, 10.5), and plain-text labels in one call.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace ink_text {

// The body font at `px` logical pixels; `weight` is an OpenType weight.
QFont font(double px, int weight = 400);
// Sets `widget`'s font and its text colour (struck through on request).
void style(QWidget* widget, double px, const QColor& color, int weight = 400, bool strikeOut = false);
// A plain-text label (user text is never read as markup).
QLabel* label(const QString& text, double px, const QColor& color, QWidget* parent = nullptr, int weight = 400);

}  // namespace ink_text
