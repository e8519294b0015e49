// Paging the month calendar between two months that hold 300 tasks and 100
// appointments each (over a store with a year of other days). With the page
// open the time runs from the chevron until the grid has painted the new
// month's markers; the baseline runs the same two range queries for the
// same window as raw sqlite3 statements on the same file, reading every
// column, and repaints a bare grid of that month without markers. The two
// take turns, one page turn then one baseline turn, so both meet the same
// machine. The ratio is the cost of the page's providers, counting and
// marker painting.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sqlite3.h>

#include "bench/support/raw_sqlite.h"
#include "bench_support.h"
#include "page_host.h"
#include "common/page_context.h"
#include "data/app_database.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/task_repo.h"
#include "data/stored_time.h"
#include "features/calendar/calendar_page.h"
#include "features/calendar/calendar_providers.h"
#include "features/calendar/month_markers.h"
#include "kit/core/clock.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/month_grid.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"

namespace {

using bench::awaitResult;
using bench::PageHost;
using bench::pumpUntil;

constexpr int kTasksPerMonth = 300;
constexpr int kAppointmentsPerMonth = 100;
const QDate kFirstMonth(2024, 6, 1);
const QDate kSecondMonth(2024, 7, 1);

// Notes when the grid paints while `done` holds: a paint drawn from the
// markers wanted.
class PaintWatch : public QObject {
 public:
  std::function<bool()> done;
  bool paintedDone = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && done && done()) paintedDone = true;
    return QObject::eventFilter(o, e);
  }
};

struct Store {
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<kit::ProviderContainer> container;

  Store() {
    db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, kit::SharedPreferences::inMemory({})),
    });
    static const TaskPriority priorities[] = {TaskPriority::A, TaskPriority::B, TaskPriority::C};
    auto fill = [this](QDate month, int tasks, int appointments) {
      for (int i = 0; i < tasks; ++i) {
        AddTaskOptions o;
        o.date = month.addDays(i % month.daysInMonth());
        o.priority = priorities[i % 3];
        o.sortOrder = i;
        awaitResult(this->tasks().addTask(QStringLiteral("任务 %1").arg(i), o));
      }
      for (int i = 0; i < appointments; ++i) {
        awaitResult(this->appointments().addAppointment(month.addDays(i % month.daysInMonth()), 480 + i % 10 * 30,
                                                         510 + i % 10 * 30, QStringLiteral("约会 %1").arg(i)));
      }
    };
    fill(kFirstMonth, kTasksPerMonth, kAppointmentsPerMonth);
    fill(kSecondMonth, kTasksPerMonth, kAppointmentsPerMonth);
    // The rest of the history: every month of the year before, lighter.
    for (int m = 0; m < 12; ++m) fill(QDate(2023, m + 1, 1), 60, 20);
  }
  ~Store() {
    container.reset();
    auto closed = db->close();
    pumpUntil([&] { return closed.isFinished(); });
  }
  QString path() const { return dir.filePath(QStringLiteral("orvanta.sqlite")); }
  TaskRepo& tasks() { return container->read(taskRepoProvider); }
  AppointmentRepo& appointments() { return container->read(appointmentRepoProvider); }

  // The markers a month's grid must end up showing.
  month_markers::Counts expected(QDate month) {
    const auto w = calendar_providers::monthWindow(month);
    QList<Task> t;
    QList<Appointment> a;
    auto ts = tasks().watchTasksBetween(w.from, w.to).listen([&](const QList<Task>& v) { t = v; });
    auto as = appointments().watchAppointmentsBetween(w.from, w.to).listen([&](const QList<Appointment>& v) { a = v; });
    pumpUntil([&] { return !t.isEmpty() && !a.isEmpty(); });
    return month_markers::countByDay(t, a);
  }
};

// The store's two range statements, prepared once on a connection of their
// own, every column of every row read out.
struct RawMonth {
  sqlite3* db = nullptr;
  sqlite3_stmt* tasks = nullptr;
  sqlite3_stmt* appointments = nullptr;

