#pragma once
// Files a test makes go under the build folder's test-scratch/, never into
// the system's temporary folder or the developer's own home.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

// The build folder's scratch root (made at configure time).
QString scratchRoot();

// A fresh folder under the scratch root, named after `what`, removed with it.
class ScratchDir : public QTemporaryDir {
 public:
  explicit ScratchDir(const QString& what = QStringLiteral("test"))
      : QTemporaryDir(scratchRoot() + QLatin1Char('/') + what + QStringLiteral("-XXXXXX")) {}
};

// HOME, the data and configuration folders in a scratch folder for as long
// as this lives, so whatever the program files by the standard locations
// (its database, preferences, exports) lands there. Nothing may reach a real
// service either: a test with a fake one points TAVRIN_SERVICE_URL at it.
// The old values come back afterwards, so later tests in the process do not
// write into a removed folder.
class ScratchHome {
 public:
  explicit ScratchHome(const QString& what = QStringLiteral("home")) : dir_(what) {
    for (const char* sub : {"home", "data", "config"}) QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
    set("HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
    set("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toLocal8Bit());
    set("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
    set("TAVRIN_SERVICE_URL", "http://127.0.0.1:9");
  }
  ~ScratchHome() {
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
      if (it->second) qputenv(it->first.constData(), *it->second);
      else qunsetenv(it->first.constData());
    }
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  QString home() const { return dir_.filePath(QStringLiteral("home")); }
  // A file beside the standard folders, for what a test places itself.
  QString filePath(const QString& name) const { return dir_.filePath(name); }

 private:
  void set(const char* name, const QByteArray& value) {
    std::optional<QByteArray> old;
    if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
    saved_.emplace_back(QByteArray(name), std::move(old));
    qputenv(name, value);
  }

  ScratchDir dir_;
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace testing_support
