/*
 * Builds each platform plug-in into its own registrar, in the order of the calls below, which is
 * also the order registrationKeys() reports.
 */
#include "host/plugin_registration.h"

#include "host/plugins/local_notifications_plugin.h"
#include "host/plugins/platform_info_plugins.h"
#include "host/plugins/preferences_plugin.h"
#include "host/plugins/url_launcher_plugin.h"

void RegisterGeneratedPlugins(engine::PluginRegistry& registry) {
  using namespace host;
  // registrarFor() creates a registrar the first time a key is asked for, so each plug-in gets a
  // fresh one unless a key repeats, and then both share it.
  LocalNotificationsPlugin::registerWith(registry.registrarFor(QLatin1String(LocalNotificationsPlugin::kRegistrationKey)));
  TimeZonePlugin::registerWith(registry.registrarFor(QLatin1String(TimeZonePlugin::kRegistrationKey)));
  AppVersionPlugin::registerWith(registry.registrarFor(QLatin1String(AppVersionPlugin::kRegistrationKey)));
  SharePlugin::registerWith(registry.registrarFor(QLatin1String(SharePlugin::kRegistrationKey)));
  PreferencesPlugin::registerWith(registry.registrarFor(QLatin1String(PreferencesPlugin::kRegistrationKey)));
  SqliteLibraryPlugin::registerWith(registry.registrarFor(QLatin1String(SqliteLibraryPlugin::kRegistrationKey)));
  UrlLauncherPlugin::registerWith(registry.registrarFor(QLatin1String(UrlLauncherPlugin::kRegistrationKey)));
}
