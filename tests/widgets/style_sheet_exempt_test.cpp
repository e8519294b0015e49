#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/widgets/style_sheet_exempt.h"
#include "support/wait.h"

namespace {

// Paints itself in its palette's window text colour, as the exempt row parts do.
class Swatch : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {40, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::WindowText));
  }
};

}  // namespace

// Under an application style sheet an exempt widget is shown and painted
// without being polished by it, while its siblings are; a style query about
// it still gets the sheet's answer.
TEST(StyleSheetExempt, AnExemptWidgetIsShownAndPaintedWithoutTheSheetsPolish) {
  const QString before = qApp->styleSheet();
  qApp->setStyleSheet(QStringLiteral("QLabel { color: #0000ff; } QWidget#swatch { min-width: 90px; }"));
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* themed = new QLabel(QStringLiteral("标签"), &window);
  auto* swatch = new Swatch(&window);
  swatch->setObjectName(QStringLiteral("swatch"));
  QPalette ink = swatch->palette();
  ink.setColor(QPalette::WindowText, QColor(0x8B, 0x3A, 0x2E));
  swatch->setPalette(ink);
  kit::exemptFromStyleSheet(swatch);
  column->addWidget(themed);
  column->addWidget(swatch);
  window.show();
  ASSERT_TRUE(testing_support::waitUntil([&] { return swatch->isVisible() && themed->isVisible(); }));

  EXPECT_TRUE(kit::polishedByStyleSheet(themed));
  EXPECT_EQ(themed->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xff));
  EXPECT_FALSE(kit::polishedByStyleSheet(swatch));
  EXPECT_LT(swatch->minimumWidth(), 90) << "the sheet's rule for it was not applied";
  const QImage painted = swatch->grab().toImage();
  EXPECT_EQ(painted.pixelColor(painted.rect().center()), QColor(0x8B, 0x3A, 0x2E)) << "its own palette stands";

  // Lists move their rows between parents, and Qt re-polishes a moved widget.
  auto* other = new QWidget(&window);
  column->addWidget(other);
  auto* inner = new QVBoxLayout(other);
  swatch->setParent(other);
  inner->addWidget(swatch);
  swatch->show();
  ASSERT_TRUE(testing_support::waitUntil([&] { return swatch->isVisible(); }));
  EXPECT_FALSE(kit::polishedByStyleSheet(swatch)) << "moved to another parent";
  EXPECT_TRUE(kit::polishedByStyleSheet(other));
  qApp->setStyleSheet(QStringLiteral("QLabel { color: #00ff00; }"));
  EXPECT_FALSE(kit::polishedByStyleSheet(swatch)) << "after the sheet changed";
  EXPECT_EQ(themed->palette().color(QPalette::WindowText), QColor(0x00, 0xff, 0x00));

  qApp->setStyleSheet(before);
}

