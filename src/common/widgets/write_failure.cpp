/*
 * Builds the text for a write the store refused: the lead, followed by the store's own words or a
 * fixed fallback when those are empty. It then shows that text as one snack bar.
 */
#include "common/widgets/write_failure.h"

#include <QWidget>

#include "kit/core/result.h"
#include "kit/widgets/snack_bar_host.h"

namespace write_failure {

QString message(const QString& lead, const QString& storeText) {
  // A failure without words still says that nothing was written.
  return lead + (storeText.isEmpty() ? QStringLiteral("请稍后再试") : storeText);
}

void report(kit::SnackBarHost& bars, const QString& lead, const QString& storeText) {
  kit::SnackBarOptions options;
  options.showAtOnce = true;
  bars.show(message(lead, storeText), options);
}

// Only the error's message is passed on, so an error with an empty message gets the same fallback.
void report(kit::SnackBarHost& bars, const QString& lead, const kit::Error& error) {
  report(bars, lead, error.message);
}

}  // namespace write_failure
