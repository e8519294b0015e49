#pragma once
// The stored text an editor page works on, and when it is written back.
//
// Each change restarts one 800 ms timer (on kit::Clock); when it fires the
// text of that moment is written if it differs from what the store last
// confirmed. Several writes may be on their way at once (a timed save, then
// the save on leaving); the store runs them in the order they were started,
// so the newest text always lands last and nothing typed is lost. A write of
// the very text already on its way is not started twice.
//
// A row that does not exist yet is not created for blank text (when the
// draft is told so), but once a write is on its way the row counts as
// existing: clearing the text right after the first keystrokes still writes
// the empty text instead of leaving the first words stored.
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "kit/core/result.h"
#include "kit/core/stream.h"

class AutosaveDraft : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 800;

  using Persist = std::function<QFuture<void>(const QString& text)>;

  // `currentText` reads the editor; `persist` writes a text to the store.
  // With `blankNeedsRow`, blank text is written only over an existing row.
  AutosaveDraft(std::function<QString()> currentText, Persist persist, bool blankNeedsRow, QObject* parent);

  // The text as the store holds it (a load or a reload), and whether a live
  // row held it.
  void setLoaded(const QString& text, bool existed);
  bool isLoaded() const { return loaded_; }
  bool existed() const { return existed_; }
  const QString& savedText() const { return savedText_; }
  // When this visit last saved, none before its first save.
  std::optional<QDateTime> savedAt() const { return savedAt_; }

  // Loaded, not disabled, and the editor's text is not what the store holds
  // (or will hold once the writes on their way have landed).
  bool dirty() const;
  // A write is still on its way.
  bool writing() const { return writes_ > 0; }
  // The store refused the last write and the text is not stored since:
  // leaving now would lose it.
  bool unsavedAfterFailure() const { return refused_ && (writing() || dirty()); }

  // The editor's text changed: the timer starts again.
  void changed();
  void cancelTimer();
  bool timerPending() const { return timer_.active(); }

  // Cancels the timer and writes the text now when dirty. Settles when the
  // write of this text has landed (at once when nothing needed writing);
  // fails with the store's error.
  QFuture<void> save();
  // No more writes (the row was deleted here).
  void disable();
  void enable();

  // The save on leaving: writes the text when dirty, through `persist` alone,
  // so it needs nothing of the page; fire and forget (the answer tells a
  // failure). Safe to call from the page's destructor.
  std::optional<QFuture<void>> flush();

 signals:
  // A write of this draft landed; savedAt() has moved.
  void saved();
  // A timed save was refused; the text stays dirty.
  void failed(const kit::Error& error);

 private:
  bool needsWrite(const QString& text) const;
  QFuture<void> write(const QString& text);

  std::function<QString()> currentText_;
  Persist persist_;
  bool blankNeedsRow_;
  bool loaded_ = false;
  bool existed_ = false;
  bool disabled_ = false;
  bool refused_ = false;
  QString savedText_;
  std::optional<QDateTime> savedAt_;
  int writes_ = 0;
  // The newest write on its way: its text, the store's own answer, and the
  // answer given to save() (settled once the draft has taken the text in).
  std::optional<QString> writingText_;
  QFuture<void> writingStore_;
  QFuture<void> writing_;
  bool writingOf(const QString& text) const;
  kit::Subscription timer_;
};
