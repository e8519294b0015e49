// The daily page at 40,000 and 400,000 tasks, measured to the painted frame:
//
// - a day change (the next day, then back) until the first task row of the
//   new day has painted, against a repaint-only baseline: the same page
//   repainting in full with nothing changed. The ratio is what the live
//   query, the reuse of the rows and their new texts cost over a frame.
// - the same day change on a file holding only the two shown days, so the
//   ratio between the two is what the other tasks in the file cost (the
//   tasks(date) index makes it the day's size, not the file's).
// - a status change of the top task until its status glyph has painted the
//   new status, against the same glyph repainting with nothing changed; the
//   time until the write's future settled (the commit, before the live
//   query re-runs) is reported apart.
//
// Both shown days hold kDayTasks tasks; the other tasks lie on 2,000 earlier
// days, as years of use leave them.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

#include "common/page_context.h"
#include "bench_support.h"
#include "page_host.h"
#include "common/widgets/priority_grouped_tasks.h"
#include "common/widgets/status_mark.h"
#include "data/app_database.h"
#include "data/codes.h"
#include "data/repos/task_repo.h"
#include "data/stored_time.h"
#include "features/daily/daily_page.h"
#include "common/providers/daily_providers.h"
#include "features/daily/daily_task_tile.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"

namespace {

using bench::awaitResult;
using bench::PageHost;
using bench::pumpUntil;

constexpr int kDayTasks = 20;
constexpr int kFillerDays = 2000;

const TaskPriority kPriorities[] = {TaskPriority::A, TaskPriority::B, TaskPriority::C};

// A data file whose today and tomorrow hold kDayTasks tasks each, plus
// `filler` tasks on earlier days.
struct Store {
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<kit::ProviderContainer> container;
  QDate today = QDate::currentDate();
  QList<qint64> todayIds;

  explicit Store(int filler) {
    db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider,
                               kit::SharedPreferences::inMemory({{"guideSeen", true}})),
    });
    TaskRepo& repo = container->read(taskRepoProvider);
    for (int d = 0; d < 2; ++d) {
      for (int i = 0; i < kDayTasks; ++i) {
        AddTaskOptions o;
        o.date = today.addDays(d);
        o.priority = kPriorities[i % 3];
        o.sortOrder = i / 3;
        const qint64 id = awaitResult(repo.addTask(QStringLiteral("第%1天的任务 %2").arg(d).arg(i), o));
        if (d == 0) todayIds << id;
      }
    }
    if (filler > 0) fill(filler);
  }
  ~Store() {
    container.reset();
    awaitResult(db->close());
  }

  // The filler goes in through one prepared statement in one transaction:
  // setting the file up is not what is measured.
  void fill(int count) {
    QList<qint64> days;
    for (int d = 1; d <= kFillerDays; ++d) days << stored_time::ofDay(today.addDays(-d));
    const QByteArray open = codes::text(TaskStatus::Open).toUtf8();
    const QByteArray done = codes::text(TaskStatus::Done).toUtf8();
    awaitResult(db->run([=](kit::SqlConnection& c) {
      c.transaction([&](kit::SqlConnection& t) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(t.handle(),
                           "INSERT INTO tasks (uuid, date, priority, sort_order, status, title) VALUES (?, ?, ?, ?, ?, ?)",
                           -1, &stmt, nullptr);
        for (int i = 0; i < count; ++i) {
          const QByteArray uuid = QByteArray("filler-") + QByteArray::number(i);
          const QByteArray priority = codes::text(kPriorities[i % 3]).toUtf8();
          const QByteArray title = QStringLiteral("往日任务 %1").arg(i).toUtf8();
          sqlite3_bind_text(stmt, 1, uuid.constData(), int(uuid.size()), SQLITE_TRANSIENT);
          sqlite3_bind_int64(stmt, 2, days[i % kFillerDays]);
          sqlite3_bind_text(stmt, 3, priority.constData(), int(priority.size()), SQLITE_TRANSIENT);
          sqlite3_bind_int64(stmt, 4, i / kFillerDays);
          const QByteArray& status = i % 4 == 0 ? open : done;
          sqlite3_bind_text(stmt, 5, status.constData(), int(status.size()), SQLITE_TRANSIENT);
          sqlite3_bind_text(stmt, 6, title.constData(), int(title.size()), SQLITE_TRANSIENT);
          sqlite3_step(stmt);
          sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
      });
      return 0;
    }));
  }
  TaskRepo& repo() { return container->read(taskRepoProvider); }
};

// The daily page on its own window, as the shell shows it.
struct Screen {
  PageHost host;
  QWidget& window = host.window;
  DailyPage* page = nullptr;
  PriorityGroupedTasks* list = nullptr;

  explicit Screen(Store& store) : host(*store.container, QSize(460, 900), QStringLiteral("/daily")) {
    page = host.place(new DailyPage(host.context()));
    window.show();
    list = page->findChild<PriorityGroupedTasks*>();
  }

  // The row at the top of the list once it shows `day`'s tasks.
  TaskRowWidget* topRowOf(QDate day) const {
    const QList<Task>& tasks = list->tasks();
    if (tasks.size() != kDayTasks || tasks.first().date != day) return nullptr;
    return list->rowForTask(tasks.first().id);
  }

  bool settled(QDate day) {
    bench::PaintLog log;
    const quint64 mark = log.now();
    return pumpUntil([&] {
      TaskRowWidget* row = topRowOf(day);
      return row && log.paintedSince(row, mark);
    });
  }
};

