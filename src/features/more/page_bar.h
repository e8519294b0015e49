#pragma once
// The app bar of the pages under the "more" tab and of the goal pages: the
// title in the serif heading face, with a back arrow in front when the page
// can be left.
#include <QString>
#include <functional>

class QWidget;

namespace page_bar {

// `onBack` empty: no back arrow (the root page of a tab). The arrow is named
// "backButton".
QWidget* make(const QString& title, std::function<void()> onBack, QWidget* parent);

}  // namespace page_bar
