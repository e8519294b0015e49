// Typing into a week note of 10,000 characters in the real editor page, one
// key at a time, each key followed by the repaint it asks for, with the
// page's 800 ms autosave armed by every key: against a bare QPlainTextEdit
// holding the same text in the same font at the same size. The ratio is what
// the page adds per key (the ruled paper, its dirty test and the restarted
// timer); the statements counted at the database connection show that no
// key runs a query, and that the pause after typing saves once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <atomic>

#include "bench_support.h"
#include "page_host.h"
#include "common/page_context.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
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

using bench::awaitResult;
using bench::PageHost;
using bench::pumpUntil;

constexpr int kTextLength = 10000;
constexpr int kKeys = 400;
const QDate kMonday(2024, 5, 6);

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
    awaitResult(container->read(weekRepoProvider).upsertPlan(kMonday, bench::noteText(kTextLength)));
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
  PageHost host(*store.container, QSize(460, 760), QStringLiteral("/weekly"));
  const PageContext ctx = host.context();
  host.window.show();

  const QString text = bench::noteText(kTextLength);
  double pageSeconds = 0;
  double bareSeconds = 0;
  int typingStatements = 0;
  int savingStatements = 0;
  int rounds = 0;
  for (auto _ : state) {
    auto* page = new WeekNoteEditorPage(ctx, kMonday, WeekNoteKind::Plan);
    host.place(page);
    if (!pumpUntil([&] { return page->isLoaded(); })) {
      state.SkipWithError("the note did not load");
      break;
    }
    const int before = statements.load();
    const double perKey = bench::typeInto(*page->editor(), kTextLength / 2, kKeys);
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

    QPlainTextEdit bare;
    bare.setFont(ink_text::font(16));  // the paper's text font
    bare.resize(460, 704);              // the page's body under its 56 px app bar
    bare.setPlainText(text);
    bare.show();
    bareSeconds += bench::typeInto(bare, kTextLength / 2, kKeys);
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

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
