// Start-up as the user meets it: a cold process of the real program, from
// exec to its first painted frame of the app, against a cold process of a
// minimal Qt window of the same size doing the same (bench/startup/
// minimal_window.cpp). Both end as soon as their first frame is out; the
// time is the whole life of the process, measured from here.
//
//   QT_QPA_PLATFORM=offscreen build/release/bin/startup_bench
//
// The program runs on a data folder of its own under the build tree, made by
// one unmeasured start beforehand, so every measured start opens an existing
// database as a user's does. The two kinds of start take turns, so both meet
// the same machine.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <vector>

namespace {

QProcessEnvironment environment() {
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
    e.insert("TAVRIN_EXIT_AFTER_FIRST_FRAME", "1");
    return e;
  }();
  return env;
}

// Milliseconds from starting the process to its end; negative if it failed.
double coldStartMs(const QString& program, std::string* error) {
  QProcess process;
  process.setProcessEnvironment(environment());
  process.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    *error = "no first frame within 60 s";
    return -1;
  }
  const double ms = timer.nsecsElapsed() / 1e6;
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    *error = "exit " + std::to_string(process.exitCode()) + ": " + process.readAll().toStdString();
    return -1;
  }
  return ms;
}

const QString kProgram = QStringLiteral(TAVRIN_PROGRAM);
const QString kBaseline = QStringLiteral(TAVRIN_BASELINE_WINDOW);

void measureOne(benchmark::State& state, const QString& program) {
  std::string error;
  if (coldStartMs(program, &error) < 0) {  // the unmeasured first start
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

// Pairs in turn; the medians and their ratio.
void BM_ColdStartProgramVsMinimalWindow(benchmark::State& state) {
  constexpr int kPairs = 21;
  std::string error;
  for (auto _ : state) {
    if (coldStartMs(kProgram, &error) < 0 || coldStartMs(kBaseline, &error) < 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::vector<double> program, baseline;
    for (int i = 0; i < kPairs && error.empty(); ++i) {
      program.push_back(coldStartMs(kProgram, &error));
      baseline.push_back(coldStartMs(kBaseline, &error));
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::sort(program.begin(), program.end());
    std::sort(baseline.begin(), baseline.end());
    const double programMs = program[kPairs / 2];
    const double baselineMs = baseline[kPairs / 2];
    state.SetIterationTime(programMs / 1000.0);
    state.counters["program_ms"] = programMs;
    state.counters["window_ms"] = baselineMs;
    state.counters["ratio"] = programMs / baselineMs;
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
