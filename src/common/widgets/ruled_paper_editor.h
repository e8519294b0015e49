#pragma once
// A multi-line plain-text field on ruled paper: the edit mode of the
// week-note, journal and appendix editors.
//
// Each line of text is 32 px tall and sits on a rule: 1 px in the rule-line
// colour at y = 12 + 32k (k = 1, 2, ...) from x = 16 to the width - 16, in
// the coordinates of the text, so the rules scroll with it, and they fill the
// whole view however short the text is. Text is ink at 16 px, inset 20 left
// and right, 12 at the top and 32 at the bottom, with no border; the hint
// shows in faded ink at 15 px while the field is empty; the caret is seal red
// and 2 px wide. The accessible name is the hint.
//
// The text is plain: pasted or dropped rich text arrives as its plain text.
// onChanged hears changes of the text only. Formatting and layout (the line
// height the paper applies, a format a toolbar sets on the selection) never
// call it, so they never start an autosave; setText() does not either.
//
// Text goes in through setText() and comes out through text(); cursor and
// selection are QTextEdit's own (textCursor(), setTextCursor()), and so is
// the key a page gives the field ("weekNoteInput"): its objectName.
#include <QBasicTimer>
#include <QRect>
#include <QString>
#include <QTextEdit>
#include <functional>

class RuledPaperEditor : public QTextEdit {
  Q_OBJECT
 public:
  static constexpr int kLineSpacing = 32;
  static constexpr int kTopOffset = 12;

  explicit RuledPaperEditor(const QString& hintText, QWidget* parent = nullptr);

  // The text as typed: paragraphs joined by "\n", no-break spaces kept.
  QString text() const;
  // Replaces the text and clears the undo history; onChanged is not called.
  // The caret goes to the start.
  void setText(const QString& text);

  void setOnChanged(std::function<void(const QString& text)> onChanged);
  const QString& hintText() const { return hintText_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Text enters through setText() and keeps the paper's formats; these
  // would replace them.
  using QTextEdit::append;
  using QTextEdit::clear;
  using QTextEdit::insertHtml;
  using QTextEdit::setDocument;
  using QTextEdit::setHtml;
  using QTextEdit::setMarkdown;
  using QTextEdit::setPlainText;

  void onContentsChange(int position, int removed, int added);
  // Qt inverts the pixels under its own caret whatever the colour asked
  // for; this one is painted here, in seal red, and blinks on its own.
  void restartCaret();
  QRect caretRect() const;

  QString hintText_;
  std::function<void(const QString&)> onChanged_;
  QString lastText_;
  bool loading_ = false;
  QBasicTimer caretBlink_;
  bool caretOn_ = false;
  QRect shownCaret_;  // where restartCaret() last drew the caret
};
