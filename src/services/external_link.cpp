/*
 * Decides which addresses go to the browser; the text form is trimmed and parsed strictly, so
 * malformed text gives an invalid URL and false.
 */
#include "services/external_link.h"

namespace external_link {

bool mayOpenInBrowser(const QUrl& url) {
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
  return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool mayOpenInBrowser(const QString& address) {
  return mayOpenInBrowser(QUrl(address.trimmed(), QUrl::StrictMode));
}

}  // namespace external_link
