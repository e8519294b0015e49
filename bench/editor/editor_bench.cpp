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

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/ruled_paper_editor.h"

namespace {

constexpr int kTextLength = 10000;
constexpr int kKeys = 400;

// Paragraphs of three sentences, as a long week note has.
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
template <class Field>
double typeInto(Field& field, int keys) {
  QTextCursor cursor = field.textCursor();
  cursor.setPosition(kTextLength / 2);
  field.setTextCursor(cursor);
  field.ensureCursorVisible();
  QApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < keys; ++i) {
    typeKey(&field, QChar(u'字'));
    QApplication::processEvents();  // the repaint of the line
  }
  return timer.nsecsElapsed() / 1e9 / keys;
}

void BM_TypingIntoTheRuledEditor(benchmark::State& state) {
  theme::applyInkTheme(*qApp);
  const QString text = noteText();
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
    const double perKey = typeInto(ruled, kKeys);
    state.SetIterationTime(perKey * kKeys);
    ruledSeconds += perKey;

    QPlainTextEdit plain;
    plain.setFont(ink_text::font(16));
    plain.resize(460, 760);
    plain.setPlainText(text);
    plain.show();
    plainSeconds += typeInto(plain, kKeys);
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

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
