#pragma once
// What a day cell of the month calendar says about its day: a dot when it
// holds appointments, and the number of its tasks that still count (every
// dated task but the cancelled ones).
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include "data/rows.h"

class QPainter;
namespace kit {
struct MonthGridCell;
struct MonthGridStyle;
}  // namespace kit

namespace month_markers {

struct DayCounts {
  int appointments = 0;
  int tasks = 0;
  bool operator==(const DayCounts&) const = default;
};

using Counts = QHash<QDate, DayCounts>;

// One entry per day that has something to mark.
Counts countByDay(const QList<Task>& tasks, const QList<Appointment>& appointments);

// The cell's number as the grid draws it, then the marker row 3 px above
// the cell's bottom, centred: a 5 x 5 seal-red dot for appointments, a
// 3 px gap when both are there, the task count (9 px, weight 600, faded
// ink). A cell with nothing to mark is drawn plain.
void paintCell(QPainter& painter, const kit::MonthGridCell& cell, const kit::MonthGridStyle& style);

// The marker in words for assistive technology ("2 个约会 · 3 项任务").
QString describe(const DayCounts& counts);

}  // namespace month_markers

Q_DECLARE_METATYPE(month_markers::DayCounts)
