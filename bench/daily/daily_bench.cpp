// One task's status changes on a day of 200 tasks. With the daily page open
// the time runs until the row's status glyph has been painted again; the
// baseline is the same write with nothing on screen. The ratio is the cost
// of the live query, the in-place row update and the repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/page_context.h"
#include "common/widgets/priority_grouped_tasks.h"
#include "common/widgets/status_mark.h"
#include "data/app_database.h"
#include "data/repos/task_repo.h"
#include "features/daily/daily_page.h"
#include "features/daily/daily_providers.h"
#include "features/daily/daily_task_tile.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"

namespace {

constexpr int kTasks = 200;

bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

template <class T>
T awaitResult(QFuture<T> f) {
  pumpUntil([&] { return f.isFinished(); });
  return f.result();
}

// Counts paints of one widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(o, e);
  }
};

struct Day {
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<kit::ProviderContainer> container;
  QList<qint64> ids;

  Day() {
    db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider,
                               kit::SharedPreferences::inMemory({{"guideSeen", true}})),
    });
    TaskRepo& repo = container->read(taskRepoProvider);
    const QDate today = QDate::currentDate();
    static const TaskPriority priorities[] = {TaskPriority::A, TaskPriority::B, TaskPriority::C};
    for (int i = 0; i < kTasks; ++i) {
      AddTaskOptions o;
      o.date = today;
      o.priority = priorities[i % 3];
      o.sortOrder = i / 3;
      ids << awaitResult(repo.addTask(QStringLiteral("任务 %1").arg(i), o));
    }
  }
  ~Day() {
    container.reset();
    auto closed = db->close();
    pumpUntil([&] { return closed.isFinished(); });
  }
  TaskRepo& repo() { return container->read(taskRepoProvider); }
};

// Marks the task done or open again.
QFuture<int> flip(TaskRepo& repo, qint64 id, bool toDone) { return toDone ? repo.completeTask(id) : repo.reopenTask(id); }

void BM_StatusChangeRepaint(benchmark::State& state) {
  Day day;
  QWidget window;
  window.resize(460, 900);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  kit::SnackBarHost snackBars(&window);
  kit::RouterConfig config;
  config.branches = {kit::Route::page(QStringLiteral("/daily"), [](const kit::RouteParams&) { return new QWidget; })};
  config.initialLocation = QStringLiteral("/daily");
  kit::Router router(std::move(config));
  router.start();
  PageContext ctx{*day.container, router, snackBars};
  auto* page = new DailyPage(ctx);
  layout->addWidget(page);
  window.show();
  const qint64 target = day.ids[0];  // A1, at the top of the list, so on screen
  auto* grouped = page->findChild<PriorityGroupedTasks*>();
  DailyTaskTile* tile = nullptr;
  pumpUntil([&] { return (tile = static_cast<DailyTaskTile*>(grouped->rowForTask(target))) != nullptr; });
  if (!tile) {
    state.SkipWithError("the page never showed the task");
    return;
  }
  PaintCounter counter;
  tile->statusMark()->installEventFilter(&counter);
  pumpUntil([&] { return counter.paints > 0; }, 2000);

  double pageSeconds = 0;
  double baselineSeconds = 0;
  bool toDone = true;
  QElapsedTimer timer;
  for (auto _ : state) {
    // With the page open: until the glyph has painted the new status.
    const TaskStatus want = toDone ? TaskStatus::Done : TaskStatus::Open;
    const int paintsBefore = counter.paints;
    timer.start();
    auto written = flip(day.repo(), target, toDone);
    const bool seen = pumpUntil([&] { return tile->task().status == want && counter.paints > paintsBefore; });
    const qint64 pageNs = timer.nsecsElapsed();
    if (!seen || !written.isFinished()) {
      state.SkipWithError("the row did not repaint");
      break;
    }
    toDone = !toDone;
    state.SetIterationTime(pageNs / 1e9);
    pageSeconds += pageNs / 1e9;
  }

  // The page closed: no view watches the day, so no live query re-runs.
  const int flips = static_cast<int>(state.iterations());
  delete page;
  QCoreApplication::processEvents();
  for (int i = 0; i < flips; ++i) {
    timer.start();
    auto bare = flip(day.repo(), target, toDone);
    pumpUntil([&] { return bare.isFinished(); });
    baselineSeconds += timer.nsecsElapsed() / 1e9;
    toDone = !toDone;
  }
  // For the breakdown: the same write with only the day's live query
  // listening (no widgets), until it has delivered the new list.
  double querySeconds = 0;
  {
    int emissions = 0;
    auto listening = day.repo().watchDailyTasks(QDate::currentDate()).listen([&](const QList<Task>&) { ++emissions; });
    pumpUntil([&] { return emissions > 0; });
    for (int i = 0; i < flips; ++i) {
      const int before = emissions;
      timer.start();
      auto written = flip(day.repo(), target, toDone);
      pumpUntil([&] { return written.isFinished() && emissions > before; });
      querySeconds += timer.nsecsElapsed() / 1e9;
      toDone = !toDone;
    }
  }
  if (baselineSeconds > 0 && flips > 0) {
    state.counters["live_query_ms"] = benchmark::Counter(querySeconds * 1000 / flips);
    state.counters["page_ms"] = benchmark::Counter(pageSeconds * 1000 / flips);
    state.counters["closed_ms"] = benchmark::Counter(baselineSeconds * 1000 / flips);
    state.counters["ratio"] = benchmark::Counter(pageSeconds / baselineSeconds);
  }
}
BENCHMARK(BM_StatusChangeRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
