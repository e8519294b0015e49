#pragma once
// A planner for the screen tests: a database file in a temporary folder, an
// in-memory preference store, a window with a snack-bar host, and a router
// whose routes are placeholder pages unless the test area builds the real
// page for a path. Daily, values and goal tests all start from this.
//
//   planner_test::Planner p;                                   // "/daily", pages shown through p.show(widget)
//   planner_test::Planner p({{"guideSeen", true}});            // with preferences
//   planner_test::Planner p(options);                          // see Options: real pages, the router on screen
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>

#include "app/orvanta_app.h"
#include "common/page_context.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_dialog.h"
#include "data/app_database.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/goal_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "data/repos/week_repo.h"
#include "kit/core/clock.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"
#include "support/scratch.h"
#include "support/wait.h"

namespace planner_test {

using testing_support::await;
using testing_support::waitUntil;

// Wednesday 8 May 2024, 10:00 local time.
inline const QDate kToday{2024, 5, 8};
inline qint64 morningMs() { return QDateTime(kToday, QTime(10, 0)).toMSecsSinceEpoch(); }
inline qint64 wednesdayMorningMs() { return morningMs(); }

inline QWidget* placeholderPage(const QString& name) {
  auto* page = new QLabel(name);
  page->setObjectName(name);
  return page;
}

struct Planner;

struct Options {
  QVariantMap preferences;
  std::optional<QString> databasePath;  // absent: a file in the planner's own temporary folder
  QString initialLocation = QStringLiteral("/daily");
  // The real page for a route ("values", "/goal/:id"...); nullptr keeps the
  // placeholder named after the route.
  std::function<QWidget*(Planner&, const QString& route, const kit::RouteParams&)> page;
  // The router's view fills the window (else pages are shown with show()).
  bool showRouter = false;
  // The program's look and locale, as OrvantaApp sets them.
  bool inkTheme = false;
};

struct Planner {
  kit::ScopedFakeClock clock{morningMs()};
  testing_support::ScratchDir dir{QStringLiteral("planner")};
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<kit::SharedPreferences> prefs;
  std::unique_ptr<kit::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  QVBoxLayout* body = nullptr;
  std::unique_ptr<kit::SnackBarHost> snackBars;
  std::unique_ptr<kit::Router> router;
  std::optional<PageContext> ctx;

  explicit Planner(QVariantMap preferences = {}, std::optional<QString> databasePath = std::nullopt)
      : Planner(Options{std::move(preferences), std::move(databasePath)}) {}

