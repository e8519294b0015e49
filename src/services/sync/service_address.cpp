/*
 * Resolves the service origin from the environment override or the default, and decides which URLs
 * may carry credentials: https to any host, http only to a loopback host.
 */
#include "services/sync/service_address.h"

#include <QHostAddress>

namespace service_address {

QUrl originFrom(const QString& overrideValue) {
  QString text = overrideValue.trimmed();
  if (text.isEmpty()) text = QString::fromLatin1(kDefaultOrigin);
  while (text.endsWith(u'/')) text.chop(1);
  return QUrl(text, QUrl::StrictMode);
}

QUrl origin() { return originFrom(qEnvironmentVariable(kOverrideVariable)); }

QUrl baseUrl(const QString& pathPrefix) {
  QUrl url = origin();
  url.setPath(url.path() + pathPrefix);
  return url;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  // A name other than localhost that is no IP literal counts as remote; no lookup is made.
  if (!address.setAddress(host)) return false;
  return address.isLoopback();
}

bool isAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

}  // namespace service_address
