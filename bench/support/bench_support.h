#pragma once
// Helpers every benchmark main repeats: turning the event loop until
// something holds, waiting on a future from the UI thread, counting paints,
// and a main that runs the benchmarks inside a QApplication.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFuture>
#include <QHash>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QObject>
#include <QTextCursor>
#include <QWidget>
#include <functional>

namespace bench {

// Turns the event loop until `done` holds; false when `timeoutMs` passed first.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The future's result once it settled (rethrows its failure).
template <class T>
T awaitResult(QFuture<T> f) {
  pumpUntil([&] { return f.isFinished(); });
  if constexpr (std::is_void_v<T>) {
    f.waitForFinished();
  } else {
    return f.result();
  }
}

// Counts the paints of the widgets it is installed on.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(o, e);
  }
};

// Stamps each widget's latest paint with a rising number, for every widget of
// the application, so a wait can ask "has this row painted since then?" of a
// row that did not exist when the wait began.
class PaintLog : public QObject {
 public:
  PaintLog() { qApp->installEventFilter(this); }
  ~PaintLog() override { qApp->removeEventFilter(this); }
  PaintLog(const PaintLog&) = delete;
  PaintLog& operator=(const PaintLog&) = delete;

  quint64 now() const { return sequence_; }
  bool paintedSince(const QObject* widget, quint64 mark) const { return stamps_.value(widget, 0) > mark; }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) stamps_.insert(o, ++sequence_);
    return QObject::eventFilter(o, e);
  }

 private:
  quint64 sequence_ = 0;
  QHash<const QObject*, quint64> stamps_;
};

// Paragraphs of three sentences, `length` characters, as a long week note has.
inline QString noteText(int length) {
  const QString sentence = QStringLiteral("周一整理计划，和团队对齐目标，写下三件最重要的事。");
  QString text;
  for (int i = 1; text.size() < length; ++i) {
    text += sentence;
    if (i % 3 == 0) text += QLatin1Char('\n');
  }
  text.truncate(length);
  return text;
}

// One key pressed and released on `field`, as the keyboard sends it.
inline void typeKey(QWidget* field, QChar ch) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
  QApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
  QApplication::sendEvent(field, &release);
}

// Types `keys` characters at `position` of a text field, each key followed
// by the repaint it asks for; seconds per key.
template <class Field>
double typeInto(Field& field, int position, int keys) {
  QTextCursor cursor = field.textCursor();
  cursor.setPosition(position);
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

// The body of a benchmark main: an offscreen QApplication unless a platform
// was asked for, then Google Benchmark's runner.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (setUp) setUp();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
