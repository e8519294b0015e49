// Typing into a week note of 10,000 characters in the real editor page, one
// key at a time, each key followed by the repaint it asks for, with the
// page's 800 ms autosave armed by every key: against the bare ruled editor
// with the same text and size. The ratio is what the page adds per key (its
// dirty test and the restarted timer); the statements counted at the
// database connection show that no key runs a query, and that the pause
// after typing saves once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <atomic>

#include "app/page_context.h"
#include "common/theme/theme.h"
#include "common/widgets/ruled_paper_editor.h"
#include "data/app_database.h"
#include "data/repos/week_repo.h"
#include "features/weekly/week_note_editor_page.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "services/sync/sync_providers.h"

namespace {

constexpr int kTextLength = 10000;
constexpr int kKeys = 400;
const QDate kMonday(2024, 5, 6);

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
  if constexpr (!std::is_void_v<T>) return f.result();
}

QString noteText() {
  const QString sentence = QStringLiteral("周一整理计划，和团队对齐目标，写下三件最重要的事。");
  QString text;
  for (int i = 1; text.size() < kTextLength; ++i) {
    text += sentence;
    if (i % 3 == 0) text += QLatin1Char('\n');
  }
  text.truncate(kTextLength);
  return text;
}

void typeKey(QWidget* field, QChar ch) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
  QApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
  QApplication::sendEvent(field, &release);
}

// Types `keys` characters in the middle of the text; seconds per key.
double typeInto(RuledPaperEditor& field, int keys) {
  QTextCursor cursor = field.textCursor();
  cursor.setPosition(kTextLength / 2);
  field.setTextCursor(cursor);
  field.ensureCursorVisible();
  QApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < keys; ++i) {
    typeKey(&field, QChar(u'字'));
    QApplication::processEvents();
  }
  return timer.nsecsElapsed() / 1e9 / keys;
}

std::atomic<int> statements{0};

int countStatement(unsigned, void*, void*, void*) {
  statements.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

struct Store {
  QTemporaryDir dir;
  std::shared_ptr<AppDatabase> db;
  std::unique_ptr<kit::ProviderContainer> container;

  Store() {
    db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("orvanta.sqlite")));
    container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
        kit::overrideWithValue(databaseProvider, db),
        kit::overrideWithValue(sync_providers::sharedPrefsProvider, kit::SharedPreferences::inMemory()),
    });
    awaitResult(container->read(weekRepoProvider).upsertPlan(kMonday, noteText()));
    // Every statement the connection runs from now on, on the worker.
    awaitResult(db->run([](kit::SqlConnection& c) {
      sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, countStatement, nullptr);
      return 0;
    }));
  }
  ~Store() {
    container.reset();
    awaitResult(db->close());
  }
};

void BM_TypingIntoTheWeekNoteEditor(benchmark::State& state) {
  theme::applyInkTheme(*qApp);
  Store store;
  QWidget window;
  window.resize(460, 760);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  kit::SnackBarHost snackBars(&window);
  kit::RouterConfig config;
  config.branches = {kit::Route::page(QStringLiteral("/weekly"), [](const kit::RouteParams&) { return new QWidget; })};
  config.initialLocation = QStringLiteral("/weekly");
  kit::Router router(std::move(config));
  router.start();
  PageContext ctx{*store.container, router, snackBars};
  window.show();

  const QString text = noteText();
  double pageSeconds = 0;
  double bareSeconds = 0;
  int typingStatements = 0;
  int savingStatements = 0;
  int rounds = 0;
  for (auto _ : state) {
    auto* page = new WeekNoteEditorPage(ctx, kMonday, WeekNoteKind::Plan);
    layout->addWidget(page);
    if (!pumpUntil([&] { return page->isLoaded(); })) {
      state.SkipWithError("the note did not load");
      break;
    }
    const int before = statements.load();
    const double perKey = typeInto(*page->editor(), kKeys);
    typingStatements += statements.load() - before;
    state.SetIterationTime(perKey * kKeys);
    pageSeconds += perKey;
    // The pause after typing: one save of the whole text.
    const int beforeSave = statements.load();
    if (!pumpUntil([&] { return !page->isDirty() && !page->savedLabel().isEmpty(); })) {
      state.SkipWithError("the autosave did not land");
      break;
    }
    savingStatements += statements.load() - beforeSave;
    delete page;
    awaitResult(store.container->read(weekRepoProvider).upsertPlan(kMonday, text));

    RuledPaperEditor bare(QStringLiteral("写下这周要做的事…"));
    bare.resize(460, 704);  // the page's body under its 56 px app bar
    bare.setText(text);
    bare.setOnChanged([](const QString&) {});
    bare.show();
    bareSeconds += typeInto(bare, kKeys);
    ++rounds;
  }
  if (rounds > 0 && bareSeconds > 0) {
    state.counters["page_us_per_key"] = benchmark::Counter(pageSeconds * 1e6 / rounds);
    state.counters["bare_us_per_key"] = benchmark::Counter(bareSeconds * 1e6 / rounds);
    state.counters["ratio"] = benchmark::Counter(pageSeconds / bareSeconds);
    state.counters["statements_per_key"] = benchmark::Counter(double(typingStatements) / (rounds * kKeys));
    state.counters["statements_per_save"] = benchmark::Counter(double(savingStatements) / rounds);
  }
}
BENCHMARK(BM_TypingIntoTheWeekNoteEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
