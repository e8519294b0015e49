#pragma once
// Key-value preferences over QSettings. Registration key
// "SharedPreferencesPlugin", channel "preferences" (kit::SharedPreferences is
// the app-side client):
//   "getAll"  no arguments -> QVariantMap of every stored key; values keep
//             their type: QString, bool or qint64. Fails when the file cannot
//             be read or is damaged, so start-up can say so instead of running
//             on empty settings that the next write would save over the old ones.
//   "set"     {"key": QString, "value": QString | bool | integer} -> bool, true
//             once written to disk. Fails for an empty key or another type.
//   "remove"  {"key": QString} -> bool, true once written to disk.
//
// On Linux QSettings' own INI files give every value back as a string, so
// the store uses a QSettings format of our own that writes typed JSON; on
// macOS the native user-defaults store is already typed. Reads and writes run
// on one background thread, in the order they were asked.
#include <QSettings>
#include <QThreadPool>

#include "engine/channel.h"

namespace host {

class PreferencesPlugin {
 public:
  static constexpr const char* kRegistrationKey = "SharedPreferencesPlugin";
  static constexpr const char* kChannel = "preferences";

  // `path` empty: the per-user file under the organisation and application names.
  explicit PreferencesPlugin(QString path = {});
  ~PreferencesPlugin();

  static void registerWith(engine::Registrar& registrar);
  void serve(engine::Channel& channel);

  // The typed JSON format every store of this plug-in is written in.
  static QSettings::Format jsonFormat();
  QString filePath() const;

 private:
  QSettings* open() const;  // on the worker thread only
  static bool isReadable(const QSettings& settings);

  QString path_;
  std::shared_ptr<QThreadPool> worker_;
};

}  // namespace host
