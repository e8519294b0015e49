#include "common/theme/theme.h"

#include <QApplication>
#include <QFrame>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "kit/widgets/combo_accessible.h"
#include "kit/widgets/pressable.h"

namespace theme {

namespace {

QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

QString rgba(const QColor& c, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString quotedFamilies(const QStringList& families) {
  QStringList quoted;
  for (const QString& f : families) quoted << (f == QLatin1String("serif") || f == QLatin1String("sans-serif") ? f : QLatin1Char('"') + f + QLatin1Char('"'));
  return quoted.join(QStringLiteral(", "));
}

struct RoleStyle {
  TextRole role;
  const char* name;
  double size;
  int weight;
};

constexpr RoleStyle kRoles[] = {
    {TextRole::DisplaySmall, "displaySmall", 34, 600},   {TextRole::HeadlineMedium, "headlineMedium", 28, 600},
    {TextRole::HeadlineSmall, "headlineSmall", 24, 600}, {TextRole::TitleLarge, "titleLarge", 21, 600},
    {TextRole::TitleMedium, "titleMedium", 17, 600},     {TextRole::TitleSmall, "titleSmall", 14, 500},
};

const RoleStyle& roleStyleOf(TextRole role) {
  for (const RoleStyle& entry : kRoles) {
    if (entry.role == role) return entry;
  }
  return kRoles[0];
}

// ---- roles of the pages and dialogs ------------------------------------------
// Menu buttons, segments, entry rows, chips, the progress slider, dialogs and
// the focus mark that Tab leaves on buttons: every page draws these the same
// way, so none of them carries a style sheet of its own.
QString pageRolesStyleSheet() {
  const QString paper = hex(kPaper), ink = hex(kInk), seal = hex(kSealRed), raised = hex(kRaisedPaper),
                faded = hex(kFadedInk), rule = hex(kRuleLine), error = hex(kErrorRed), ochre = hex(kOchre);
  QString css;
  // The focus mark: a 2 px seal-red outline (ink on seal-red fills), with the
  // padding shrunk by the extra border so nothing moves when focus arrives.
  css += QStringLiteral(
             "QPushButton:focus { border: 2px solid %1; padding: 6px 17px; }"
             "QPushButton[inkRole=\"filled\"]:focus { border: 2px solid %2; }"
             "QPushButton[inkRole=\"fab\"]:focus { border: 2px solid %2; padding: 0 15px; }"
             "QPushButton[inkRole=\"text\"]:focus, QPushButton[inkRole=\"textDanger\"]:focus,"
             " QPushButton[inkRole=\"fadedText\"]:focus"
             " { border: 2px solid %1; border-radius: 8px; padding: 5px 10px; }"
             "QToolButton:focus { border: 2px solid %1; padding: 4px; }")
             .arg(seal, ink);
  // Text buttons in the error colour (the accepting button of a dangerous question).
  css += QStringLiteral(
             "QPushButton[inkRole=\"textDanger\"] { background: transparent; border: none; color: %1; padding: 7px 12px; }"
             "QPushButton[inkRole=\"textDanger\"]:hover { background: %2; }")
             .arg(error, rgba(kErrorRed, 0.08));
  // Text buttons in faded ink: the quieter choices beside a seal-red one.
  css += QStringLiteral(
             "QPushButton[inkRole=\"fadedText\"] { background: transparent; border: none; color: %1; padding: 7px 12px; }"
             "QPushButton[inkRole=\"fadedText\"]:hover { background: %2; }")
             .arg(faded, rgba(kInk, 0.06));
  // An outlined button drawn in seal red.
  css += QStringLiteral(
             "QPushButton[inkRole=\"outlinedSeal\"] { color: %1; border: 1px solid %1; border-radius: 17px;"
             " min-height: 34px; padding: 0 20px; }"
             "QPushButton[inkRole=\"outlinedSeal\"]:focus { border: 2px solid %1; padding: 0 19px; }")
             .arg(seal);
  // The "⋮" button of a card or tile.
  css += QStringLiteral(
             "QToolButton[inkRole=\"menu\"] { color: %1; font-size: 18px; padding: 2px 6px; border-radius: 14px; }"
             "QToolButton[inkRole=\"menu\"]:focus { border: 2px solid %2; padding: 0 4px; }"
             "QToolButton[inkRole=\"back\"] { color: %3; font-size: 24px; padding: 0 8px; }"
             "QToolButton[inkRole=\"back\"]:focus { border: 2px solid %2; padding: 0 6px; }")
             .arg(faded, seal, ink);
  // Two or three segments side by side, exactly one checked.
  css += QStringLiteral(
             "QPushButton[inkRole=\"segment\"] { background: transparent; color: %1; border: 1px solid %2;"
             " border-radius: 0; padding: 4px 12px; min-height: 24px; }"
             "QPushButton[inkRole=\"segment\"][segment=\"first\"] { border-top-left-radius: 16px; border-bottom-left-radius: 16px; }"
             "QPushButton[inkRole=\"segment\"][segment=\"last\"] { border-top-right-radius: 16px; border-bottom-right-radius: 16px; }"
             "QPushButton[inkRole=\"segment\"]:checked { background: %3; font-weight: 600; }"
             "QPushButton[inkRole=\"segment\"][filled=\"true\"]:checked { background: %4; color: %5; border-color: %4; }"
             "QPushButton[inkRole=\"segment\"]:focus { border: 2px solid %4; padding: 3px 11px; }"
             "QPushButton[inkRole=\"segment\"][filled=\"true\"]:checked:focus { border-color: %1; }")
             .arg(ink, rule, rgba(kSealRed, 0.14), seal, paper);
  // A full-width entry of a page's list: no frame, a wash on hover, the focus
  // mark inside its edge.
  css += QStringLiteral(
             "QPushButton[inkRole=\"entry\"] { border: none; border-radius: 0; padding: 0; text-align: left;"
             " background: transparent; }"
             "QPushButton[inkRole=\"entry\"]:hover { background: %1; }"
             "QPushButton[inkRole=\"entry\"]:focus { border: 2px solid %2; border-radius: 6px; padding: 0; }")
             .arg(raised, seal);
  // A card being dragged by its handle.
  css += QStringLiteral("*[inkRole=\"card\"][dragging=\"true\"] { border: 1px solid %1; }").arg(seal);
  // Chips: a rounded outline with the text in the chip's tone.
  css += QStringLiteral(
             "QLabel[inkRole=\"chip\"] { border: 1px solid %1; color: %1; border-radius: 12px; padding: 2px 10px; }"
             "QLabel[inkRole=\"chip\"][tone=\"gold\"] { border-color: %2; color: %2; }"
             "QLabel[inkRole=\"chip\"][tone=\"seal\"] { border-color: %3; color: %3; }")
             .arg(faded, ochre, seal);
  // The progress slider: seal-red track up to the thumb, rule line after it.
  css += QStringLiteral(
             "QSlider[inkRole=\"progress\"]::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }"
             "QSlider[inkRole=\"progress\"]::sub-page:horizontal { background: %1; border-radius: 2px; }"
             "QSlider[inkRole=\"progress\"]::add-page:horizontal { background: %2; border-radius: 2px; }"
             "QSlider[inkRole=\"progress\"]::handle:horizontal { background: %1; width: 18px; height: 18px;"
             " margin: -7px 0; border-radius: 9px; }")
             .arg(seal, rule);
  // A field that stands in an app bar (the search field): no underline.
  css += QStringLiteral(
      "QLineEdit[inkRole=\"barField\"], QLineEdit[inkRole=\"barField\"]:focus { border: none; padding: 6px 0px; }");
  // Pass phrases show one bullet (U+2022) per hidden character.
  css += QStringLiteral("QLineEdit[inkRole=\"passphrase\"] { lineedit-password-character: 8226; }");
  // The statement field of the value dialog, three lines under an underline.
  css += QStringLiteral("QPlainTextEdit[inkRole=\"underlined\"] { background: transparent; }");
  // The guide's boxes: a paper card, the pyramid's bars (the base in seal
  // red), the priority letters and the times of day.
  css += QStringLiteral(
             "*[inkRole=\"paperCard\"] { background: %1; border: 1px solid %2; border-radius: 10px; }"
             "*[inkRole=\"pyramidBar\"] { background: %3; border: 1px solid %2; border-radius: 6px; }"
             "*[inkRole=\"pyramidBar\"][base=\"true\"] { background: %4; border-color: %4; }"
             "QLabel[inkRole=\"letterBox\"] { color: %4; border: 1px solid %4; border-radius: 5px; }"
             "QLabel[inkRole=\"timeTag\"] { color: %4; background: %3; border: 1px solid %2; border-radius: 4px; }")
             .arg(paper, rule, raised, seal);
  // Dialogs: a paper panel over the sheets' scrim.
  css += QStringLiteral("*[inkRole=\"dialog\"] { background: %1; border: 1px solid %2; border-radius: 16px; }")
             .arg(paper, rule);
  return css;
}

QString styleSheet() {
  const QString paper = hex(kPaper), ink = hex(kInk), seal = hex(kSealRed), raised = hex(kRaisedPaper),
                faded = hex(kFadedInk), rule = hex(kRuleLine), error = hex(kErrorRed);
  QString css;
  // Buttons: outlined by default, filled and floating-action in seal red.
  css += QStringLiteral(
             "QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 18px;"
             " padding: 7px 18px; min-height: 20px; }"
             "QPushButton:hover { background: %3; }"
             "QPushButton:pressed { background: %4; }"
             "QPushButton:disabled { color: %5; border-color: %5; }"
             "QPushButton[inkRole=\"filled\"] { background: %1; color: %6; border: 1px solid %1; }"
             "QPushButton[inkRole=\"filled\"]:hover { background: %7; }"
             "QPushButton[inkRole=\"filled\"]:disabled { background: %5; color: %6; }"
             "QPushButton[inkRole=\"fab\"] { background: %1; color: %6; border: 1px solid %1; border-radius: 16px;"
             " min-width: 56px; min-height: 56px; padding: 0 16px; font-size: 16px; }"
             "QPushButton[inkRole=\"text\"] { background: transparent; border: none; padding: 7px 12px; }"
             "QPushButton[inkRole=\"text\"]:hover { background: %3; }"
             "QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; color: %8; }"
             "QToolButton:hover { background: %9; }")
             .arg(seal, rule, rgba(kSealRed, 0.08), rgba(kSealRed, 0.14), rgba(kInk, 0.38), paper,
                  kSealRed.lighter(115).name(), ink, rgba(kInk, 0.08));
  // Text inputs: not filled, an underline that turns seal red with focus.
  css += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit { background: transparent; color: %1; border: none;"
             " border-bottom: 1px solid %2; padding: 6px 0px; selection-background-color: %3; selection-color: %1; }"
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border-bottom: 1px solid %4; }"
             "QLineEdit:disabled { color: %5; }")
             .arg(ink, rule, rgba(kSealRed, 0.22), seal, rgba(kInk, 0.38));
  // Surfaces.
  css += QStringLiteral(
             "*[inkRole=\"card\"] { background: %1; border: 1px solid %2; border-radius: %3px; }"
             "*[inkRole=\"appBar\"] { background: %4; color: %5; border: none; }"
             "*[inkRole=\"navigationBar\"] { background: %1; border: none; }"
             "*[inkRole=\"divider\"] { background: %2; border: none; }"
             "QLabel[inkRole=\"secondary\"] { color: %6; }"
             "QLabel[inkRole=\"error\"] { color: %7; }"
             "QScrollArea { background: transparent; border: none; }"
             "QScrollArea > QWidget > QWidget { background: transparent; }"
             "QListView, QListWidget, QTreeView { background: transparent; color: %5; border: none; }"
             "QListView::item:selected, QListWidget::item:selected { background: %8; color: %5; }"
             "QToolTip { background: %5; color: %4; border: none; padding: 4px 8px; }")
             .arg(raised, rule, QString::number(kCardRadius), paper, ink, faded, error, rgba(kSealRed, 0.14));
  // Controls of the planner's own shapes: round priority chips, segmented
  // choices, seal-red text buttons, small badges, the sheet's panel.
  css += QStringLiteral(
             "QPushButton[inkRole=\"chip\"] { background: transparent; color: %1; border: 1px solid %2; border-radius: 14px;"
             " padding: 0px; min-width: 26px; max-width: 26px; min-height: 26px; max-height: 26px; }"
             "QPushButton[inkRole=\"chip\"][selected=\"true\"] { background: %3; color: %4; border-color: %3; }"
             "QPushButton[inkRole=\"sealText\"], QToolButton[inkRole=\"sealText\"] { background: transparent; border: none;"
             " color: %3; padding: 6px 12px; }"
             "QPushButton[inkRole=\"sealText\"]:hover, QToolButton[inkRole=\"sealText\"]:hover { background: %5; }"
             "QLabel[inkRole=\"badge\"] { color: %1; background: %6; border: 1px solid %2; border-radius: 4px; padding: 0px 5px; }"
             "*[inkRole=\"accentCard\"] { background: %6; border: 1px solid %7; border-radius: %8px; }"
             "*[inkRole=\"sheetPanel\"] { background: %4; border: 1px solid %2; border-bottom: none;"
             " border-top-left-radius: 14px; border-top-right-radius: 14px; }"
             "*[inkRole=\"sheetPanel\"] #bottomSheetHandle { background: %2; border-radius: 2px; min-width: 36px; max-width: 36px; }")
             .arg(faded, rule, seal, paper, rgba(kSealRed, 0.08), raised, rgba(kSealRed, 0.5),
                  QString::number(kCardRadius));
  // Choice chips that carry a word or a name: a pill on the paper, filled
  // seal red when selected.
  css += QStringLiteral(
             "QPushButton[inkRole=\"pillChip\"] { background: %4; color: %1; border: 1px solid %2; border-radius: 13px;"
             " padding: 3px 12px; min-height: 20px; }"
             "QPushButton[inkRole=\"pillChip\"][selected=\"true\"] { background: %3; color: %4; border-color: %3; }"
             "QPushButton[inkRole=\"pillChip\"]:focus { border: 2px solid %3; padding: 2px 11px; }"
             "QPushButton[inkRole=\"pillChip\"][selected=\"true\"]:focus { border-color: %5; }")
             .arg(faded, rule, seal, paper, ink);
  // Snack bars: ink on the page, the action in a light ochre.
  css += QStringLiteral(
             "QFrame#snackBar { background: %1; border-radius: 6px; }"
             "QFrame#snackBar QLabel { color: %2; background: transparent; font-size: 14px; }"
             "QFrame#snackBar QPushButton { color: %3; background: transparent; border: none; font-size: 14px;"
             " font-weight: 600; padding: 6px 10px; min-height: 0px; }")
             .arg(ink, paper, hex(kOchre.lighter(135)));
  // Scroll bars: a thin faded-ink handle on a clear groove, no arrow buttons.
  css += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 0px; border: none; }"
             "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0px; border: none; }"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; margin: 2px 2px 2px 0px; }"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; margin: 0px 2px 2px 2px; }"
             "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
             .arg(rgba(kFadedInk, 0.45), rgba(kInk, 0.6));
  // Heading roles.
  for (const RoleStyle& entry : kRoles) {
    css += QStringLiteral("QLabel[textRole=\"%1\"] { %2 }")
               .arg(QLatin1String(entry.name), serifTitleStyle(entry.size, kInk, entry.weight).css());
  }
  // Text views on their own paper (the ruled editor, the Markdown preview):
  // no field underline and no padding, since they inset their text
  // themselves and paint what marks focus.
  css += QStringLiteral(
             "QTextEdit[inkRole=\"ruledPaper\"], QTextEdit[inkRole=\"ruledPaper\"]:focus,"
             " QTextBrowser[inkRole=\"markdownPreview\"], QTextBrowser[inkRole=\"markdownPreview\"]:focus"
             " { background: transparent; color: %1; border: none; padding: 0px; }")
             .arg(ink);
  css += pageRolesStyleSheet();
  return css;
}

}  // namespace

