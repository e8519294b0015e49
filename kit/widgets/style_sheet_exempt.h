#pragma once
// Keeps a widget out of the application style sheet's reach.
//
//   kit::exemptFromStyleSheet(rankLabel);
//
// While an application has a style sheet, every widget it polishes keeps
// rule caches of its own whose first allocation (several kilobytes) is far
// larger than what they hold; a list of a few hundred rows of a few widgets
// each pays it over and over. A widget that paints itself, takes its font
// and palette straight, and matches no rule of the sheet gains nothing from
// it: an exempt widget is never polished by the sheet. Anything that later
// asks the style about the widget still gets the sheet's answer, and only
// then pays for its caches.
class QWidget;

namespace kit {

void exemptFromStyleSheet(QWidget* widget);

// Whether the style sheet has polished `widget` (false for an exempt one).
bool polishedByStyleSheet(const QWidget* widget);

}  // namespace kit
