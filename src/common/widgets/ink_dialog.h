#pragma once
// Dialogs of the planner: a paper panel inside the window, centred over the
// same dimmed scrim as the sheets, answering like a sheet does, with a
// future of an optional answer:
//
//   auto* dialog = new ValueDialog(this, value, save);  // an AnsweringDialog<ValueAnswer>
//   kit::onSettled(dialog->answer(), this, [](kit::Result<std::optional<ValueAnswer>> a) { ... });
//
//   kit::onSettled(ink_dialog::confirm(this, {title, text, QStringLiteral("取消"), QStringLiteral("删除")}), this,
//                  [this](kit::Result<bool> yes) { if (yes && yes.value()) ... });
//
// No nested event loop runs: a dialog opens in its constructor and the call
// returns at once. Esc, a tap on the scrim, a cancel button and the calling
// view going away all close it answering nothing. Being part of the window,
// a dialog leaves the window's title alone, Tab cycles through the dialog's
// own controls only, assistive technology meets the dialog alone while it is
// up, and the focus goes back to the control that had it once it closes.
#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <optional>

#include "common/widgets/sheet_answer.h"
#include "kit/widgets/window_scrim.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
namespace kit {
class SnackBarHost;
}

namespace ink_dialog {

class InkDialog : public QDialog {
  Q_OBJECT
 public:
  // Opens over `context`'s window; closes, answering nothing, when `context` goes.
  InkDialog(QWidget* context, const QString& title, int width = 360);
  ~InkDialog() override;

  QString title() const;
  // Where the dialog's content goes, between the title and the buttons.
  QVBoxLayout* body() const { return body_; }
  // The row at the foot: `cancel` closes answering nothing; `accept`, the
  // default button (Enter in a field presses it), is the caller's to connect.
  void setButtons(QPushButton* cancel, QPushButton* accept);
  // A message at the foot of the window, over the scrim (the page's own bars
  // sit under it).
  void showMessage(const QString& text);
  kit::SnackBarHost& messages();
  // The scrim the dialog sits on (covers the window).
  QWidget* scrim() const { return scrim_; }

  // The topmost open dialog over `window`, if any.
  static InkDialog* openOver(QWidget* window);

 protected:
  void done(int result) override;
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void place();

  QPointer<kit::WindowScrim> scrim_;
  QPointer<QWidget> previousFocus_;
  QLabel* title_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  kit::SnackBarHost* messages_ = nullptr;
  bool closed_ = false;
};

// A text button of a dialog's foot; `danger` draws it in the error colour.
QPushButton* textButton(const QString& text, QWidget* parent, bool danger = false);

// A dialog that settles its answer exactly once: with the value given to
// answerWith(), or with nothing when it closes any other way.
template <class T>
class AnsweringDialog : public InkDialog {
 public:
  using InkDialog::InkDialog;
  ~AnsweringDialog() override { pending_.settle(std::nullopt); }
  QFuture<std::optional<T>> answer() { return pending_.future(); }

 protected:
  void answerWith(T value) {
    pending_.settle(std::move(value));
    accept();
  }
  void done(int result) override {
    pending_.settle(std::nullopt);
    InkDialog::done(result);
  }

 private:
  sheet_answer::Pending<T> pending_;
};

struct Question {
  QString title;
  QString text;
  QString cancel;
  QString accept;
  bool danger = false;  // the accepting button in the error colour
};

// True only for the accepting button; anything else answers false.
QFuture<bool> confirm(QWidget* context, const Question& question);

}  // namespace ink_dialog
