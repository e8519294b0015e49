#include "app/orvanta_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QTranslator>
#include <QVBoxLayout>

#include "app/app_router.h"
#include "common/theme/theme.h"
#include "common/widgets/unsaved_leave.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"

OrvantaApp::OrvantaApp(kit::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("orvantaApp"));
  setWindowTitle(QString::fromLatin1(kTitle));
  installLocale();
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::applyInkTheme(*app);
  setAutoFillBackground(true);

  snackBars_ = new kit::SnackBarHost(this);
  router_ = buildAppRouter(container, *snackBars_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(router_->view());
  app_router_detail::setAppRouter(router_.get());
  router_->start();
}

OrvantaApp::~OrvantaApp() {
  // No router registered is nothing to undo.
  kit::attempt([this] {
    if (&appRouter() == router_.get()) app_router_detail::setAppRouter(nullptr);
  });
  snackBars_->clear();
  // Pages go before the router they navigate with.
  delete router_->view();
}

void OrvantaApp::installLocale() {
  static bool installed = false;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  if (installed) return;
  installed = true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;  // without the file the dialogs stay in English; nothing else depends on it
  }
}

void OrvantaApp::mousePressEvent(QMouseEvent* event) {
  // Only taps that no control of the page took arrive here (a button accepts
  // its press; plain page widgets pass it up), so they fall on the background.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  event->accept();
}

bool OrvantaApp::event(QEvent* event) {
  // The host's window carries the program's title once the root view is in it.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    if (QWidget* top = window(); top && top != this) top->setWindowTitle(QString::fromLatin1(kTitle));
    // Closing the window with text a refused save left unsaved asks first.
    unsaved_leave::guardWindowClose(this);
  }
  return QWidget::event(event);
}
