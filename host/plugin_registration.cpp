#include "host/plugin_registration.h"

#include "host/plugins/local_notifications_plugin.h"
#include "host/plugins/platform_info_plugins.h"
#include "host/plugins/preferences_plugin.h"
#include "host/plugins/url_launcher_plugin.h"

void RegisterGeneratedPlugins(engine::PluginRegistry& registry) {
  using namespace host;
  LocalNotificationsPlugin::registerWith(registry.registrarFor(LocalNotificationsPlugin::kRegistrationKey));
  TimeZonePlugin::registerWith(registry.registrarFor(TimeZonePlugin::kRegistrationKey));
  AppVersionPlugin::registerWith(registry.registrarFor(AppVersionPlugin::kRegistrationKey));
  SharePlugin::registerWith(registry.registrarFor(SharePlugin::kRegistrationKey));
  PreferencesPlugin::registerWith(registry.registrarFor(PreferencesPlugin::kRegistrationKey));
  SqliteLibraryPlugin::registerWith(registry.registrarFor(SqliteLibraryPlugin::kRegistrationKey));
  UrlLauncherPlugin::registerWith(registry.registrarFor(UrlLauncherPlugin::kRegistrationKey));
}
