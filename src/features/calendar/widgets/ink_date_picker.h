#pragma once
// The month date picker of the planner: a sheet with a month view, answering
// the tapped day, or (when offered) the pool choice that sends a task back
// to the undated list.
#include <QDate>
#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

// The picker's answer: a day, or no day for the pool choice.
struct InkDatePick {
  std::optional<QDate> date;
};

namespace ink_date_picker {

// The days the picker offers, both included.
inline const QDate kFirstDay{2020, 1, 1};
inline const QDate kLastDay{2031, 12, 31};

struct Options {
  std::optional<QDate> initialDate;  // chooses the month first shown; absent: now
  bool showPoolOption = false;       // adds "放回待办池 · 不定日期"
  std::optional<QDate> firstDay;     // in place of kFirstDay / kLastDay: days outside are
  std::optional<QDate> lastDay;      // faded and cannot be picked
};

// Opens the picker over `context`'s window. Answers nothing when dismissed.
// The month first shown is that of the initial day clamped into the range.
QFuture<std::optional<InkDatePick>> showInkDatePicker(QWidget* context, const QString& title, Options options = {});

}  // namespace ink_date_picker
