// The ink theme: heading styles and how the common widgets come out.
#include "common/theme/theme.h"
#include "support/wait.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(InkTheme, SerifTitleStyleUsesTheSerifFamiliesInkAndSemiBoldByDefault) {
  const theme::TextStyle heading = theme::serifTitleStyle(20);
  // The default heading carries the serif families with the colour emoji face last, 20 px, weight
  // 600 and the ink colour.
  EXPECT_EQ(heading.font().families(), (QStringList{"Songti SC", "Noto Serif CJK SC", "serif", "Noto Color Emoji"}));
  EXPECT_EQ(heading.font().pixelSize(), 20);
  EXPECT_EQ(heading.font().weight(), 600);
  EXPECT_EQ(heading.color(), QColor("#2B2620"));

  // A fractional size is rounded: 17.6 comes out as pixelSize 18. The explicit colour and weight
  // replace the defaults.
  const theme::TextStyle red = theme::serifTitleStyle(17.6, theme::kSealRed, 400);
  EXPECT_EQ(red.font().pixelSize(), 18);
  EXPECT_EQ(red.font().weight(), 400);
  EXPECT_EQ(red.color(), QColor("#8B3A2E"));

  // Maps each text role to its expected pixel size and weight. A failure message names the role
  // through textRoleName.
  struct Case {
    theme::TextRole role;
    int size;
    int weight;
  } roles[] = {{theme::TextRole::DisplaySmall, 34, 600}, {theme::TextRole::HeadlineMedium, 28, 600},
               {theme::TextRole::HeadlineSmall, 24, 600}, {theme::TextRole::TitleLarge, 21, 600},
               {theme::TextRole::TitleMedium, 17, 600},   {theme::TextRole::TitleSmall, 14, 500}};
  for (const Case& c : roles) {
    EXPECT_EQ(theme::textStyle(c.role).font().pixelSize(), c.size) << theme::textRoleName(c.role).toStdString();
    EXPECT_EQ(theme::textStyle(c.role).font().weight(), c.weight) << theme::textRoleName(c.role).toStdString();
  }
}

// A placeholder the arguments do not reach, or a value the style-sheet parser
// refuses, only says so in a log line, while the widgets it was meant for
// quietly lose their look.
QStringList* capturedWarnings = nullptr;
// Message handler that stores warnings, criticals and fatals whenever capturedWarnings is set;
// debug and info messages are ignored. With the pointer null, every message is dropped.
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (capturedWarnings && type != QtDebugMsg && type != QtInfoMsg) capturedWarnings->append(message);
}

TEST(InkTheme, TheStyleSheetIsWholeAndParsesWithoutComplaint) {
  QStringList warnings;
  capturedWarnings = &warnings;
  // The previous handler is put back before the expectations run, so only messages raised while
  // the sheet is parsed and drawn are collected.
  QtMessageHandler previous = qInstallMessageHandler(captureWarning);
  const theme::InkTheme ink = theme::buildInkTheme();
  QWidget probe;
  probe.setStyleSheet(ink.styleSheet);
  auto* layout = new QVBoxLayout(&probe);
  // One button per role, so each role's selector is matched and its rules are actually parsed.
  for (const char* role : {"filled", "fab", "text", "chip", "segment", "sealText", "entry", "textDanger"}) {
    auto* b = new QPushButton(QStringLiteral("按钮"), &probe);
    theme::setRole(b, role);
    layout->addWidget(b);
  }
  // Polishing applies the style sheet and grabbing paints the widgets; some sheet problems are
  // only reported at these points.
  probe.ensurePolished();
  probe.grab();
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
  // Matches a QString::arg placeholder such as %1 that no argument replaced.
  const QRegularExpression unfilled(QStringLiteral("%[0-9]"));
  EXPECT_FALSE(ink.styleSheet.contains(unfilled)) << "a placeholder left unfilled";
}

TEST(InkTheme, PaletteCarriesTheRoles) {
  const theme::InkTheme ink = theme::buildInkTheme();
  EXPECT_EQ(ink.palette.color(QPalette::Window), QColor("#F7F2E7"));
  EXPECT_EQ(ink.palette.color(QPalette::WindowText), QColor("#2B2620"));
  EXPECT_EQ(ink.palette.color(QPalette::Highlight), QColor("#8B3A2E"));
  EXPECT_EQ(ink.palette.color(QPalette::PlaceholderText), QColor("#6B6154"));
  // The indicator colour is translucent: its alpha is expected near 0.14, within 0.01.
  EXPECT_NEAR(theme::navigationIndicatorColor().alphaF(), 0.14, 0.01);
}

