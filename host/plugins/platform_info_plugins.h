#pragma once
// Small platform services the app asks once and keeps.
//
// Time zone, registration key "TimeZonePlugin", channel "time_zone":
//   "getLocalTimezone"  no arguments -> QString, the system zone's identifier
//                       ("Asia/Shanghai"); fails when the system names none.
//
// Application version, registration key "AppVersionPlugin", channel "app_version":
//   "getVersion"        no arguments -> {"version": QString, "buildNumber": QString},
//                       both fixed when the program is built.
//
// Sharing, registration key "SharePlugin": registered so the set of services
// is complete; it serves no methods (the app never shares).
//
// SQLite holder, registration key "SqliteLibraryPlugin": only a registrar is
// asked for. The program links the SQLite library so it is loaded before App,
// which opens it by name; nothing is served.
#include "engine/channel.h"

namespace host {

struct TimeZonePlugin {
  static constexpr const char* kRegistrationKey = "TimeZonePlugin";
  static constexpr const char* kChannel = "time_zone";
  static void registerWith(engine::Registrar& registrar);
};

struct AppVersionPlugin {
  static constexpr const char* kRegistrationKey = "AppVersionPlugin";
  static constexpr const char* kChannel = "app_version";
  static void registerWith(engine::Registrar& registrar);
};

struct SharePlugin {
  static constexpr const char* kRegistrationKey = "SharePlugin";
  static void registerWith(engine::Registrar& registrar);
};

struct SqliteLibraryPlugin {
  static constexpr const char* kRegistrationKey = "SqliteLibraryPlugin";
  static void registerWith(engine::Registrar& registrar);
};

}  // namespace host
