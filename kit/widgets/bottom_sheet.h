#pragma once
// A modal sheet that rises from the bottom of the window over a dimmed scrim
// and answers a value or nothing.
//
//   auto answer = kit::showBottomSheet<QDate>(this, [](kit::SheetAnswer<QDate> done) {
//     auto* picker = new DatePickerContent;
//     QObject::connect(picker, &DatePickerContent::picked, [done](QDate d) { done.answer(d); });
//     return picker;
//   });
//   kit::onSettled(answer, this, [this](kit::Result<std::optional<QDate>> r) { ... });
//
// No nested event loop runs: the call returns at once and the future settles
// when the sheet closes. A tap on the scrim or Esc closes it answering
// nothing; so does the window going away. While it is open, assistive
// technology meets the sheet alone (see modal_cover.h), and once it closes
// the focus goes back to the control that had it.
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QVBoxLayout;

namespace kit {

class BottomSheet : public QWidget {
  Q_OBJECT
 public:
  // Covers `anchor`'s window. The sheet deletes itself once closed.
  explicit BottomSheet(QWidget* anchor);
  ~BottomSheet() override;

  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  QWidget* panel() const;
  bool isClosing() const { return closing_; }

  // Closes answering nothing (scrim tap, Esc).
  void dismiss();
  // Closes after an answer was given.
  void closeSheet();

  // The topmost open sheet over `window`, if any.
  static BottomSheet* openOver(QWidget* window);

 signals:
  void dismissed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Shift+Tab go round the sheet's own controls: the page under the
  // scrim is out of reach while the sheet is open.
  bool focusNextPrevChild(bool next) override;

 private:
  void place();
  void leave();

  QFrame* panel_ = nullptr;
  QVBoxLayout* panelLayout_ = nullptr;
  QWidget* content_ = nullptr;
  QPointer<QWidget> previousFocus_;
  bool closing_ = false;
};

namespace detail {
template <class T>
struct SheetState {
  QPromise<std::optional<T>> promise;
  bool settled = false;
  QPointer<BottomSheet> sheet;

  void settle(std::optional<T> value) {
    if (settled) return;
    settled = true;
    promise.addResult(std::move(value));
    promise.finish();
  }
};
}  // namespace detail

// Handed to the sheet's content so it can answer. Copyable; calls after the
// sheet has answered or closed do nothing.
template <class T>
class SheetAnswer {
 public:
  explicit SheetAnswer(std::shared_ptr<detail::SheetState<T>> state) : state_(std::move(state)) {}

  void answer(T value) const {
    if (state_->settled) return;
    state_->settle(std::move(value));
    if (state_->sheet) state_->sheet->closeSheet();
  }
  void dismiss() const {
    if (state_->sheet) state_->sheet->dismiss();
  }
  BottomSheet* sheet() const { return state_->sheet; }

 private:
  std::shared_ptr<detail::SheetState<T>> state_;
};

// Opens a sheet over `anchor`'s window; `build(SheetAnswer<T>)` returns the
// content widget (the sheet owns it).
template <class T, class Build>
QFuture<std::optional<T>> showBottomSheet(QWidget* anchor, Build&& build) {
  auto state = std::make_shared<detail::SheetState<T>>();
  state->promise.start();
  QFuture<std::optional<T>> future = state->promise.future();
  if (!anchor) {
    state->settle(std::nullopt);
    return future;
  }
  auto* sheet = new BottomSheet(anchor);
  state->sheet = sheet;
  QObject::connect(sheet, &BottomSheet::dismissed, [state] { state->settle(std::nullopt); });
  QObject::connect(sheet, &QObject::destroyed, [state] { state->settle(std::nullopt); });
  QWidget* content = nullptr;
  try {
    content = build(SheetAnswer<T>(state));
  } catch (...) {
    content = nullptr;
  }
  if (!content) {
    // Nothing to show: close at once instead of leaving an empty scrim.
    sheet->dismiss();
    return future;
  }
  sheet->setContent(content);
  return future;
}

}  // namespace kit
