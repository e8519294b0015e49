#pragma once
#include <QString>

namespace markdown_utils {

// Plain text for the short previews of journal entries and week notes:
// line markers (heading, one quote level, bullet, number, fence) are removed
// per line, then images, links, bold, italic, strike-through and inline code
// are replaced by their text. Lines stay where they are.
QString stripMarkdown(const QString& text);

}  // namespace markdown_utils
