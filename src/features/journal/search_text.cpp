/*
 * Builds the texts of the search page: snippet cuts an excerpt around the first exact match, with
 * every cut moved onto a grapheme boundary by characterEdge; highlightSpans splits a text into
 * marked and unmarked runs; the rest format dates, task states and the task footnote.
 */
#include "features/journal/search_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "common/widgets/status_mark.h"
#include "data/rows.h"

namespace search_text {

namespace {

constexpr qsizetype kBefore = 20;
constexpr qsizetype kAfter = 60;
constexpr qsizetype kPlainLength = 80;
// A user-perceived character is a few units long (an emoji family, a flag, a
// letter with its marks); looking this far around a cut finds its edges
// without scanning a long entry once per hit.
constexpr qsizetype kReach = 48;

// The nearest boundary between user-perceived characters at or after (or at
// or before) `pos`.
qsizetype characterEdge(const QString& s, qsizetype pos, bool forward) {
  if (pos <= 0) return 0;
  if (pos >= s.size()) return s.size();
  // Only a window of kReach units on each side is searched, so long entries are never scanned
  // whole.
  const qsizetype from = std::max<qsizetype>(0, pos - kReach);
  const qsizetype to = std::min<qsizetype>(s.size(), pos + kReach);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(s).mid(from, to - from));
  finder.setPosition(pos - from);
  if (finder.isAtBoundary()) return pos;
  const qsizetype edge = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
  // No boundary inside the window falls back to the window's edge.
  if (edge < 0) return forward ? to : from;
  return from + edge;
}

}  // namespace

QString snippet(const QString& text, const QString& query) {
  QString s = text;
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const qsizetype n = s.size();
  const qsizetype i = s.indexOf(query);
  if (i < 0) {
    if (n <= kPlainLength) return s;
    qsizetype cut = characterEdge(s, kPlainLength, false);
    if (cut == 0) cut = characterEdge(s, kPlainLength, true);  // one character longer than the whole excerpt
    return s.left(cut) + kEllipsis;
  }
  const qsizetype matchEnd = i + query.size();
  // The start moves forward onto a boundary; if that passes the match, it moves back from the
  // match start instead, so the match is never cut.
  qsizetype start = characterEdge(s, std::max<qsizetype>(i - kBefore, 0), true);
  if (start > i) start = characterEdge(s, i, false);
  // The same for the end: it moves back onto a boundary, but never before the match's end.
  qsizetype end = characterEdge(s, std::min<qsizetype>(matchEnd + kAfter, n), false);
  if (end < matchEnd) end = characterEdge(s, matchEnd, true);
  QString out;
  out.reserve(end - start + 2);
  if (start > 0) out += kEllipsis;
  out += QStringView(s).mid(start, end - start);
  if (end < n) out += kEllipsis;
  return out;
}

QList<Span> highlightSpans(const QString& text, const QString& query) {
  QList<Span> out;
  if (text.isEmpty()) return out;
  if (query.isEmpty()) {
    out.append({0, text.size(), false});
    return out;
  }
  qsizetype from = 0;
  // The search resumes after each occurrence, so "aaa" with "aa" marks only units 0 to 2.
  for (qsizetype at = text.indexOf(query); at >= 0; at = text.indexOf(query, from)) {
    if (at > from) out.append({from, at - from, false});
    out.append({at, query.size(), true});
    from = at + query.size();
  }
  if (from < text.size()) out.append({from, text.size() - from, false});
  return out;
}

QString dateText(QDate day) {
  return QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
}

QString statusText(const codes::Stored<TaskStatus>& status) {
  const std::optional<TaskStatus> known = status.known();
  return known ? StatusMark::statusText(*known) : status.text();
}

QString statusGlyph(const codes::Stored<TaskStatus>& status) {
  if (status == TaskStatus::Done) return QStringLiteral("✓");
  if (status == TaskStatus::Forwarded) return QStringLiteral("→");
  if (status == TaskStatus::Cancelled) return QStringLiteral("✗");
  // Any other state, including codes this build does not know, gets "○".
  return QStringLiteral("○");
}

QString taskLine(const Task& task) {
  const QString day = task.date ? dateText(*task.date) : QStringLiteral("未排期");
  return day + QStringLiteral(" · ") + statusText(task.status) + QStringLiteral(" · ") + task.priority.text() +
         QStringLiteral(" 级");
}

}  // namespace search_text
