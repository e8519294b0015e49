#pragma once
// How the raw text of a route parameter becomes what a page is built with.
// None of these fail: text that does not parse falls back to today, the
// current week or id 0, and the pages cope with an id that matches no row.
#include <QDate>
#include <QString>

namespace route_params {

// "/journal/:date": that day, else `today`.
QDate journalDate(const QString& param, QDate today);
// "/week-note/:weekStart/:kind": the Monday of that day's week, else of today's.
QDate weekNoteStart(const QString& param, QDate today);
// Only the exact text "review" asks for the review; anything else is the plan.
bool isReviewKind(const QString& param);
// "/appendix/:id", "/goal/:id": a decimal integer, else 0.
qint64 idParam(const QString& param);

}  // namespace route_params
