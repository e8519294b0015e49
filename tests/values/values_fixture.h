/*
 * Each Planner builds a complete test world: a clock fixed at kToday 10:00, a SQLite file in a
 * temporary directory, a provider container that overrides the database and preferences providers,
 * and a shown window whose router starts on the values page. Tests change data either through
 * GoalRepo and TaskRepo or through raw SQL that announces its table, and read rows straight from
 * the store. Each helper awaits its future, so a test sees the write finished. Construction order
 * matters: ctx has to exist before router->start() builds the values page, which reads *ctx.
 */
#pragma once
// A planner on a temporary database file with an in-memory preference store,
// a window with a snack-bar host and a router whose "/more" branch holds the
// real values page, for driving the goal screens offscreen.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "app/orvanta_app.h"
#include "app/page_context.h"
#include "common/theme/theme.h"
#include "data/app_database.h"
#include "data/repos/goal_repo.h"
#include "data/repos/task_repo.h"
#include "features/values/goal_detail_page.h"
#include "features/values/values_page.h"
#include "kit/core/clock.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"
#include "support/wait.h"

namespace values_test {

using testing_support::await;
using testing_support::waitUntil;

// Wednesday 8 May 2024, 10:00 local time.
inline const QDate kToday{2024, 5, 8};
inline qint64 morningMs() { return QDateTime(kToday, QTime(10, 0)).toMSecsSinceEpoch(); }

struct Planner {
  // Declared first, so it is built first and destroyed last; every timestamp written during the
  // fixture's life comes from it.
  kit::ScopedFakeClock clock{morningMs()};
  // The directory and the database file in it are removed when dir is destroyed.
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<kit::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<kit::SnackBarHost> snackBars;
  std::unique_ptr<kit::Router> router;
  // Optional because PageContext holds references to container, router and snackBars, which only
  // exist once the constructor has built them.
  std::optional<PageContext> ctx;

  Planner() {
    // The program's look and locale, as OrvantaApp sets them.
    OrvantaApp::installLocale();
    theme::applyInkTheme(*qApp);
    db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
    // Only the database and shared-preferences providers are overridden. The preferences start
    // empty and in memory, so nothing carries over between tests.
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, kit::SharedPreferences::inMemory({})),
    });
    window = std::make_unique<QWidget>();
    window->resize(460, 900);
    auto* body = new QVBoxLayout(window.get());
    // Zero margins let the router's view fill the window.
    body->setContentsMargins(0, 0, 0, 0);
    snackBars = std::make_unique<kit::SnackBarHost>(window.get());

    kit::RouterConfig config;
    config.initialLocation = QStringLiteral("/more/values");
    // A route factory that makes a QLabel whose object name is name and whose text is name
    // followed by the id parameter, so /goal/7 reads goal7.
    auto blank = [](QString name) {
      return [name](const kit::RouteParams& p) {
        auto* page = new QLabel(name + p.value(QStringLiteral("id")));
        page->setObjectName(name);
        return page;
      };
    };
    config.branches = {
        kit::Route::page(QStringLiteral("/more"), blank(QStringLiteral("more")),
                         {kit::Route::page(QStringLiteral("values"),
                                           [this](const kit::RouteParams&) { return new ValuesPage(*ctx); })}),
    };
    config.routes = {
        kit::Route::page(QStringLiteral("/goal/:id"), blank(QStringLiteral("goal"))),
    };
    router = std::make_unique<kit::Router>(std::move(config));
    ctx.emplace(PageContext{*container, *router, *snackBars});
    body->addWidget(router->view());
    window->show();
    // Runs after ctx.emplace, and from here the initial location builds the values page.
    router->start();
    QApplication::processEvents();
  }

  ~Planner() {
    // Widgets go before the container and database they read from. The close runs inside try
    // because an exception escaping a destructor would terminate the program.
    snackBars.reset();
    window.reset();
    router.reset();
    container.reset();
    try {
      await(db->close());
    } catch (...) {
    }
  }

  GoalRepo& goals() { return container->read(goalRepoProvider); }
  TaskRepo& tasks() { return container->read(taskRepoProvider); }

  ValuesPage* page() const { return qobject_cast<ValuesPage*>(router->currentPage()); }

  qint64 addValue(const QString& name, qint64 rank, const QString& statement = QString()) {
    return await(goals().addValue(name, rank, statement));
  }
  qint64 addGoal(const QString& title, qint64 valueId, GoalType type = GoalType::Mid) {
    return await(goals().addGoal(title, type, valueId));
  }
  // A goal under no value (the store only makes these by detaching).
  qint64 addLooseGoal(const QString& title) {
    const qint64 holder = addValue(QStringLiteral("临时"), 99);
    const qint64 id = addGoal(title, holder);
    // Detaches through raw SQL, then deletes the holder row. Both writes announce their tables so
    // live queries reload.
    sql(QStringLiteral("UPDATE goals SET value_id = NULL WHERE id = %1").arg(id), QStringLiteral("goals"));
    sql(QStringLiteral("DELETE FROM governing_values WHERE id = %1").arg(holder), QStringLiteral("governing_values"));
    return id;
  }
  QList<GoverningValue> values() { return await(goals().allValues()); }
  // The goal row as stored, deleted and archived rows included.
  Goal goal(qint64 id) {
    return await(db->run([id](kit::SqlConnection& c) {
      return Goal::fromRow(c.selectSingle(QStringLiteral("SELECT * FROM goals WHERE id = ?"), {id}));
    }));
  }
  qint64 valueStamp(qint64 id) {
    return await(db->run([id](kit::SqlConnection& c) {
      // The stored updated_at of a value, as an integer.
      return c.selectSingle(QStringLiteral("SELECT updated_at FROM governing_values WHERE id = ?"), {id})
          .integer(QStringLiteral("updated_at"));
    }));
  }
  // A raw write that announces `table`, as a pull from another device would.
  void sql(const QString& statement, const QString& table) {
    // The statement carries its values inline, so the bind list is empty; the third argument names
    // the table to announce.
    await(db->run([statement, table](kit::SqlConnection& c) { return c.execute(statement, {}, {table}); }));
  }

  QString snackText() const {
    auto c = snackBars->current();
    // Empty when no snack bar is showing.
    return c ? c->text : QString();
  }
  QString snackAction() const {
    auto c = snackBars->current();
    return c ? c->actionLabel : QString();
  }
  // Runs the event loop until the live queries have caught up with `cond`.
  static bool settle(const std::function<bool()>& cond) { return waitUntil(cond); }
};

template <class W>
W* openDialog(QWidget* owner) {
  W* found = nullptr;
  // Keeps the last visible W that findChildren returns. It ignores waitUntil's result and returns
  // nullptr if none appears in time.
  waitUntil([&] {
    for (W* d : owner->findChildren<W*>())
      if (d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

inline void click(QWidget* w) {
  // A failed ASSERT returns from this void function before any click happens. The click lands at
  // the widget's centre.
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}  // namespace values_test
