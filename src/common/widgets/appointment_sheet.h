#pragma once
// The sheet that adds or edits one appointment of the daily page.
#include <QDate>
#include <QFuture>
#include <QString>
#include <optional>

#include "data/rows.h"

class QWidget;
namespace kit {
class ProviderContainer;
}

namespace daily_page {

// "09:05": two-digit hour and minute of a minute count after midnight.
QString formatMinute(qint64 minute);

// Loads the active goals, then opens the sheet over `context`'s window to add
// an appointment on `day` or, with `existing`, to edit that one. The sheet
// closes before its write starts; the write is not awaited. The future
// finishes when the sheet has closed (or was never shown).
QFuture<void> showAppointmentSheet(QWidget* context, kit::ProviderContainer& container, QDate day,
                                   std::optional<Appointment> existing = std::nullopt);

}  // namespace daily_page
