// The host program: names the application, speaks Chinese from the first
// dialog on, makes sure it is the only program on its data folder, opens the
// main window (which registers the platform plug-ins and starts the app) and
// runs the event loop. However it is asked to end (the window closed, a
// signal from the desktop or a service manager, the session ending), it ends
// the same way: the event loop returns, the window takes the app down (the
// editors save, the store finishes its queued writes), then the lock and the
// socket go.
#include <QApplication>
#include <QSessionManager>
#include <QStandardPaths>
#include <memory>

#include "engine/channel.h"
#include "host/app_delegate.h"
#include "host/first_frame.h"
#include "host/linux/quit_signals.h"
#include "host/main_window.h"
#include "host/single_instance.h"
#include "host/start_messages.h"

int main(int argc, char** argv) {
  AppDelegate::applyIdentity();
  QApplication app(argc, argv);
  host::installChineseTranslations();
  new AppDelegate(app);

  host::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &host::QuitSignals::quitRequested, &app, [] { QCoreApplication::exit(0); });
  // A session that ends asks first. What it would lose is saved by ending
  // as a signal would, rather than waiting to be killed; right after the
  // request is answered, as the session manager expects. Its later "die"
  // quits the event loop the same way.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&app](QSessionManager&) {
    QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });

  // Held until the end of main, after the window and the database it closes.
  host::SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  switch (instance.claim()) {
    case host::SingleInstance::Claim::First:
      break;
    case host::SingleInstance::Claim::HandedOver:
      return 0;  // the program that was already running shows its window
    case host::SingleInstance::Claim::Unanswered:
      host::reportFailedStart(host::unansweredText());
      return 1;
    case host::SingleInstance::Claim::Failed:
      host::reportFailedStart(instance.error());
      return 1;
  }

  int result = 0;
  {
    auto window = std::make_unique<MainWindow>();
    QObject::connect(&instance, &host::SingleInstance::raiseRequested, window.get(), &MainWindow::bringForward);
    if (window->startResult() != 0) {
      host::reportFailedStart(window->startError());
      result = 1;
    } else {
      // For start-up measurements: end as soon as the app's first frame is
      // out, or the first frame that painted a widget of the given name (the
      // first page's content, not only its frame).
      const QString paintOf = qEnvironmentVariable("TAVRIN_EXIT_AFTER_PAINT_OF");
      if (qEnvironmentVariableIsSet("TAVRIN_EXIT_AFTER_FIRST_FRAME") || !paintOf.isEmpty())
        new host::FirstAppFrame(window->engineView(), [] { QCoreApplication::exit(0); }, window.get(), paintOf);
      window->show();
      result = QApplication::exec();
    }
  }
  // The plug-ins go while the application object they use is still there.
  engine::PluginRegistry::instance().reset();
  return result;
}
