#pragma once
// Text measured as the user sees it: a flag, a family emoji or a letter with
// combining marks is one character, however many UTF-16 units it takes.
#include <QString>

namespace perceived_text {

// The number of user-perceived characters in `text`.
int count(const QString& text);
// The first `limit` user-perceived characters of `text` (all of it when
// shorter); never cuts a character in two.
QString left(const QString& text, int limit);

}  // namespace perceived_text