QColor navigationIndicatorColor() {
  QColor c = kSealRed;
  c.setAlphaF(0.14f);
  return c;
}

// The colour emoji face comes last: it also carries digits and "#" (the
// bases of keycaps), which must keep coming from the text faces before it.
QStringList serifFamilies() {
  return {QStringLiteral("Songti SC"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("serif"),
          QStringLiteral("Noto Color Emoji")};
}

QStringList bodyFamilies() {
  return {QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif"),
          QStringLiteral("Noto Color Emoji")};
}

void TextStyle::apply(QWidget* widget) const {
  if (!widget) return;
  widget->setFont(font_);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color_);
  palette.setColor(QPalette::Text, color_);
  palette.setColor(QPalette::ButtonText, color_);
  widget->setPalette(palette);
}

QString TextStyle::css() const {
  return QStringLiteral("font-family: %1; font-size: %2px; font-weight: %3; color: %4;")
      .arg(quotedFamilies(font_.families()))
      .arg(font_.pixelSize())
      .arg(font_.weight())
      .arg(hex(color_));
}

TextStyle serifTitleStyle(double size, const QColor& color, int weight) {
  QFont font;
  font.setFamilies(serifFamilies());
  font.setStyleHint(QFont::Serif);
  // Logical pixels, as every size in the theme; fractions round to the nearest pixel.
  font.setPixelSize(std::max(1, qRound(size)));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  return TextStyle(font, color);
}

