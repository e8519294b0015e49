/*
 * Sets the program's organisation, application, display and desktop-file names, and makes closing
 * the last window end the event loop.
 */
#include "host/app_delegate.h"

#include <QApplication>

AppDelegate::AppDelegate(QApplication& app) : QObject(&app) {
  applyIdentity();
  QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

void AppDelegate::applyIdentity() {
  QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganization));
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplication));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
}
