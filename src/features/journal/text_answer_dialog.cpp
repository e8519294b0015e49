/*
 * Builds a one-field dialog from Options: a line edit, an optional counter, and cancel and confirm
 * buttons, where confirm answers the field's text through answerWith. With a positive limit every
 * text change passes through keepWithinLimit, which trims to the limit in perceived characters and
 * refreshes the counter.
 */
#include "features/journal/text_answer_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "features/journal/perceived_text.h"

TextAnswerDialog::TextAnswerDialog(QWidget* context, const Options& options)
    : AnsweringDialog<QString>(context, options.title), limit_(options.limit) {
  setObjectName(QStringLiteral("textAnswerDialog"));
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("dialogInput"));
  field_->setPlaceholderText(options.hint);
  field_->setAccessibleName(options.hint);
  field_->setMinimumWidth(280);
  body()->addWidget(field_);
  if (limit_ > 0) {
    counter_ = ink_text::label(QString(), 12, theme::kFadedInk, this);
    counter_->setObjectName(QStringLiteral("dialogCounter"));
    counter_->setAlignment(Qt::AlignRight);
    body()->addWidget(counter_);
    connect(field_, &QLineEdit::textChanged, this, &TextAnswerDialog::keepWithinLimit);
  }
  // The pre-filled text is set after the connection, so it is trimmed to the limit too.
  field_->setText(options.text);
  // setText emits nothing when the text does not change, so this call makes sure the counter
  // shows, for example, "0/50" from the start.
  keepWithinLimit();
  if (options.caretAtEnd) {
    field_->deselect();
    field_->setCursorPosition(static_cast<int>(field_->text().size()));
  } else {
    field_->selectAll();
  }

  auto* cancel = ink_dialog::textButton(QStringLiteral("取消"), this);
  confirm_ = ink_dialog::textButton(options.confirm, this);
  setButtons(cancel, confirm_);
  connect(confirm_, &QPushButton::clicked, this, [this] { answerWith(field_->text()); });
  field_->setFocus(Qt::OtherFocusReason);
}

void TextAnswerDialog::keepWithinLimit() {
  if (limit_ <= 0) return;
  const QString text = field_->text();
  if (perceived_text::count(text) > limit_) {
    // Typing or pasting past the limit keeps the characters that fit; the
    // caret stays where it was, within what is left.
    const int caret = field_->cursorPosition();
    // The caret is clamped to the kept length, since it may have stood past the cut.
    const QString kept = perceived_text::left(text, limit_);
    field_->setText(kept);
    field_->setCursorPosition(std::min(caret, static_cast<int>(kept.size())));
    return;  // setText() came back here and counted
  }
  counter_->setText(QStringLiteral("%1/%2").arg(perceived_text::count(text)).arg(limit_));
}

QFuture<std::optional<QString>> TextAnswerDialog::ask(QWidget* context, const Options& options) {
  return (new TextAnswerDialog(context, options))->answer();
}
