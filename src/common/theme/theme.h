#pragma once
// The ink theme: warm paper, brown-black ink, a seal-red accent.
//
// Screens name colours by role (theme::kSealRed ...), style headings with
// theme::serifTitleStyle(), and pick the look of a few widget kinds by a
// role property the application style sheet knows:
//
//   theme::setRole(button, "filled");        // seal-red filled button
//   theme::setRole(frame, "card");           // raised-paper card with a rule-line border
//   label->setProperty("textRole", "titleLarge");  // serif heading sizes, see TextRole
//
// Roles: QPushButton "filled" | "fab" | "text" | "chip" (round; property
// selected = true fills it) | "segment" (property segment = "first" / "last" rounds its end; filled = true fills the checked one);
// QPushButton/QToolButton "sealText" (seal-red text button);
// QFrame/QWidget "card" | "accentCard" (seal-red border) | "appBar" |
// "divider" | "navigationBar" | "sheetPanel";
// QLabel "secondary" (faded ink) | "error" (error red) | "badge".
// Scroll bars and snack bars are styled for the whole application, and the
// control holding the keyboard focus carries a seal-red ring.
// QTextEdit "ruledPaper" and QTextBrowser "markdownPreview": text views on
// their own paper, without the field underline and padding.
//
// Roles of the pages and dialogs: QPushButton "textDanger" (a text button in
// error red) | "fadedText" (a text button in faded ink) | "outlinedSeal" | "entry" (a full-width row of a list); QToolButton "menu" (the "⋮" of a
// card) | "back" (the app bar's "‹"); QLabel "chip" (tone "gold" | "seal",
// else faded ink); QSlider "progress"; QLineEdit "passphrase" | "barField" (in an app bar, no underline); QWidget
// "dialog" (the panel of a dialog); a "card" with the property dragging=true
// is outlined in seal red; the guide's "paperCard", "pyramidBar" (base=true:
// seal red), QLabel "letterBox" and "timeTag". Buttons that Tab reaches show
// a 2 px focus mark.
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QFrame;
class QWidget;

namespace theme {

// Palette roles.
inline const QColor kPaper{0xF7, 0xF2, 0xE7};        // page, app bar and surface background; text on seal red
inline const QColor kInk{0x2B, 0x26, 0x20};          // body, display, app-bar and list text
inline const QColor kSealRed{0x8B, 0x3A, 0x2E};      // primary: selected tab, filled buttons, focused underline
inline const QColor kOchre{0xA8, 0x86, 0x3C};        // secondary
inline const QColor kRaisedPaper{0xEF, 0xE7, 0xD5};  // cards, the navigation bar, the highest surface container
inline const QColor kFadedInk{0x6B, 0x61, 0x54};     // unselected tabs, list icons, secondary text
inline const QColor kRuleLine{0xD8, 0xCD, 0xB8};     // outlines, dividers, card border, unfocused underline
inline const QColor kErrorRed{0xB0, 0x00, 0x20};     // errors (white on it)

// Seal red at 14 % opacity: the selected tab's indicator.
QColor navigationIndicatorColor();

// Geometry the theme fixes (logical pixels).
inline constexpr QMargins kCardMargins{16, 6, 16, 6};
inline constexpr int kCardRadius = 10;
inline constexpr int kAppBarTitleSize = 20;
inline constexpr int kNavigationLabelSize = 12;

// "Songti SC", then "Noto Serif CJK SC", then "serif".
QStringList serifFamilies();
// The body text families (sans serif).
QStringList bodyFamilies();

// A text style: font plus colour.
class TextStyle {
 public:
  TextStyle(QFont font, QColor color) : font_(std::move(font)), color_(std::move(color)) {}
  const QFont& font() const { return font_; }
  const QColor& color() const { return color_; }
  // Sets the widget's font and its text colours.
  void apply(QWidget* widget) const;
  // The same style as style-sheet declarations ("font-family: ...; color: ...").
  QString css() const;

 private:
  QFont font_;
  QColor color_;
};

// Headings: the serif families at `size` logical pixels, `color` and `weight`
// (OpenType weight, 600 semi-bold).
TextStyle serifTitleStyle(double size, const QColor& color = kInk, int weight = 600);

// The text roles the theme replaces with the serif heading style.
enum class TextRole { DisplaySmall, HeadlineMedium, HeadlineSmall, TitleLarge, TitleMedium, TitleSmall };
TextStyle textStyle(TextRole role);
// "displaySmall", "headlineMedium", ... as used by the textRole property.
QString textRoleName(TextRole role);

struct InkTheme {
  QPalette palette;
  QFont font;  // body font
  QString styleSheet;
};
InkTheme buildInkTheme();
// Palette, body font, widget style and style sheet for the whole application.
void applyInkTheme(QApplication& app);

// Sets a role property (see above) and re-polishes so the style sheet sees it.
void setRole(QWidget* widget, const char* role);
// A rule-line divider, 1 thick and taking 1 of space.
QFrame* makeDivider(Qt::Orientation orientation, QWidget* parent = nullptr);

}  // namespace theme
