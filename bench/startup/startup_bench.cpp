// Time from creating a window to its first painted frame, offscreen: the
// full shell (App loaded by the engine, plug-ins registered, start-up run to
// the root view) against a bare Qt window with one label, in the same run.
//
//   QT_QPA_PLATFORM=offscreen build/release/bin/startup_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/channel.h"
#include "engine/engine_view.h"
#include "host/app_delegate.h"
#include "host/plugin_registration.h"

namespace {

// Notes the first paint of any widget inside `top` (not `top` itself, which
// paints its empty background before the content arrives).
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* top) : top_(top) { qApp->installEventFilter(this); }
  ~FirstPaint() override { qApp->removeEventFilter(this); }
  bool painted() const { return painted_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!painted_ && event->type() == QEvent::Paint && watched != top_) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && top_->isAncestorOf(widget)) painted_ = true;
    }
    return false;
  }

 private:
  QWidget* top_;
  bool painted_ = false;
};

bool pumpUntilPainted(const FirstPaint& probe, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!probe.painted()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double bareWindowFirstFrameMs() {
  QElapsedTimer timer;
  timer.start();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Tavrin"), &window));
  window.resize(1100, 760);
  FirstPaint probe(&window);
  window.show();
  if (!pumpUntilPainted(probe)) return -1;
  return timer.nsecsElapsed() / 1e6;
}

// The shell's window stays until the end of main, as the program's does.
std::unique_ptr<QWidget> shellWindow;

// Once per process: App's router and root container live for the program's life.
double shellFirstFrameMs(std::string* error) {
  QElapsedTimer timer;
  timer.start();
  shellWindow = std::make_unique<QWidget>();
  QWidget& window = *shellWindow;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new engine::EngineView(QStringLiteral("App"), &window);
  layout->addWidget(view);
  window.resize(1100, 760);
  RegisterGeneratedPlugins(engine::PluginRegistry::instance());
  FirstPaint probe(view);
  if (view->run() != 0) {
    *error = view->error().toStdString();
    return -1;
  }
  window.show();
  if (!pumpUntilPainted(probe)) {
    *error = "the shell painted nothing within 20 s";
    return -1;
  }
  return timer.nsecsElapsed() / 1e6;
}

void BM_BareWindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = bareWindowFirstFrameMs();
    if (ms < 0) state.SkipWithError("the bare window painted nothing");
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_BareWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ShellFirstFrameVsBareWindow(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> bare;
    for (int i = 0; i < 15; ++i) bare.push_back(bareWindowFirstFrameMs());
    std::sort(bare.begin(), bare.end());
    const double bareMedian = bare[bare.size() / 2];
    std::string error;
    const double shell = shellFirstFrameMs(&error);
    if (shell < 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(shell / 1000.0);
    state.counters["shell_ms"] = shell;
    state.counters["bare_ms"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? shell / bareMedian : 0;
  }
}
BENCHMARK(BM_ShellFirstFrameVsBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  AppDelegate::applyIdentity();
  // The shell's plug-ins write preferences and the schedule: keep the user's own files out of it.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Window and plug-ins go while the application object is still there.
  shellWindow.reset();
  engine::PluginRegistry::instance().reset();
  return 0;
}
