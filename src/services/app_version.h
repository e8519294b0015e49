#pragma once
// The program's version as the settings page and the export show it: the
// version, "+" and the build number, both from the host's version service.
// Asked once per run and kept; an empty text when the service fails.
#include <QFuture>
#include <QString>

#include "kit/state/provider.h"

namespace app_version {

inline constexpr const char* kChannel = "app_version";

// "1.4.2+17" from the host, or "" when it cannot say.
QFuture<QString> fetch();

// "版本 " and the version without its build number; "版本 —" while the text is
// empty or not known yet.
QString aboutText(const QString& versionText);
// The export's "app" member: "orvanta" and the whole version text, trimmed.
QString exportAppText(const QString& versionText);

}  // namespace app_version

inline const auto appVersionProvider = kit::futureProvider<QString>([](kit::Ref&) { return app_version::fetch(); });
