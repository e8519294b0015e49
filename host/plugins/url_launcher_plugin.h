#pragma once
// Opens links in the user's own application. Registration key
// "UrlLauncherPlugin", channel "url_launcher":
//   "canLaunch"  {"url": QString} -> bool: the link is one the program opens.
//   "launch"     {"url": QString} -> bool: true when handed to the desktop.
// Only http and https links with a host and mailto links are opened; any
// other scheme (file, javascript, custom handlers) answers false, since link
// targets come from user text and synced records.
#include <QUrl>

#include "engine/channel.h"

namespace host {

struct UrlLauncherPlugin {
  static constexpr const char* kRegistrationKey = "UrlLauncherPlugin";
  static constexpr const char* kChannel = "url_launcher";
  static bool isAllowed(const QUrl& url);
  static void registerWith(engine::Registrar& registrar);
};

}  // namespace host
