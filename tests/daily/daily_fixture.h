/*
 * The members are built in declaration order and torn down by hand in an order that respects their
 * dependencies. The repositories' asynchronous calls are wrapped in await, so tests read and write
 * data in straight-line code. The free helpers tap and child find and click widgets by object
 * name, passing null through instead of crashing.
 */
#pragma once
// A planner on a temporary database file, an in-memory preference store and
// a window with a snack-bar host and a small router, for driving the daily
// page and its components offscreen.
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/page_context.h"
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
#include "support/wait.h"

namespace daily_test {

using testing_support::await;
using testing_support::waitUntil;

// Wednesday 8 May 2024, 10:00 local time.
inline qint64 wednesdayMorningMs() { return QDateTime(QDate(2024, 5, 8), QTime(10, 0)).toMSecsSinceEpoch(); }
// The same day as wednesdayMorningMs, the fake clock's start, so the page treats it as today.
inline const QDate kToday{2024, 5, 8};

// Every route builds a label named after itself, so a test can tell from the object name where the
// router went.
inline QWidget* placeholderPage(const QString& name) {
  auto* page = new QLabel(name);
  page->setObjectName(name);
  return page;
}

struct Planner {
  // The fake clock is declared first, so by language rule it exists before the database and
  // container that may read the time.
  kit::ScopedFakeClock clock{wednesdayMorningMs()};
  // The temporary directory holds the default database file and is removed when the planner is
  // destroyed.
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<kit::SharedPreferences> prefs;
  std::unique_ptr<kit::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  QVBoxLayout* body = nullptr;
  std::unique_ptr<kit::SnackBarHost> snackBars;
  std::unique_ptr<kit::Router> router;
  std::optional<PageContext> ctx;

  // An explicit databasePath replaces the file in the temporary directory. The preferences seed
  // the in-memory store.
  explicit Planner(QVariantMap preferences = {}, std::optional<QString> databasePath = std::nullopt) {
    db = std::make_shared<AppDatabase>(databasePath.value_or(dir.filePath(QStringLiteral("orvanta.sqlite"))));
    prefs = kit::SharedPreferences::inMemory(preferences);
    // The container is handed this planner's database and preference store, so every provider it
    // builds reads these instead of real ones.
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, prefs),
    });
    window = std::make_unique<QWidget>();
    window->resize(460, 900);
    body = new QVBoxLayout(window.get());
    body->setContentsMargins(0, 0, 0, 0);
    // The snack-bar host is a child of the window but is owned by a unique_ptr, which is why the
    // destructor releases it before the window.
    snackBars = std::make_unique<kit::SnackBarHost>(window.get());

    kit::RouterConfig config;
    config.initialLocation = QStringLiteral("/daily");
    auto blank = [](QString name) { return [name](const kit::RouteParams&) { return placeholderPage(name); }; };
    // The /more page has a guide page beneath it, reached as /more/guide.
    config.branches = {
        kit::Route::page(QStringLiteral("/daily"), blank(QStringLiteral("daily"))),
        kit::Route::page(QStringLiteral("/more"), blank(QStringLiteral("more")),
                         {kit::Route::page(QStringLiteral("guide"), blank(QStringLiteral("guide")))}),
    };
    config.routes = {
        kit::Route::page(QStringLiteral("/planning"), blank(QStringLiteral("planning"))),
        kit::Route::page(QStringLiteral("/journal/:date"), blank(QStringLiteral("journal"))),
        kit::Route::page(QStringLiteral("/week-note/:weekStart/:kind"), blank(QStringLiteral("weekNote"))),
    };
    router = std::make_unique<kit::Router>(std::move(config));
    router->start();
    // The page context holds references to the container, router and snack-bar host, so it must
    // not be used after they are reset.
    ctx.emplace(PageContext{*container, *router, *snackBars});
  }

  ~Planner() {
    // Sheets and pages go before the container and the database they read.
    snackBars.reset();
    window.reset();
    router.reset();
    container.reset();
    try {
      // The database is closed before the destructor ends, so it is shut before the temporary
      // directory member is destroyed.
      await(db->close());
    } catch (...) {
      // A test that closed it already.
    }
  }

  // The layout reparents the widget into the window. processEvents lets it be laid out and shown
  // before the test touches it.
  void show(QWidget* widget) {
    body->addWidget(widget);
    window->show();
    QApplication::processEvents();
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
    // Blocks until the repository's asynchronous add completes and returns the new task id.
    return await(tasks().addTask(title, o));
  }
  Task task(qint64 id) { return await(tasks().getTask(id)); }
  QList<Task> day(QDate d) { return await(tasks().dailyTasks(d)); }

  qint64 addGoal(const QString& title, GoalType type = GoalType::Mid) {
    // Every call adds a fresh value with the same title, then files the goal under it.
    const qint64 value = await(goals().addValue(QStringLiteral("健康"), 0, QString()));
    return await(goals().addGoal(title, type, value));
  }

  kit::BottomSheet* sheet() const { return kit::BottomSheet::openOver(window.get()); }
  // Waits for a sheet whose content carries `name` and returns that content.
  template <class W = QWidget>
  W* waitForSheet(const QString& name) {
    // If waitUntil gives up, the last poll has left found as nullptr, so callers get null rather
    // than a stale pointer.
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
  QString snackText() const {
    auto c = snackBars->current();
    return c ? c->text : QString();
  }
};

inline void tap(QWidget* w) {
  // The ASSERT only returns from tap, so the calling test goes on after a null widget has been
  // reported.
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

template <class W = QWidget>
W* child(QObject* parent, const QString& name) {
  // A null parent yields null, so lookups can be nested without checking each step.
  return parent ? parent->findChild<W*>(name) : nullptr;
}

}  // namespace daily_test
