/*
 * Registers small platform services. Two of them serve channels that answer from the system time
 * zone and from values fixed at build time; the other two register but serve nothing.
 */
#include "host/plugins/platform_info_plugins.h"

#include <QTimeZone>
#include <sqlite3.h>

#include "kit/core/result.h"

namespace host {

void TimeZonePlugin::registerWith(engine::Registrar& registrar) {
  registrar.channel(QLatin1String(kChannel)).setMethodHandler(QStringLiteral("getLocalTimezone"), [](const QVariant&) {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    // An empty system identifier fails the call instead of answering an empty name.
    if (id.isEmpty()) {
      return kit::failedFuture<QVariant>(engine::PlatformException(QStringLiteral("无法确定本地时区")));
    }
    return kit::readyFuture(QVariant(QString::fromUtf8(id)));
  });
}

void AppVersionPlugin::registerWith(engine::Registrar& registrar) {
  registrar.channel(QLatin1String(kChannel)).setMethodHandler(QStringLiteral("getVersion"), [](const QVariant&) {
    // Both values come from build-time macros, so every call answers the same.
    return kit::readyFuture(QVariant(QVariantMap{{QStringLiteral("version"), QStringLiteral(TAVRIN_VERSION)},
                                                 {QStringLiteral("buildNumber"), QStringLiteral(TAVRIN_BUILD_NUMBER)}}));
  });
}

void SharePlugin::registerWith(engine::Registrar&) {}

// The static local calls into SQLite once, on the first registration.
void SqliteLibraryPlugin::registerWith(engine::Registrar&) {
  // Referencing the library keeps the linker from dropping it as unused.
  [[maybe_unused]] static const int linked = sqlite3_libversion_number();
}

}  // namespace host
