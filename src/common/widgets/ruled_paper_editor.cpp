#include "common/widgets/ruled_paper_editor.h"

#include <QApplication>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"

namespace {

constexpr int kSideInset = 20;
constexpr int kBottomInset = 32;
constexpr int kRuleInset = 16;
constexpr double kTextSize = 16;
constexpr double kHintSize = 15;
constexpr int kCaretWidth = 2;

// The rules of the paper. Fixed for every editor, so there is nothing to
// compare on a repaint; a new size repaints anyway.
struct RuledPaperPainter {
  int lineSpacing = RuledPaperEditor::kLineSpacing;
  int topOffset = RuledPaperEditor::kTopOffset;

  // Rows `top` to `bottom` of the view, the text scrolled by `scroll`.
  void paint(QPainter& p, int width, int scroll, int top, int bottom) const {
    const int firstVisible = scroll + top - topOffset;
    int k = std::max(1, (firstVisible + lineSpacing - 1) / lineSpacing);
    for (int y = topOffset + lineSpacing * k - scroll; y <= bottom; y += lineSpacing) {
      p.fillRect(kRuleInset, y, width - 2 * kRuleInset, 1, theme::kRuleLine);
    }
  }
};

QTextCharFormat textFormat() {
  QTextCharFormat f;
  f.setFont(ink_text::font(kTextSize), QTextCharFormat::FontPropertiesSpecifiedOnly);
  return f;
}

QTextBlockFormat lineFormat() {
  QTextBlockFormat f;
  // One text line per rule; Qt puts the baseline of a fixed-height line at
  // four fifths of it, just above the rule.
  f.setLineHeight(RuledPaperEditor::kLineSpacing, QTextBlockFormat::FixedHeight);
  f.setTopMargin(0);
  f.setBottomMargin(0);
  return f;
}

void applyInsets(QTextDocument* doc) {
  doc->setDocumentMargin(0);
  QTextFrameFormat root = doc->rootFrame()->frameFormat();
  root.setLeftMargin(kSideInset);
  root.setRightMargin(kSideInset);
  root.setTopMargin(RuledPaperEditor::kTopOffset);
  root.setBottomMargin(kBottomInset);
  doc->rootFrame()->setFrameFormat(root);
}

}  // namespace

RuledPaperEditor::RuledPaperEditor(const QString& hintText, QWidget* parent)
    : QTextEdit(parent), hintText_(hintText) {
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A note has no use for tab characters; Tab moves on to the next control.
  setTabChangesFocus(true);
  setCursorWidth(0);  // see restartCaret()
  theme::setRole(this, "ruledPaper");
  QPalette pal = palette();
  pal.setColor(QPalette::Text, theme::kInk);
  setPalette(pal);
  setAccessibleName(hintText);
  document()->setDefaultFont(ink_text::font(kTextSize));
  connect(document(), &QTextDocument::contentsChange, this, &RuledPaperEditor::onContentsChange);
  connect(this, &QTextEdit::cursorPositionChanged, this, &RuledPaperEditor::restartCaret);
  setText(QString());
}

namespace {

// Paragraph and line separators as the typed text has them.
QString& asTyped(QString& raw) {
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return raw;
}

}  // namespace

QString RuledPaperEditor::text() const {
  // Not toPlainText(): it turns no-break spaces into plain ones.
  QString raw = document()->toRawText();
  return asTyped(raw);
}

void RuledPaperEditor::setText(const QString& text) {
  loading_ = true;
  QTextDocument* doc = document();
  doc->setUndoRedoEnabled(false);
  doc->clear();
  applyInsets(doc);
  QTextCursor cursor(doc);
  cursor.setBlockFormat(lineFormat());
  cursor.setBlockCharFormat(textFormat());
  // Every new paragraph takes the block format of the one it splits from.
  cursor.insertText(text, textFormat());
  doc->setUndoRedoEnabled(true);
  cursor.movePosition(QTextCursor::Start);
  setTextCursor(cursor);
  setCurrentCharFormat(textFormat());
  lastText_ = this->text();
  loading_ = false;
  viewport()->update();
}