  explicit Planner(Options options) {
    if (options.inkTheme) {
      OrvantaApp::installLocale();
      theme::applyInkTheme(*qApp);
    }
    db = std::make_shared<AppDatabase>(options.databasePath.value_or(dir.filePath(QStringLiteral("orvanta.sqlite"))));
    prefs = kit::SharedPreferences::inMemory(options.preferences);
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, prefs),
    });
    window = std::make_unique<QWidget>();
    window->resize(460, 900);
    body = new QVBoxLayout(window.get());
    body->setContentsMargins(0, 0, 0, 0);
    snackBars = std::make_unique<kit::SnackBarHost>(window.get());

    auto build = [this, page = options.page](const QString& route) {
      return [this, page, route](const kit::RouteParams& params) -> QWidget* {
        if (page)
          if (QWidget* real = page(*this, route, params)) return real;
        auto* blank = new QLabel(route + params.value(QStringLiteral("id")));
        blank->setObjectName(placeholderName(route));
        return blank;
      };
    };
    kit::RouterConfig config;
    config.initialLocation = options.initialLocation;
    config.branches = {
        kit::Route::page(QStringLiteral("/daily"), build(QStringLiteral("/daily"))),
        kit::Route::page(QStringLiteral("/more"), build(QStringLiteral("/more")),
                         {kit::Route::page(QStringLiteral("guide"), build(QStringLiteral("guide"))),
                          kit::Route::page(QStringLiteral("month-index"), build(QStringLiteral("month-index"))),
                          kit::Route::page(QStringLiteral("appendix"), build(QStringLiteral("appendix"))),
                          kit::Route::page(QStringLiteral("search"), build(QStringLiteral("search"))),
                          kit::Route::page(QStringLiteral("values"), build(QStringLiteral("values")))}),
    };
    config.routes = {
        kit::Route::page(QStringLiteral("/planning"), build(QStringLiteral("/planning"))),
        kit::Route::page(QStringLiteral("/journal/:date"), build(QStringLiteral("/journal/:date"))),
        kit::Route::page(QStringLiteral("/appendix/:id"), build(QStringLiteral("/appendix/:id"))),
        kit::Route::page(QStringLiteral("/week-note/:weekStart/:kind"), build(QStringLiteral("/week-note/:weekStart/:kind"))),
        kit::Route::page(QStringLiteral("/goal/:id"), build(QStringLiteral("/goal/:id"))),
    };
    router = std::make_unique<kit::Router>(std::move(config));
    ctx.emplace(PageContext{*container, *router, *snackBars});
    if (options.showRouter) {
      body->addWidget(router->view());
      window->show();
    }
    router->start();
    EXPECT_TRUE(testing_support::settle());
  }

  ~Planner() {
    // Sheets and pages go before the container and the database they read.
    snackBars.reset();
    window.reset();
    router.reset();
    container.reset();
    try {
      await(db->close());
    } catch (...) {
      // A test that closed it already.
    }
  }

  // The placeholder's name: the route's first word ("/week-note/..." -> "weekNote").
  static QString placeholderName(const QString& route) {
    const QString first = route.section(QLatin1Char('/'), route.startsWith(QLatin1Char('/')) ? 1 : 0, 0);
    QStringList words = first.split(QLatin1Char('-'));
    for (int i = 1; i < words.size(); ++i) words[i][0] = words[i][0].toUpper();
    return words.join(QString());
  }

  void show(QWidget* widget) {
    body->addWidget(widget);
    window->show();
    EXPECT_TRUE(testing_support::settle());
  }

  // The state once what the page was given so far is over: posted events
  // handled, the store's queue worked off up to here (jobs run in arrival
  // order) and what those jobs announced delivered. For checks that an
  // action wrote or showed nothing.
  void settle() {
    EXPECT_TRUE(testing_support::settle());
    try {
      await(db->run([](kit::SqlConnection&) { return 0; }));
    } catch (const std::exception&) {
      // A store that cannot open fails this job too, after the ones before it.
    }
    EXPECT_TRUE(testing_support::settle());
  }

  TaskRepo& tasks() { return container->read(taskRepoProvider); }
  GoalRepo& goals() { return container->read(goalRepoProvider); }
  AppointmentRepo& appointments() { return container->read(appointmentRepoProvider); }

  qint64 addTask(const QString& title, std::optional<QDate> day, TaskPriority priority = TaskPriority::B,
                 qint64 sortOrder = 0, std::optional<QString> rockWeek = std::nullopt,
                 std::optional<qint64> goalId = std::nullopt) {
    AddTaskOptions o;
    o.date = day;
    o.priority = priority;
    o.sortOrder = sortOrder;
    o.rockWeek = rockWeek;
    o.goalId = goalId;
    return await(tasks().addTask(title, o));
  }
  Task task(qint64 id) { return await(tasks().getTask(id)); }
  QList<Task> day(QDate d) { return await(tasks().dailyTasks(d)); }

  qint64 addValue(const QString& name, qint64 rank, const QString& statement = QString()) {
    return await(goals().addValue(name, rank, statement));
  }
  qint64 addGoal(const QString& title, qint64 valueId, GoalType type = GoalType::Mid) {
    return await(goals().addGoal(title, type, valueId));
  }
  // A goal under a value of its own.
  qint64 addGoal(const QString& title, GoalType type = GoalType::Mid) {
    return addGoal(title, addValue(QStringLiteral("健康"), 0), type);
  }
  // A goal under no value (the store only makes these by detaching).
  qint64 addLooseGoal(const QString& title) {
    const qint64 holder = addValue(QStringLiteral("临时"), 99);
    const qint64 id = addGoal(title, holder);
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
      return c.selectSingle(QStringLiteral("SELECT updated_at FROM governing_values WHERE id = ?"), {id})
          .integer(QStringLiteral("updated_at"));
    }));
  }
  // A raw write that announces `table`, as a pull from another device would.
  void sql(const QString& statement, const QString& table) {
    await(db->run([statement, table](kit::SqlConnection& c) { return c.execute(statement, {}, {table}); }));
  }
  // From now on the store refuses every insert into and update of `table`
  // with `message`, as a full disk would.
  void refuseWrites(const QString& table, const QString& message = QStringLiteral("磁盘已满")) {
    for (const char* when : {"INSERT", "UPDATE"}) {
      sql(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, '%3'); END")
              .arg(table, QString::fromLatin1(when), message),
          table);
    }
  }

  kit::BottomSheet* sheet() const { return kit::BottomSheet::openOver(window.get()); }
  // Waits for a sheet whose content carries `name` and returns that content.
  template <class W = QWidget>
  W* waitForSheet(const QString& name) {
    W* found = nullptr;
    waitUntil([&] {
      auto* s = sheet();
      found = s ? s->findChild<W*>(name) : nullptr;
      return found != nullptr;
    });
    return found;
  }
  bool waitSheetClosed() {
    return waitUntil([&] { return sheet() == nullptr; });
  }

  // The dialog open over the window, once it shows.
  template <class D = ink_dialog::InkDialog>
  D* dialog() const {
    D* found = nullptr;
    waitUntil([&] {
      found = qobject_cast<D*>(ink_dialog::InkDialog::openOver(window.get()));
      return found != nullptr && found->isVisible();
    });
    return found;
  }
  bool dialogClosed() const {
    return waitUntil([&] { return ink_dialog::InkDialog::openOver(window.get()) == nullptr; });
  }

  QString snackText() const {
    auto c = snackBars->current();
    return c ? c->text : QString();
  }
  QString snackAction() const {
    auto c = snackBars->current();
    return c ? c->actionLabel : QString();
  }
};

inline void tap(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
inline void click(QWidget* w) { tap(w); }

template <class W = QWidget>
W* child(QObject* parent, const QString& name) {
  return parent ? parent->findChild<W*>(name) : nullptr;
}

}  // namespace planner_test
