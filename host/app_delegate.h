#pragma once
// The application-level object: names the program (which fixes where its
// data and preferences live) and answers the application's two questions.
#include <QObject>

class QApplication;

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kOrganization = "Tavrin";
  static constexpr const char* kApplication = "Tavrin";

  explicit AppDelegate(QApplication& app);

  // Closing the last (the only) window ends the program.
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
  bool applicationSupportsSecureRestorableState() const { return true; }

  // Sets the names every QStandardPaths and QSettings location derives from;
  // must run before anything asks for a location.
  static void applyIdentity();
};