  explicit RawMonth(const QString& path) {
    bench::check(sqlite3_open(path.toUtf8().constData(), &db), db);
    bench::check(sqlite3_prepare_v2(db,
                                    "SELECT * FROM tasks WHERE date IS NOT NULL AND date BETWEEN ? AND ? AND sync_deleted = 0 "
                                    "ORDER BY date ASC, priority ASC, sort_order ASC",
                                    -1, &tasks, nullptr),
                 db);
    bench::check(sqlite3_prepare_v2(db,
                                    "SELECT * FROM appointments WHERE date BETWEEN ? AND ? AND sync_deleted = 0 "
                                    "ORDER BY date ASC, start_minute ASC",
                                    -1, &appointments, nullptr),
                 db);
  }
  ~RawMonth() {
    sqlite3_finalize(tasks);
    sqlite3_finalize(appointments);
    sqlite3_close(db);
  }
  int run(sqlite3_stmt* q, qint64 from, qint64 to) {
    sqlite3_bind_int64(q, 1, from);
    sqlite3_bind_int64(q, 2, to);
    int rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      bench::readColumns(q);
      ++rows;
    }
    bench::check(sqlite3_reset(q), db);
    return rows;
  }
  // Rows of both statements for the month's window.
  int month(QDate firstOfMonth) {
    const auto w = calendar_providers::monthWindow(firstOfMonth);
    const qint64 from = stored_time::ofDay(w.from), to = stored_time::ofDay(w.to);
    return run(tasks, from, to) + run(appointments, from, to);
  }
};

void BM_PageMonth(benchmark::State& state) {
  kit::ScopedFakeClock clock(QDateTime(kFirstMonth.addDays(9), QTime(10, 0)).toMSecsSinceEpoch());
  Store store;
  const month_markers::Counts wantFirst = store.expected(kFirstMonth);
  const month_markers::Counts wantSecond = store.expected(kSecondMonth);

  PageHost host(*store.container, QSize(460, 900), QStringLiteral("/calendar"));
  QWidget& window = host.window;
  auto* page = host.place(new CalendarPage(host.context()));
  window.show();
  if (!pumpUntil([&] { return page->counts() == wantFirst; })) {
    state.SkipWithError("the page never showed the first month");
    return;
  }
  PaintWatch watch;
  page->grid()->installEventFilter(&watch);

  // The baseline's bare grid, on a window of the page's size of its own.
  RawMonth raw(store.path());
  QWidget bareWindow;
  bareWindow.resize(window.size());
  kit::MonthGrid bare(&bareWindow);
  bare.resize(window.width(), bare.sizeHint().height());
  bareWindow.show();
  QCoreApplication::processEvents();

  double pageSeconds = 0, baselineSeconds = 0;
  int pages = 0;
  bool forward = true;
  QElapsedTimer timer;
  for (auto _ : state) {
    const month_markers::Counts& want = forward ? wantSecond : wantFirst;
    const QDate wantMonth = forward ? kSecondMonth : kFirstMonth;
    watch.done = [&] { return page->grid()->month() == wantMonth && page->counts() == want; };
    watch.paintedDone = false;
    timer.start();
    forward ? page->grid()->showNextMonth() : page->grid()->showPreviousMonth();
    // Painted with the new month's markers: a paint of the new month while
    // its counts were complete.
    const bool seen = pumpUntil([&] { return watch.paintedDone; });
    const qint64 ns = timer.nsecsElapsed();
    if (!seen) {
      state.SkipWithError("the grid did not repaint the new month");
      break;
    }
    state.SetIterationTime(ns / 1e9);
    pageSeconds += ns / 1e9;

    // The same turn, bare: the two statements, then the grid's repaint.
    timer.start();
    const int rows = raw.month(wantMonth);
    bare.setMonth(wantMonth);
    bare.repaint();
    baselineSeconds += timer.nsecsElapsed() / 1e9;
    if (rows == 0) {
      state.SkipWithError("the raw statements found nothing");
      break;
    }
    ++pages;
    forward = !forward;
  }
  if (baselineSeconds > 0 && pages > 0) {
    state.counters["page_ms"] = benchmark::Counter(pageSeconds * 1000 / pages);
    state.counters["baseline_ms"] = benchmark::Counter(baselineSeconds * 1000 / pages);
    state.counters["ratio"] = benchmark::Counter(pageSeconds / baselineSeconds);
  }
}
BENCHMARK(BM_PageMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
