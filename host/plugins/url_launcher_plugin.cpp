/*
 * Decides which links may be opened and serves two channel methods built on that check: one only
 * answers it, the other also hands the link to the desktop.
 */
#include "host/plugins/url_launcher_plugin.h"

#include <QDesktopServices>

#include "kit/core/result.h"

namespace host {

bool UrlLauncherPlugin::isAllowed(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme();  // QUrl lowercases the scheme
  // A web link is allowed only with a host, and a mailto link only with a non-empty path.
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}

void UrlLauncherPlugin::registerWith(engine::Registrar& registrar) {
  auto& channel = registrar.channel(QLatin1String(kChannel));
  const auto urlOf = [](const QVariant& arguments) {
    // StrictMode turns malformed text into an invalid URL, which isAllowed refuses.
    return QUrl(arguments.toMap().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
  };
  channel.setMethodHandler(QStringLiteral("canLaunch"), [urlOf](const QVariant& arguments) {
    return kit::readyFuture(QVariant(isAllowed(urlOf(arguments))));
  });
  channel.setMethodHandler(QStringLiteral("launch"), [urlOf](const QVariant& arguments) {
    const QUrl url = urlOf(arguments);
    // openUrl runs only for allowed links.
    return kit::readyFuture(QVariant(isAllowed(url) && QDesktopServices::openUrl(url)));
  });
}

}  // namespace host
