// Start-up as the user meets it: a cold process of the real program, from
// exec until the daily page has painted the day's tasks, against a cold
// process of a minimal Qt Widgets window of the same size with one Chinese
// label (bench/startup/minimal_window.cpp), to its first frame, so both load
// a CJK font. Both end as soon as that frame is out; the time is the whole
// life of the process, measured from here, and the peak resident memory is
// what the kernel reports for the process when it has ended.
//
//   QT_QPA_PLATFORM=offscreen dbus-run-session -- build/release/bin/startup_bench
//
// On a session bus, as a desktop has one: without one the program waits
// about five seconds longer before its first frame.
//
// The program runs on a data folder of its own under the build tree, made by
// one unmeasured start beforehand and given today's tasks, so every measured
// start opens an existing database with a day to show, as a user's does. The
// two kinds of start take turns, so both meet the same machine.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <fcntl.h>
#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The data folder's environment, ending at the first painted task row, or
// (`anyFrame`) at the first frame of the app, for the start that makes the
// folder and has no day to show yet.
QProcessEnvironment environment(bool anyFrame = false) {
  static const QProcessEnvironment env = [] {
    const QString root = QStringLiteral(TAVRIN_BENCH_SCRATCH_DIR);
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto e = QProcessEnvironment::systemEnvironment();
    if (!e.contains("QT_QPA_PLATFORM")) e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("HOME", root);
    e.insert("XDG_DATA_HOME", root + "/data");
    e.insert("XDG_CONFIG_HOME", root + "/config");
    e.insert("XDG_RUNTIME_DIR", root + "/run");
    e.insert("TAVRIN_SERVICE_URL", "http://127.0.0.1:9");
    // Ends once the first row of the day's tasks has painted.
    e.insert("TAVRIN_EXIT_AFTER_PAINT_OF", "dailyTaskTile");
    return e;
  }();
  if (!anyFrame) return env;
  QProcessEnvironment first = env;
  first.remove("TAVRIN_EXIT_AFTER_PAINT_OF");
  first.insert("TAVRIN_EXIT_AFTER_FIRST_FRAME", "1");
  return first;
}

struct Run {
  double ms = -1;       // from starting the process to its end; negative if it failed
  double peakKb = 0;    // the process's peak resident memory
};

// One cold process, waited for with its own resource usage.
Run coldStart(const QString& program, std::string* error, bool anyFrame = false) {
  std::vector<std::string> envStrings;
  for (const QString& entry : environment(anyFrame).toStringList()) envStrings.push_back(entry.toStdString());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.toStdString();
  char* argv[] = {path.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) {
    *error = "cannot start " + path;
    return {};
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    *error = "lost " + path;
    return {};
  }
  Run run;
  run.ms = timer.nsecsElapsed() / 1e6;
  run.peakKb = double(usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = path + " ended with status " + std::to_string(status);
    return {};
  }
  return run;
}

double coldStartMs(const QString& program, std::string* error) { return coldStart(program, error).ms; }

// Today's tasks in the program's database, as a day being worked on holds
// them: twenty over the three groups, a few of them done.
bool giveTodayTasks(std::string* error) {
  const QString file = QStringLiteral(TAVRIN_BENCH_SCRATCH_DIR) + "/data/Tavrin/Tavrin/orvanta.sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *error = "no database after the first start: " + file.toStdString();
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 5000);
  const qint64 today = QDate::currentDate().startOfDay().toSecsSinceEpoch();
  const std::string sql =
      "DELETE FROM tasks; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19) "
      "INSERT INTO tasks (uuid, updated_at, date, priority, sort_order, status, title) "
      "SELECT 'start-' || i, 1, " + std::to_string(today) +
      ", char(65 + i % 3), i / 3, CASE WHEN i % 5 = 0 THEN 'done' ELSE 'open' END, '今天的任务 ' || i FROM n";
  char* message = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok) *error = std::string("cannot write today's tasks: ") + (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
  return ok;
}

const QString kProgram = QStringLiteral(TAVRIN_PROGRAM);
const QString kBaseline = QStringLiteral(TAVRIN_BASELINE_WINDOW);

// The unmeasured first start, which makes the data folder, then the day.
bool prepare(std::string* error) {
  static bool ready = false;
  if (ready) return true;
  ready = coldStart(kProgram, error, true).ms >= 0 && giveTodayTasks(error);
  return ready;
}

void measureOne(benchmark::State& state, const QString& program) {
  std::string error;
  if (!prepare(&error) || coldStartMs(program, &error) < 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const double ms = coldStartMs(program, &error);
    if (ms < 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}

void BM_ColdStartMinimalWindow(benchmark::State& state) { measureOne(state, kBaseline); }
BENCHMARK(BM_ColdStartMinimalWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ColdStartProgram(benchmark::State& state) { measureOne(state, kProgram); }
BENCHMARK(BM_ColdStartProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Pairs in turn; the medians of time and peak resident memory, and their ratios.
void BM_ColdStartProgramVsMinimalWindow(benchmark::State& state) {
  constexpr int kPairs = 21;
  std::string error;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (auto _ : state) {
    if (!prepare(&error) || coldStartMs(kProgram, &error) < 0 || coldStartMs(kBaseline, &error) < 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::vector<double> programMs, baselineMs, programKb, baselineKb;
    for (int i = 0; i < kPairs && error.empty(); ++i) {
      const Run ours = coldStart(kProgram, &error);
      const Run bare = coldStart(kBaseline, &error);
      programMs.push_back(ours.ms);
      programKb.push_back(ours.peakKb);
      baselineMs.push_back(bare.ms);
      baselineKb.push_back(bare.peakKb);
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    const double ms = median(programMs), windowMs = median(baselineMs);
    const double kb = median(programKb), windowKb = median(baselineKb);
    state.SetIterationTime(ms / 1000.0);
    state.counters["program_ms"] = ms;
    state.counters["window_ms"] = windowMs;
    state.counters["ratio"] = ms / windowMs;
    state.counters["program_peak_mb"] = kb / 1024;
    state.counters["window_peak_mb"] = windowKb / 1024;
    state.counters["rss_ratio"] = kb / windowKb;
  }
}
BENCHMARK(BM_ColdStartProgramVsMinimalWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
