#include "common/widgets/ink_text.h"

#include <QApplication>
#include <QLabel>
#include <cmath>

namespace ink_text {

QFont font(double px, int weight) {
  QFont f = QApplication::font();
  if (std::abs(px - std::round(px)) < 0.01) {
    f.setPixelSize(static_cast<int>(std::round(px)));
  } else {
    // Qt sizes fonts in whole pixels only; points at the logical 96 dpi of
    // the desktop keep the half pixel.
    f.setPointSizeF(px * 72.0 / 96.0);
  }
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

void style(QWidget* widget, double px, const QColor& color, int weight, bool strikeOut) {
  // Rows restyle on every re-emit of their list; a style sheet that did not
  // change is not set again, as setting one re-polishes the widget.
  QFont f = font(px, weight);
  f.setStrikeOut(strikeOut);
  if (widget->font() != f) widget->setFont(f);
  if (widget->palette().color(QPalette::WindowText) != color || widget->palette().color(QPalette::Text) != color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
  }
  // The application style sheet would override the palette on polish; a
  // rule on the widget itself wins over it.
  const QString css = QStringLiteral("color: %1;%2").arg(color.name(QColor::HexArgb),
                                                          strikeOut ? QStringLiteral(" text-decoration: line-through;") : QString());
  if (widget->styleSheet() != css) widget->setStyleSheet(css);
}

QLabel* label(const QString& text, double px, const QColor& color, QWidget* parent, int weight) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  style(l, px, color, weight);
  return l;
}

}  // namespace ink_text
