#pragma once
// The appointment's form, shared by every screen that adds or edits one:
// the title field and the start and end buttons that open the time picker.
// The daily page's sheet (below) adds the goal and rock rows, the calendar's
// adding sheet its own "保存".
#include <QDate>
#include <QFuture>
#include <QString>
#include <QWidget>
#include <optional>

#include "data/rows.h"

class QLineEdit;
class QPushButton;
namespace kit {
class ProviderContainer;
}

namespace appointment_form {

// The start and end minutes after a pick in a form that keeps them in
// order. A start at or after the end pushes the end an hour on; an end at or
// before the start becomes half an hour after it; neither passes 23:59
// (1439), so a start of 23:59 is the one case where both are equal.
struct MinuteSpan {
  int start = 540;
  int end = 600;
  bool operator==(const MinuteSpan&) const = default;
};
MinuteSpan afterStartPicked(MinuteSpan span, int picked);
MinuteSpan afterEndPicked(MinuteSpan span, int picked);

struct Setup {
  QString hint;          // the title field's placeholder
  QString title;         // the title it starts with
  MinuteSpan span;       // the times it starts with
  bool keepOrder = false;  // a pick moves the other time (above) instead of leaving it
  bool focusTitle = true;  // typing starts in the title once the sheet is up
};

// The title field ("约会标题", named "appointmentTitleInput") over "开始 09:00"
// and "结束 10:00" side by side ("appointmentStart", "appointmentEnd"). The
// form lays itself out without margins in its parent's column.
class AppointmentForm : public QWidget {
 public:
  AppointmentForm(const Setup& setup, QWidget* parent);

  QLineEdit* titleField() const { return title_; }
  QString title() const;  // trimmed
  MinuteSpan span() const { return span_; }

 private:
  QPushButton* timeButton(const QString& name);
  void refreshTimes();
  void pick(bool start);

  bool keepOrder_;
  MinuteSpan span_;
  QLineEdit* title_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* end_ = nullptr;
};

}  // namespace appointment_form

namespace daily_page {

// "09:05": two-digit hour and minute of a minute count after midnight.
QString formatMinute(qint64 minute);

// Loads the active goals, then opens the sheet over `context`'s window to add
// an appointment on `day` or, with `existing`, to edit that one. The sheet
// closes once the store has the change; a refused write leaves it open with
// everything typed and says why. The future finishes when the sheet has
// closed (or was never shown).
QFuture<void> showAppointmentSheet(QWidget* context, kit::ProviderContainer& container, QDate day,
                                   std::optional<Appointment> existing = std::nullopt);

}  // namespace daily_page
