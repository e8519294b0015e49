#pragma once
// The app bar of the pages under the "more" tab and of the goal pages: the
// title in the serif heading face, with a back arrow in front when the page
// can be left.
#include <QString>
#include <functional>

class QVBoxLayout;
class QWidget;
namespace kit {
class Router;
}

namespace page_bar {

// `onBack` empty: no back arrow (the root page of a tab). The arrow is named
// "backButton".
QWidget* make(const QString& title, std::function<void()> onBack, QWidget* parent);

// Fills `page`'s background and lays it out as the bar over a column without
// margins or spacing; the page adds its body to the returned column.
QVBoxLayout* column(QWidget* page, const QString& title, std::function<void()> onBack);

// Back to where the page was opened from, or to the "more" tab when there is
// nothing to go back to (the page was reached directly).
std::function<void()> backOrMore(kit::Router& router);

// A pane that shows only a small indeterminate progress line, centred.
QWidget* loadingPane(QWidget* parent);

}  // namespace page_bar
