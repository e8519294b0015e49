#pragma once
// The one-field dialogs of the journal and appendix editors: a title, one
// text field (focused, pre-filled), "取消" and a confirming button. Enter or
// the confirming button answers the field's text as typed; anything else
// answers nothing. Blank answers are the caller's to ignore.
//
// With a limit the field holds at most that many user-perceived characters
// (an emoji sequence counts once) and shows its count under it ("12/50");
// typing or pasting past the limit keeps the first characters.
#include <QString>

#include "common/widgets/ink_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TextAnswerDialog : public ink_dialog::AnsweringDialog<QString> {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString hint;
    QString confirm;
    QString text;             // pre-filled
    bool caretAtEnd = true;  // else the whole text is selected
    int limit = 0;            // 0: no limit
  };

  TextAnswerDialog(QWidget* context, const Options& options);

  QLineEdit* field() const { return field_; }
  QLabel* counter() const { return counter_; }
  QPushButton* confirmButton() const { return confirm_; }

  // Opens the dialog over `context` and answers what it answers.
  static QFuture<std::optional<QString>> ask(QWidget* context, const Options& options);

 private:
  void keepWithinLimit();

  int limit_;
  QLineEdit* field_ = nullptr;
  QLabel* counter_ = nullptr;
  QPushButton* confirm_ = nullptr;
};
