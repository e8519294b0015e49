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

void style(QWidget* widget, double px, const QColor& color, int weight) {
  widget->setFont(font(px, weight));
  QPalette pal = widget->palette();
  pal.setColor(QPalette::WindowText, color);
  pal.setColor(QPalette::Text, color);
  widget->setPalette(pal);
  if (auto* l = qobject_cast<QLabel*>(widget)) {
    // Style sheets of a parent would override the palette; a local rule wins.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  }
}

QLabel* label(const QString& text, double px, const QColor& color, QWidget* parent, int weight) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  style(l, px, color, weight);
  return l;
}

}  // namespace ink_text