void RuledPaperEditor::setOnChanged(std::function<void(const QString&)> onChanged) { onChanged_ = std::move(onChanged); }

void RuledPaperEditor::onContentsChange(int position, int removed, int added) {
  if (loading_) return;
  // The text is kept by splicing in what changed, so a key costs what it
  // touched rather than a copy of the whole note. The document counts a
  // last paragraph separator the text does not have; a change that does
  // not add up is read whole.
  QTextDocument* doc = document();
  const qsizetype before = lastText_.size();
  const qsizetype after = std::max(0, doc->characterCount() - 1);
  const qsizetype at = std::clamp<qsizetype>(position, 0, before);
  const qsizetype gone = std::clamp<qsizetype>(removed, 0, before - at);
  const qsizetype come = std::clamp<qsizetype>(added, 0, std::max<qsizetype>(0, after - at));
  if (before - gone + come == after) {
    QTextCursor span(doc);
    span.setPosition(int(at));
    span.setPosition(int(at + come), QTextCursor::KeepAnchor);
    QString inserted = span.selectedText();
    asTyped(inserted);
    // The document reports format changes like edits, as the same
    // characters removed and added: only a different text is a change.
    if (gone == come && QStringView(lastText_).mid(at, gone) == inserted) return;
    lastText_.replace(at, gone, inserted);
  } else {
    QString now = text();
    if (now == lastText_) return;
    lastText_ = std::move(now);
  }
  if (onChanged_) onChanged_(lastText_);
}

void RuledPaperEditor::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText()) return;
  QTextCursor cursor = textCursor();
  cursor.insertText(source->text(), textFormat());
  setTextCursor(cursor);
  ensureCursorVisible();
}

void RuledPaperEditor::paintEvent(QPaintEvent* event) {
  {
    QPainter p(viewport());
    const QRect exposed = event->rect();
    RuledPaperPainter{}.paint(p, viewport()->width(), verticalScrollBar()->value(), exposed.top(), exposed.bottom());
    if (document()->isEmpty() && !hintText_.isEmpty()) {
      // On the first line, on the baseline typed text would take.
      const QTextBlock first = document()->firstBlock();
      const QTextLayout* layout = first.layout();
      double baseline = kTopOffset + kLineSpacing * 0.8;
      if (layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(0);
        baseline = layout->position().y() + line.y() + line.ascent();
      }
      const QFont hintFont = ink_text::font(kHintSize);
      const QFontMetricsF metrics(hintFont);
      p.setFont(hintFont);
      p.setPen(theme::kFadedInk);
      const double top = baseline - metrics.ascent() - verticalScrollBar()->value();
      p.drawText(QRectF(kSideInset, top, viewport()->width() - 2 * kSideInset, viewport()->height() - top),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, hintText_);
    }
  }
  QTextEdit::paintEvent(event);
  if (caretOn_ && hasFocus() && !isReadOnly()) {
    QPainter p(viewport());
    p.fillRect(caretRect(), theme::kSealRed);
  }
}

QRect RuledPaperEditor::caretRect() const {
  const QRect at = cursorRect();
  return {at.x(), at.y(), kCaretWidth, at.height()};
}

void RuledPaperEditor::restartCaret() {
  // Shown at once after every move or edit, then blinking, as Qt's own.
  // Where it was is wiped; finding where it is now costs a layout query,
  // asked once a key.
  viewport()->update(shownCaret_);
  shownCaret_ = caretRect();
  caretOn_ = hasFocus();
  const int flash = QApplication::cursorFlashTime();
  if (caretOn_ && flash > 0) {
    caretBlink_.start(flash / 2, this);
  } else {
    caretBlink_.stop();
  }
  viewport()->update(shownCaret_);
}

void RuledPaperEditor::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  restartCaret();
}

void RuledPaperEditor::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  caretBlink_.stop();
  caretOn_ = false;
  viewport()->update(caretRect());
}

void RuledPaperEditor::timerEvent(QTimerEvent* event) {
  if (event->timerId() != caretBlink_.timerId()) {
    QTextEdit::timerEvent(event);
    return;
  }
  caretOn_ = !caretOn_;
  viewport()->update(caretRect());
}