TEST(InkTheme, SampleScreenshot) {
  // Applies the theme to the whole application, so the sample below picks up its palette and style
  // sheet.
  theme::applyInkTheme(*qApp);
  QWidget sample;
  sample.setAutoFillBackground(true);
  sample.resize(420, 420);
  auto* layout = new QVBoxLayout(&sample);
  auto* bar = new QWidget;
  theme::setRole(bar, "appBar");
  auto* barLayout = new QVBoxLayout(bar);
  auto* title = new QLabel(QStringLiteral("本周"));
  theme::serifTitleStyle(theme::kAppBarTitleSize).apply(title);
  barLayout->addWidget(title);
  layout->addWidget(bar);
  layout->addWidget(theme::makeDivider(Qt::Horizontal));
  auto* card = new QFrame;
  theme::setRole(card, "card");
  auto* cardLayout = new QVBoxLayout(card);
  auto* heading = new QLabel(QStringLiteral("价值与目标"));
  heading->setProperty("textRole", "titleMedium");
  cardLayout->addWidget(heading);
  auto* secondary = new QLabel(QStringLiteral("次要说明文字"));
  theme::setRole(secondary, "secondary");
  cardLayout->addWidget(secondary);
  layout->addWidget(card);
  auto* input = new QLineEdit;
  input->setPlaceholderText(QStringLiteral("添加任务"));
  layout->addWidget(input);
  auto* focused = new QLineEdit(QStringLiteral("已聚焦"));
  layout->addWidget(focused);
  auto* filled = new QPushButton(QStringLiteral("开始规划"));
  theme::setRole(filled, "filled");
  layout->addWidget(filled);
  layout->addWidget(new QPushButton(QStringLiteral("稍后")));
  auto* error = new QLabel(QStringLiteral("保存失败"));
  theme::setRole(error, "error");
  layout->addWidget(error);
  sample.show();
  sample.activateWindow();
  // Focus goes to the second line edit, so the screenshot shows both a focused and an unfocused
  // entry.
  focused->setFocus();
  // Lets the show, activation and focus events run before the grab.
  EXPECT_TRUE(testing_support::settle());
  const QString dir = QStringLiteral(TAVRIN_SCREENSHOT_DIR);
  // mkpath creates the screenshot folder when it is missing, and succeeds when it is already
  // there.
  QDir().mkpath(dir);
  EXPECT_TRUE(sample.grab().save(dir + QStringLiteral("/theme_sample.png")));
  // The filled button really is seal red, not the outlined default.
  const QImage shot = filled->grab().toImage();
  // Samples the middle column three pixels down, away from the centred label text. QColor::name()
  // gives lower-case hex, which is why the expected value is lower case.
  EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 3)).name(), QStringLiteral("#8b3a2e"));
}

// Emoji in a title or an entry come out in colour in both faces, not as the
// empty boxes of a face without them, and digits beside them stay text.
TEST(InkTheme, EmojiDrawInColourInBothFaces) {
  theme::applyInkTheme(*qApp);
  // Counts pixels whose chroma (largest channel minus smallest) exceeds 60. The ink #2B2620 has
  // chroma 43−32 = 11 and the paper #F6F1E7 has 246−231 = 15, so only coloured glyph pixels are
  // counted.
  const auto colourfulPixels = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int chroma = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
        if (chroma > 60) ++count;
      }
    return count;
  };
  struct Case {
    const char* name;
    QFont font;
  } cases[] = {{"body", QApplication::font()}, {"serif", theme::serifTitleStyle(20).font()}};
  for (const Case& c : cases) {
    // A lone emoji, one with a modifier, and an emoji placed after ordinary text.
    for (const QString& text : {QStringLiteral("🎉"), QStringLiteral("👍🏽"), QStringLiteral("买番茄 🍅")}) {
      QLabel label(text);
      label.setFont(c.font);
      // Fixed ink and paper colours, both near grey, so the chroma count measures only the glyphs.
      label.setStyleSheet(QStringLiteral("color: #2B2620; background: #F6F1E7;"));
      label.adjustSize();
      const QImage shot = label.grab().toImage();
      // More than 20 coloured pixels are required for each string to count as drawn in colour.
      EXPECT_GT(colourfulPixels(shot), 20) << c.name << ": " << text.toStdString() << " drew without colour";
    }
    // A digit must not be taken from the emoji face (it has keycap bases).
    QLabel digits(QStringLiteral("2026"));
    digits.setFont(c.font);
    digits.setStyleSheet(QStringLiteral("color: #2B2620; background: #F6F1E7;"));
    digits.adjustSize();
    // Digits in the same font must yield zero coloured pixels.
    EXPECT_EQ(colourfulPixels(digits.grab().toImage()), 0) << c.name;
  }
}

}  // namespace
