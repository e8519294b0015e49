// The host program: names the application, opens the main window (which
// registers the platform plug-ins and starts the app) and runs the event loop.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "engine/channel.h"
#include "host/app_delegate.h"
#include "host/main_window.h"

namespace {

// A start that cannot go on still says why: on the terminal always, and in a
// dialog when someone can see one.
void reportFailedStart(const QString& message) {
  std::fprintf(stderr, "Tavrin: %s\n", message.toUtf8().constData());
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), message);
}

}  // namespace

int main(int argc, char** argv) {
  AppDelegate::applyIdentity();
  QApplication app(argc, argv);
  new AppDelegate(app);

  int result = 0;
  {
    auto window = std::make_unique<MainWindow>();
    if (window->startResult() != 0) {
      reportFailedStart(window->startError());
      result = 1;
    } else {
      window->show();
      result = QApplication::exec();
    }
  }
  // The plug-ins go while the application object they use is still there.
  engine::PluginRegistry::instance().reset();
  return result;
}
