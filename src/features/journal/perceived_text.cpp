/*
 * Counts and truncates text by grapheme clusters, stepping a QTextBoundaryFinder from boundary to
 * boundary, so a combined character is never split.
 */
#include "features/journal/perceived_text.h"

#include <QTextBoundaryFinder>

namespace perceived_text {

int count(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() > 0) ++n;
  return n;
}

QString left(const QString& text, int limit) {
  if (limit <= 0) return QString();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  qsizetype end = 0;
  while (n < limit) {
    const qsizetype next = finder.toNextBoundary();
    // Running out of boundaries before reaching limit means the text is shorter, so it is returned
    // whole.
    if (next < 0) return text;
    end = next;
    ++n;
  }
  return text.left(end);
}

}  // namespace perceived_text
