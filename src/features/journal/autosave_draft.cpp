/*
 * Tracks an editor's text against the store: the text last confirmed, whether a row existed, how
 * many writes are still outstanding, and the text and futures of the newest one. changed()
 * schedules a timed save(); save() and flush() both skip text already being written or needing no
 * write, and save() goes through write(), which counts the write, calls persist and, once it
 * settles, records the saved text or fails its own future. flush() calls persist directly and
 * leaves all of that state alone.
 */
#include "features/journal/autosave_draft.h"

#include <QPromise>
#include <memory>

#include "kit/core/clock.h"

AutosaveDraft::AutosaveDraft(std::function<QString()> currentText, Persist persist, bool blankNeedsRow,
                             QObject* parent)
    : QObject(parent), currentText_(std::move(currentText)), persist_(std::move(persist)), blankNeedsRow_(blankNeedsRow) {}

void AutosaveDraft::setLoaded(const QString& text, bool existed) {
  loaded_ = true;
  existed_ = existed;
  savedText_ = text;
}

bool AutosaveDraft::needsWrite(const QString& text) const {
  // What the store holds once the writes on their way have landed.
  const QString& stored = writes_ > 0 && writingText_ ? *writingText_ : savedText_;
  if (!loaded_ || disabled_ || text == stored) return false;
  if (blankNeedsRow_ && !existed_ && writes_ == 0 && text.trimmed().isEmpty()) return false;
  return true;
}

bool AutosaveDraft::dirty() const { return needsWrite(currentText_()); }

void AutosaveDraft::changed() {
  // The callback clears timer_ first, so timerPending() is false while the save runs; only
  // failures are reported here, since success is signalled by write().
  timer_ = kit::Clock::current().schedule(kDelayMs, this, [this] {
    timer_ = kit::Subscription();
    kit::onSettled(save(), this, [this](kit::Result<void> done) {
      if (!done) emit failed(done.error());
    });
  });
}

void AutosaveDraft::cancelTimer() { timer_.cancel(); }

// True only for the newest write's text, and only while the store has not answered it.
bool AutosaveDraft::writingOf(const QString& text) const {
  return writingText_ && *writingText_ == text && !writingStore_.isFinished();
}

// The returned future is a separate promise, finished inside the settle callback after savedText_,
// existed_ and savedAt_ have moved, so a caller of save() sees the draft already updated. refused_
// is set on every answer, so a later success clears an earlier refusal; a failure carries the
// store's exception or a StateError built from its message.
QFuture<void> AutosaveDraft::write(const QString& text) {
  ++writes_;
  QFuture<void> written = kit::attempt([&] { return persist_(text); });
  QPromise<void> promise;
  QFuture<void> out = promise.future();
  promise.start();
  writingText_ = text;
  writingStore_ = written;
  writing_ = out;
  kit::onSettled(written, this,
                 [this, text, promise = std::make_shared<QPromise<void>>(std::move(promise))](kit::Result<void> done) {
                   --writes_;
                   refused_ = !done;
                   if (done) {
                     existed_ = true;
                     savedText_ = text;
                     savedAt_ = kit::Clock::current().now();
                     emit saved();
                   } else {
                     promise->setException(done.error().exception
                                               ? done.error().exception
                                               : std::make_exception_ptr(kit::StateError(done.error().message)));
                   }
                   promise->finish();
                 });
  return out;
}

QFuture<void> AutosaveDraft::save() {
  // Cancelling first keeps a pending timed save from writing the same text again.
  cancelTimer();
  const QString text = currentText_();
  // The same text may still be on its way: its answer is this save's.
  if (writingOf(text)) return writing_;
  if (!needsWrite(text)) return kit::readyFuture();
  return write(text);
}

// nullopt means nothing needed writing, so the caller has nothing to report.
std::optional<QFuture<void>> AutosaveDraft::flush() {
  cancelTimer();
  const QString text = currentText_();
  // The store's own answer: it settles whatever happens to the draft.
  if (writingOf(text)) return writingStore_;
  if (!needsWrite(text)) return std::nullopt;
  // Not through write(): the draft may be going with the page.
  return kit::attempt([&] { return persist_(text); });
}

// The timer is cancelled so a save already scheduled cannot write after the row is gone; enable()
// does not schedule one again.
void AutosaveDraft::disable() {
  cancelTimer();
  disabled_ = true;
}

void AutosaveDraft::enable() { disabled_ = false; }
