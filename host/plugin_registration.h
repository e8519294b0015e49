#pragma once
// Registers the host's platform services with the engine, each under its
// registration key, in a fixed order:
//   1. LocalNotificationsPlugin   channel "notifications"
//   2. TimeZonePlugin             channel "time_zone"
//   3. AppVersionPlugin           channel "app_version"
//   4. SharePlugin                (no methods)
//   5. SharedPreferencesPlugin    channel "preferences"
//   6. SqliteLibraryPlugin        (registrar only)
//   7. UrlLauncherPlugin          channel "url_launcher"
// Each channel's methods are listed in its plug-in's header under host/plugins/.
#include "engine/channel.h"

void RegisterGeneratedPlugins(engine::PluginRegistry& registry);
