/*
 * Asks the host's version channel for the version and build number and formats the answer for the
 * settings page and the export.
 */
#include "services/app_version.h"

#include <QVariantMap>

#include "engine/channel.h"
#include "kit/core/result.h"

namespace app_version {

QFuture<QString> fetch() {
  return kit::attempt([] { return engine::channel(QLatin1String(kChannel)).invoke(QStringLiteral("getVersion")); })
      .then([](const QVariant& answer) {
        const QVariantMap map = answer.toMap();
        const QString version = map.value(QStringLiteral("version")).toString().trimmed();
        const QString build = map.value(QStringLiteral("buildNumber")).toString().trimmed();
        // A missing version gives the empty text even when a build number came back; a version
        // "1.4.2" with an empty build gives "1.4.2" without a "+".
        if (version.isEmpty()) return QString();
        return build.isEmpty() ? version : version + QLatin1Char('+') + build;
      })
      .onFailed([] { return QString(); });
}

QString aboutText(const QString& versionText) {
  const QString version = versionText.section(QLatin1Char('+'), 0, 0).trimmed();
  return version.isEmpty() ? QStringLiteral("版本 —") : QStringLiteral("版本 ") + version;
}

QString exportAppText(const QString& versionText) { return (QStringLiteral("orvanta ") + versionText).trimmed(); }

}  // namespace app_version
