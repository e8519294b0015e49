#pragma once
// The view the host puts in its window. It loads the app-logic library by
// name and runs its entry point, which builds the app inside this view.
#include <QLibrary>
#include <QString>
#include <QWidget>

namespace engine {

// The entry point App exports: builds the app into `host` and returns 0, or
// returns non-zero when it cannot start.
using AppMain = int (*)(QWidget* host);
inline constexpr const char* kAppMainSymbol = "orvanta_app_main";

class EngineView : public QWidget {
  Q_OBJECT
 public:
  explicit EngineView(QString libraryName = QStringLiteral("App"), QWidget* parent = nullptr);

  // Loads the library and resolves its entry point; on failure error() says why.
  bool load();
  // Runs the entry point (once). Returns its result, or -1 if load() failed;
  // on a non-zero result error() says why. The host calls it only after every
  // plug-in is registered, since the app's first calls go to their channels.
  int run();
  bool hasRun() const { return ran_; }
  const QString& error() const { return error_; }

 private:
  QString libraryName_;
  QLibrary library_;
  AppMain main_ = nullptr;
  bool ran_ = false;
  int result_ = 0;
  QString error_;
};

}  // namespace engine
