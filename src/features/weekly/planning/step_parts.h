#pragma once
// What the steps of the weekly planning share: the words for the reviewed
// and the planned week, the week the flow plans, and the pieces each step's
// body is made of.
#include <QDate>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace weekly_planning {

// The word for the reviewed week (step 0) and for the planned week (steps 1 to 4).
QString reviewedWord(bool forNextWeek);
QString plannedWord(bool forNextWeek);
// The Monday the flow plans when opened on `today`.
QDate targetWeekFor(QDate today);

// The step's column inside a scroll area that fills `step`.
QVBoxLayout* scrolledColumn(QWidget* step);
QLabel* heading(const QString& text, QWidget* parent);
QLabel* faded(const QString& text, QWidget* parent, double px = 13);

}  // namespace weekly_planning
