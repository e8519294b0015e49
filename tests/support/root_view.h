#pragma once
// The program's root view in the test process: the real OrvantaApp (routes,
// tab shell, snack bars) over a provider container, in a shown window, with
// HOME, the data and configuration folders and the database file in a
// scratch folder under the build tree (see ScratchHome). Tests that need the app's own objects
// (the router, a page, the container) start from this; a test of what the
// user sees of the whole program starts AssembledProgram instead.
//
//   testing_support::RootView view;              // nothing shown yet
//   view.start({.location = "/more/settings"});  // shown, exposed, on that page
//   view.router().go(...); view.container->read(...);
#include <QSize>
#include <QString>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/orvanta_app.h"
#include "data/app_database.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"
#include "support/scratch.h"
#include "support/wait.h"

namespace testing_support {

struct RootViewOptions {
  // The preference store; absent: the view's own `prefs` (empty, in memory,
  // unless the test replaced or filled it before the start).
  std::shared_ptr<kit::SharedPreferences> prefs;
  // More providers the test replaces (a secure store, a controller in a
  // given state); the database and the preference store are the view's.
  std::vector<kit::Override> overrides;
  QSize size{1100, 760};
  // Where the router goes once the first page is up; empty stays on it.
  QString location;
};

class RootView {
 public:
  RootView() : scratch_(QStringLiteral("root-view")) {
    db = std::make_shared<AppDatabase>(scratch_.filePath(QStringLiteral("orvanta.sqlite")));
  }
  ~RootView() { stop(); }
  RootView(const RootView&) = delete;
  RootView& operator=(const RootView&) = delete;

  // Builds the container and the root view, shows it and waits until its
  // window is exposed with the first page on screen (and, with a location,
  // that page). A failure fails the calling test.
  void start(RootViewOptions options = {}) {
    if (options.prefs) prefs = options.prefs;
    std::vector<kit::Override> overrides{kit::overrideWithValue(databaseProvider, db),
                                         kit::overrideWithValue(sync_providers::sharedPrefsProvider, prefs)};
    for (auto& o : options.overrides) overrides.push_back(std::move(o));
    container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
    app = std::make_unique<OrvantaApp>(*container);
    app->resize(options.size);
    app->show();
    ASSERT_TRUE(waitUntil([&] { return app->windowHandle() && app->windowHandle()->isExposed(); }))
        << "the root view's window was never exposed";
    ASSERT_TRUE(waitUntil([&] { return router().currentPage() && router().currentPage()->isVisible(); }))
        << "no first page";
    if (!options.location.isEmpty()) {
      router().go(options.location);
      ASSERT_TRUE(waitUntil([&] { return router().currentPage() && router().currentPage()->isVisible(); }))
          << options.location.toStdString();
    }
  }

  // Takes the root view down before the container, and closes the database
  // after its last writes. Safe to call more than once.
  void stop() {
    app.reset();
    container.reset();
    // What the view left to deleteLater() goes before the store it reads.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (db) {
      const QFuture<void> closed = db->close();
      waitFor(closed, 20000);
      db.reset();
    }
  }

  // Resizes the shown window and waits until it has the size and its layouts
  // followed.
  void resizeTo(QSize size) {
    app->resize(size);
    EXPECT_TRUE(waitUntil([&] { return app->size() == size; })) << size.width() << "x" << size.height();
    EXPECT_TRUE(settle());
  }

  kit::Router& router() const { return app->router(); }
  kit::SnackBarHost& snackBars() const { return app->snackBars(); }
  QString snackText() const { return snackBars().current() ? snackBars().current()->text : QString(); }

  // The scratch HOME (with Documents and the like in it).
  QString home() const { return scratch_.home(); }

  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<kit::SharedPreferences> prefs = kit::SharedPreferences::inMemory();
  std::unique_ptr<kit::ProviderContainer> container;
  std::unique_ptr<OrvantaApp> app;

 private:
  ScratchHome scratch_;
};

}  // namespace testing_support