struct DayChangeTimes {
  double changeSeconds = 0;   // per change, to the painted top row
  double repaintSeconds = 0;  // per full repaint of the same page
  bool ok = true;
};

// `rounds` day changes there and back, then as many full repaints.
DayChangeTimes timeDayChanges(Store& store, int rounds) {
  DayChangeTimes out;
  Screen screen(store);
  if (!screen.settled(store.today)) return {0, 0, false};
  bench::PaintLog log;
  QElapsedTimer timer;
  for (int i = 0; i < rounds; ++i) {
    const int step = i % 2 == 0 ? 1 : -1;
    const QDate want = screen.page->shownDate().addDays(step);
    const quint64 mark = log.now();
    timer.start();
    screen.page->moveDays(step);
    const bool seen = pumpUntil([&] {
      TaskRowWidget* row = screen.topRowOf(want);
      return row && log.paintedSince(row, mark);
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!seen) return {0, 0, false};
    out.changeSeconds += seconds;
  }
  const QDate shown = screen.page->shownDate();
  for (int i = 0; i < rounds; ++i) {
    const quint64 mark = log.now();
    timer.start();
    screen.page->update();
    for (QWidget* w : screen.page->findChildren<QWidget*>()) w->update();
    const bool seen = pumpUntil([&] {
      TaskRowWidget* row = screen.topRowOf(shown);
      return row && log.paintedSince(row, mark);
    });
    if (!seen) return {0, 0, false};
    out.repaintSeconds += timer.nsecsElapsed() / 1e9;
  }
  out.changeSeconds /= rounds;
  out.repaintSeconds /= rounds;
  return out;
}

constexpr int kRounds = 40;

// Arg: the tasks in the file besides the two shown days.
void BM_DayChange(benchmark::State& state) {
  const int filler = static_cast<int>(state.range(0));
  Store empty(0);
  Store full(filler);
  double change = 0, repaint = 0, emptyChange = 0;
  for (auto _ : state) {
    const DayChangeTimes onEmpty = timeDayChanges(empty, kRounds);
    const DayChangeTimes onFull = timeDayChanges(full, kRounds);
    if (!onEmpty.ok || !onFull.ok) {
      state.SkipWithError("the page never showed the other day");
      return;
    }
    state.SetIterationTime(onFull.changeSeconds);
    change += onFull.changeSeconds;
    repaint += onFull.repaintSeconds;
    emptyChange += onEmpty.changeSeconds;
  }
  const double n = double(state.iterations());
  state.counters["change_ms"] = change * 1000 / n;
  state.counters["repaint_ms"] = repaint * 1000 / n;
  state.counters["empty_file_change_ms"] = emptyChange * 1000 / n;
  state.counters["ratio_vs_repaint"] = change / repaint;
  state.counters["ratio_vs_empty_file"] = change / emptyChange;
}
BENCHMARK(BM_DayChange)->Arg(40000)->Arg(400000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Marks the task done or open again.
QFuture<int> flip(TaskRepo& repo, qint64 id, bool toDone) { return toDone ? repo.completeTask(id) : repo.reopenTask(id); }

void BM_StatusChange(benchmark::State& state) {
  Store store(static_cast<int>(state.range(0)));
  Screen screen(store);
  if (!screen.settled(store.today)) {
    state.SkipWithError("the page never showed the day");
    return;
  }
  const qint64 target = store.todayIds[0];  // A1, at the top of the list, so on screen
  auto* tile = static_cast<DailyTaskTile*>(screen.list->rowForTask(target));
  bench::PaintCounter counter;
  tile->statusMark()->installEventFilter(&counter);

  double changeSeconds = 0;
  double commitSeconds = 0;
  bool toDone = true;
  QElapsedTimer timer;
  for (auto _ : state) {
    const TaskStatus want = toDone ? TaskStatus::Done : TaskStatus::Open;
    const int paintsBefore = counter.paints;
    qint64 committedNs = -1;
    timer.start();
    auto written = flip(store.repo(), target, toDone);
    const bool seen = pumpUntil([&] {
      if (committedNs < 0 && written.isFinished()) committedNs = timer.nsecsElapsed();
      return tile->task().status == want && counter.paints > paintsBefore;
    });
    const qint64 ns = timer.nsecsElapsed();
    if (!seen || !written.isFinished()) {
      state.SkipWithError("the row did not repaint");
      return;
    }
    toDone = !toDone;
    state.SetIterationTime(ns / 1e9);
    changeSeconds += ns / 1e9;
    commitSeconds += (committedNs < 0 ? ns : committedNs) / 1e9;
  }
  const int flips = static_cast<int>(state.iterations());

  // The baseline: the same glyph repainting with nothing changed.
  double repaintSeconds = 0;
  for (int i = 0; i < flips; ++i) {
    const int paintsBefore = counter.paints;
    timer.start();
    tile->update();
    tile->statusMark()->update();
    pumpUntil([&] { return counter.paints > paintsBefore; });
    repaintSeconds += timer.nsecsElapsed() / 1e9;
  }
  state.counters["change_ms"] = changeSeconds * 1000 / flips;
  state.counters["commit_ms"] = commitSeconds * 1000 / flips;
  state.counters["after_commit_ms"] = (changeSeconds - commitSeconds) * 1000 / flips;
  state.counters["repaint_ms"] = repaintSeconds * 1000 / flips;
  state.counters["ratio_vs_repaint"] = changeSeconds / repaintSeconds;
}
BENCHMARK(BM_StatusChange)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
