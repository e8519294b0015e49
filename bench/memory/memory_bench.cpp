// Resident memory of the daily page's task rows, in a process of its own so
// nothing measured before is counted:
//
// - per row: the page settled on a day of 20 tasks, then on the same day
//   once 200 more were added (220 rows), each time after a day change away
//   and back and with freed memory handed back to the system; the difference
//   over 200. The aim is 30 kB a row.
// - growth: 1,000 cycles of adding a task, deleting it and changing the day
//   away and back, on the day of 220 rows; resident memory after them
//   against before, settled the same way, and over the second half alone.
//   Nothing should grow but the store's bounded page cache.
//
// The page sits on a window of the program's size under the program's theme
// (its style sheet is what every row's widgets are polished against).
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "common/page_context.h"
#include "common/theme/theme.h"
#include "common/widgets/priority_grouped_tasks.h"
#include "data/app_database.h"
#include "data/repos/task_repo.h"
#include "features/daily/daily_page.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/state/provider.h"
#include "page_host.h"
#include "services/sync/sync_providers.h"

namespace {

using bench::awaitResult;
using bench::pumpUntil;

constexpr int kFirstTasks = 20;
constexpr int kAddedTasks = 200;
// TAVRIN_MEMORY_CYCLES shortens a run while looking for where memory goes.
const int kCycles = qEnvironmentVariableIntValue("TAVRIN_MEMORY_CYCLES") > 0 ? qEnvironmentVariableIntValue("TAVRIN_MEMORY_CYCLES") : 1000;
const TaskPriority kPriorities[] = {TaskPriority::A, TaskPriority::B, TaskPriority::C};

// Resident bytes of this process once freed memory went back to the system.
double residentBytes() {
  malloc_trim(0);
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// Bytes the program holds on the heap now, however the allocator's pages
// lie: the figure a leak would grow, where the resident size also counts
// pages that freed memory left partly used.
double heapInUse() {
  malloc_trim(0);
  return double(mallinfo2().uordblks);
}

struct Planner {
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<kit::ProviderContainer> container;
  QDate today = QDate::currentDate();
  int added = 0;

  Planner() {
    db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider,
                               kit::SharedPreferences::inMemory({{"guideSeen", true}})),
    });
    for (int i = 0; i < kFirstTasks; ++i) add();
    // The day the page changes to and back from holds a few tasks too.
    for (int i = 0; i < 5; ++i) {
      AddTaskOptions o;
      o.date = today.addDays(1);
      awaitResult(repo().addTask(QStringLiteral("明天的任务 %1").arg(i), o));
    }
  }
  ~Planner() {
    container.reset();
    awaitResult(db->close());
  }
  TaskRepo& repo() { return container->read(taskRepoProvider); }
  // A title of the length people type, Chinese and Latin mixed.
  qint64 add() {
    AddTaskOptions o;
    o.date = today;
    o.priority = kPriorities[added % 3];
    o.sortOrder = added;
    const int n = added++;
    return awaitResult(repo().addTask(n % 4 == 0 ? QStringLiteral("buy milk %1").arg(n)
                                                 : QStringLiteral("整理第%1周的会议记录并发给团队").arg(n),
                                      o));
  }
};

struct Screen {
  bench::PageHost host;
  DailyPage* page = nullptr;
  PriorityGroupedTasks* list = nullptr;

  explicit Screen(Planner& planner) : host(*planner.container, QSize(1100, 760), QStringLiteral("/daily")) {
    page = host.place(new DailyPage(host.context()));
    host.window.show();
    list = page->findChild<PriorityGroupedTasks*>();
  }
  // Until the list shows `count` tasks of `day` and has painted since.
  bool shows(QDate day, int count) {
    bench::PaintLog log;
    const quint64 mark = log.now();
    return pumpUntil(
        [&] {
          const QList<Task>& tasks = list->tasks();
          if (page->shownDate() != day || tasks.size() != count || tasks.first().date != day) return false;
          TaskRowWidget* top = list->rowForTask(tasks.first().id);
          return top && log.paintedSince(top, mark);
        },
        30000);
  }
  // Away to the next day and back, each until painted.
  bool awayAndBack(QDate day, int count, int otherCount) {
    page->moveDays(1);
    if (!shows(day.addDays(1), otherCount)) return false;
    page->moveDays(-1);
    return shows(day, count);
  }
};

void BM_ResidentMemoryOfTaskRows(benchmark::State& state) {
  theme::applyInkTheme(*qApp);
  for (auto _ : state) {
    Planner planner;
    Screen screen(planner);
    const QDate today = planner.today;
    if (!screen.shows(today, kFirstTasks) || !screen.awayAndBack(today, kFirstTasks, 5)) {
      state.SkipWithError("the page never showed the day");
      return;
    }
    const double before = residentBytes();
    for (int i = 0; i < kAddedTasks; ++i) planner.add();
    const int rows = kFirstTasks + kAddedTasks;
    if (!screen.shows(today, rows) || !screen.awayAndBack(today, rows, 5)) {
      state.SkipWithError("the page never showed the added tasks");
      return;
    }
    const double after = residentBytes();
    const int built = screen.list->rowsBuilt();

    double halfway = after;
    double storeHalfway = 0;
    double heapHalfway = 0;
    const double storeBefore = double(sqlite3_memory_used());
    const double heapBefore = heapInUse();
    for (int i = 0; i < kCycles; ++i) {
      if (i == kCycles / 2) {
        halfway = residentBytes();
        storeHalfway = double(sqlite3_memory_used());
        heapHalfway = heapInUse();
      }
      const qint64 id = planner.add();
      if (!screen.shows(today, rows + 1)) {
        state.SkipWithError("the added task did not show");
        return;
      }
      awaitResult(planner.repo().softDeleteTask(id));
      if (!screen.shows(today, rows) || !screen.awayAndBack(today, rows, 5)) {
        state.SkipWithError("the deleted task did not leave");
        return;
      }
    }
    const double cycled = residentBytes();
    const double storeAfter = double(sqlite3_memory_used());
    const double heapAfter = heapInUse();
    state.counters["kb_per_row"] = (after - before) / kAddedTasks / 1024;
    state.counters["aim_kb_per_row"] = 30;
    state.counters["rows_built"] = built;
    state.counters["growth_kb_over_cycles"] = (cycled - after) / 1024;
    state.counters["growth_bytes_per_cycle"] = (cycled - after) / kCycles;
    // The second half alone: by then the store's page cache (2 MB at most,
    // filling as the file grows with the deleted tasks it keeps for sync)
    // and the allocator's pools have grown to their size.
    state.counters["growth_kb_second_half"] = (cycled - halfway) / 1024;
    // What SQLite itself holds more of (its page caches, bounded), and the
    // growth that is left once it is taken out: what the page and its rows
    // would leak.
    state.counters["store_kb_over_cycles"] = (storeAfter - storeBefore) / 1024;
    state.counters["growth_kb_outside_store"] = (cycled - after - (storeAfter - storeBefore)) / 1024;
    state.counters["growth_kb_outside_store_second_half"] = (cycled - halfway - (storeAfter - storeHalfway)) / 1024;
    // The heap in use over the same cycles: what is held, not what the
    // allocator keeps resident.
    state.counters["heap_kb_over_cycles"] = (heapAfter - heapBefore) / 1024;
    state.counters["heap_kb_second_half"] = (heapAfter - heapHalfway) / 1024;
    state.counters["resident_mb_20_rows"] = before / (1024 * 1024);
    state.counters["resident_mb_220_rows"] = after / (1024 * 1024);
  }
}
BENCHMARK(BM_ResidentMemoryOfTaskRows)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
