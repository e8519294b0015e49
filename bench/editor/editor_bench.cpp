// Typing into a note of 10,000 characters, one key at a time, each key
// followed by the repaint it asks for: the ruled editor (line heights, the
// rules, the hint check and the text comparison that keeps formatting out
// of onChanged) against a plain QPlainTextEdit with the same text, font and
// size. The ratio is what the paper costs per keystroke.
//
// The editor itself runs no query: it has no store, and onChanged is the
// caller's (the note editors debounce their saves by 800 ms). Here onChanged
// only counts, and the count shows one call per key.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "bench_support.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/ruled_paper_editor.h"

namespace {

constexpr int kTextLength = 10000;
constexpr int kKeys = 400;

void BM_TypingIntoTheRuledEditor(benchmark::State& state) {
  theme::applyInkTheme(*qApp);
  const QString text = bench::noteText(kTextLength);
  double ruledSeconds = 0;
  double plainSeconds = 0;
  int changes = 0;
  int rounds = 0;
  for (auto _ : state) {
    RuledPaperEditor ruled(QStringLiteral("写下这周要做的事…"));
    ruled.resize(460, 760);
    ruled.setText(text);
    ruled.setOnChanged([&](const QString&) { ++changes; });
    ruled.show();
    const double perKey = bench::typeInto(ruled, kTextLength / 2, kKeys);
    state.SetIterationTime(perKey * kKeys);
    ruledSeconds += perKey;

    QPlainTextEdit plain;
    plain.setFont(ink_text::font(16));
    plain.resize(460, 760);
    plain.setPlainText(text);
    plain.show();
    plainSeconds += bench::typeInto(plain, kTextLength / 2, kKeys);
    ++rounds;
  }
  if (rounds > 0 && plainSeconds > 0) {
    state.counters["ruled_us_per_key"] = benchmark::Counter(ruledSeconds * 1e6 / rounds);
    state.counters["plain_us_per_key"] = benchmark::Counter(plainSeconds * 1e6 / rounds);
    state.counters["ratio"] = benchmark::Counter(ruledSeconds / plainSeconds);
    state.counters["changes_per_key"] = benchmark::Counter(double(changes) / (rounds * kKeys));
  }
}
BENCHMARK(BM_TypingIntoTheRuledEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
