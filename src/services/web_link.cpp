/*
 * Narrows outside addresses to http or https URLs with a host and hands only those to the host's
 * URL opener over the engine channel.
 */
#include "services/web_link.h"

#include <QVariantMap>

#include "engine/channel.h"
#include "kit/core/result.h"

namespace web_link {

std::optional<QUrl> browsable(const QString& address) {
  // Strict mode makes malformed text invalid instead of repairing it, so it is refused.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme();  // QUrl lowercases the scheme
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
  return url;
}

QFuture<bool> openInBrowser(const QString& address) {
  const auto url = browsable(address);
  if (!url) return kit::readyFuture(false);
  // Sent fully percent-encoded, so the opener receives the address exactly as it was parsed.
  const QVariantMap arguments{{QStringLiteral("url"), url->toString(QUrl::FullyEncoded)}};
  return engine::channel(QStringLiteral("url_launcher"))
      .invoke(QStringLiteral("launch"), arguments)
      .then([](const QVariant& opened) { return opened.toBool(); });
}

}  // namespace web_link