TextStyle textStyle(TextRole role) {
  const RoleStyle& entry = roleStyleOf(role);
  return serifTitleStyle(entry.size, kInk, entry.weight);
}

QString textRoleName(TextRole role) { return QLatin1String(roleStyleOf(role).name); }

InkTheme buildInkTheme() {
  QPalette p;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, kPaper);
    p.setColor(group, QPalette::WindowText, kInk);
    p.setColor(group, QPalette::Base, kPaper);
    p.setColor(group, QPalette::AlternateBase, kRaisedPaper);
    p.setColor(group, QPalette::Text, kInk);
    p.setColor(group, QPalette::Button, kRaisedPaper);
    p.setColor(group, QPalette::ButtonText, kInk);
    p.setColor(group, QPalette::BrightText, Qt::white);
    p.setColor(group, QPalette::Highlight, kSealRed);
    p.setColor(group, QPalette::HighlightedText, kPaper);
    p.setColor(group, QPalette::Link, kSealRed);
    p.setColor(group, QPalette::LinkVisited, kSealRed);
    p.setColor(group, QPalette::PlaceholderText, kFadedInk);
    p.setColor(group, QPalette::ToolTipBase, kInk);
    p.setColor(group, QPalette::ToolTipText, kPaper);
    p.setColor(group, QPalette::Light, kPaper);
    p.setColor(group, QPalette::Midlight, kRaisedPaper);
    p.setColor(group, QPalette::Mid, kRuleLine);
    p.setColor(group, QPalette::Dark, kFadedInk);
    p.setColor(group, QPalette::Shadow, kInk);
  }
  QColor disabledText = kInk;
  disabledText.setAlphaF(0.38f);
  p.setColor(QPalette::Disabled, QPalette::Window, kPaper);
  p.setColor(QPalette::Disabled, QPalette::Base, kPaper);
  p.setColor(QPalette::Disabled, QPalette::Button, kRaisedPaper);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);

  QFont font;
  font.setFamilies(bodyFamilies());
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(14);
  return InkTheme{p, font, styleSheet()};
}

void applyInkTheme(QApplication& app) {
  // Fusion draws from the palette alone, so the theme looks the same on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  const InkTheme ink = buildInkTheme();
  QApplication::setPalette(ink.palette);
  QApplication::setFont(ink.font);
  app.setStyleSheet(ink.styleSheet);
  // Keyboard users see where they are: a seal-red ring on the focused control.
  kit::installKeyboardAccess(app, kit::FocusMarkStyle{kSealRed, 2.0, 8});
  // Drop-downs say their label and their value, and their closed lists nothing.
  kit::installComboBoxAccess();
}

void setRole(QWidget* widget, const char* role) {
  if (!widget) return;
  widget->setProperty("inkRole", QString::fromLatin1(role));
  widget->setAttribute(Qt::WA_StyledBackground, true);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

QFrame* makeDivider(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("divider"));
  line->setProperty("inkRole", QStringLiteral("divider"));
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setFrameShape(QFrame::NoFrame);
  if (orientation == Qt::Horizontal) {
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    line->setFixedWidth(1);
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  return line;
}

}  // namespace theme
