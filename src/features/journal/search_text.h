#pragma once
// The texts of the search page: the excerpt around the first match, the
// pieces that mark every occurrence of the query, and the short labels of a
// hit (dates, task states).
//
// Lengths and offsets count UTF-16 units, and matching is exact and
// case-sensitive (the store's LIKE ignores the case of Latin letters, so a
// hit may hold no exact occurrence; it then gets the text's beginning and no
// mark).
#include <QDate>
#include <QList>
#include <QString>

#include "data/codes.h"

struct Task;

namespace search_text {

inline const QChar kEllipsis(0x2026);

// The excerpt of `text` for `query`: line feeds become spaces; around the
// first occurrence, 20 units before it and 60 after it, with "…" where text
// was left out; without one, the first 80 units (and "…" when there was
// more). A cut never splits a user-perceived character: it moves inwards to
// the nearest boundary, but never into the match.
QString snippet(const QString& text, const QString& query);

// A run of `text` drawn in the base style or, marked, in seal red at
// weight 600.
struct Span {
  qsizetype start = 0;
  qsizetype length = 0;
  bool marked = false;
  bool operator==(const Span&) const = default;
};

// `text` cut into runs at every occurrence of `query`, left to right without
// overlap. Covers the whole text; an empty query or no occurrence leaves it
// one unmarked run, and an empty text has no runs.
QList<Span> highlightSpans(const QString& text, const QString& query);

// "2024年5月8日" (no leading zeros).
QString dateText(QDate day);

// "待办", "已完成", ...; a code this build does not know is shown as stored.
QString statusText(const codes::Stored<TaskStatus>& status);
// "○", "✓", "→", "✗"; "○" for undone and unknown codes.
QString statusGlyph(const codes::Stored<TaskStatus>& status);
// The line under a task hit: "2024年5月8日 · 已完成 · A 级" ("未排期" when undated).
QString taskLine(const Task& task);

}  // namespace search_text
