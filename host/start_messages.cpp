/*
 * Puts Qt's standard texts into Chinese before any window exists, and reports a failed start on
 * stderr and, where a real screen is in use, in a modal box built by failedStartBox.
 */
#include "host/start_messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace host {

bool installChineseTranslations() {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  // Parented to the application so it stays installed for the program's life; deleted again when
  // loading fails, so nothing half-made is installed.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

std::unique_ptr<QMessageBox> failedStartBox(const QString& message) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Tavrin"), message, QMessageBox::Ok);
  box->setObjectName(QStringLiteral("failedStart"));
  return box;
}

void reportFailedStart(const QString& message) {
  std::fprintf(stderr, "Tavrin: %s\n", message.toUtf8().constData());
  const QString platform = QGuiApplication::platformName();
  // The offscreen and minimal platforms have no screen to show a box on, so there stderr alone
  // carries the message.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  failedStartBox(message)->exec();
}

}  // namespace host
