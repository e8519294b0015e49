#pragma once
// Leaving a page whose last save was refused would drop what was typed with
// the page. Such a page keeps a guard; every way out of it (its "返回", its
// flow's finishing press, Escape, the window's close) goes through the guard,
// which lets the user go at once when nothing typed would be lost and
// otherwise asks first:
//
//   auto onBack = unsaved_leave::guardedBack(this, page_scaffold::back(ctx_.router),
//                                            [this] { return draft_ && draft_->unsavedAfterFailure(); });
//   page_scaffold::barPage(this, title, onBack);
//
// The question is one in-window dialog, "留下" its default; "留下" keeps the
// page and its text (the page goes on retrying its save at the next change),
// "离开" goes as asked.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <functional>

namespace unsaved_leave {

inline QString question() { return QStringLiteral("内容还没有保存，仍要离开吗？"); }

// Asks the question over `context`'s window; true only for "离开".
QFuture<bool> ask(QWidget* context);

class Guard : public QObject {
  Q_OBJECT
 public:
  // `holdsUnsaved` answers whether the page now holds text that a refused
  // save left unsaved.
  Guard(QWidget* page, std::function<bool()> holdsUnsaved);

  bool holdsUnsaved() const { return holdsUnsaved_(); }
  // Runs `go` now when nothing would be lost, else after "离开"; nothing on
  // "留下". A second request while the question is up is ignored.
  void leave(std::function<void()> go);
  // Escape anywhere on the page (not in a dialog over it) does leave(back).
  void leaveOnEscape(std::function<void()> back);

  // Whether some page under `window` holds unsaved text.
  static bool anyUnsavedIn(QWidget* window);

 private:
  QWidget* page_;
  std::function<bool()> holdsUnsaved_;
  QPointer<QWidget> question_;
};

// Escape anywhere on `page` (not in a dialog or sheet over it) runs `back`:
// a full-screen page's Escape does what its "返回" does.
void backOnEscape(QWidget* page, std::function<void()> back);

// The way back of a full-screen page, for its "返回": `back` through a new
// guard of `page`, which Escape on the page takes too.
std::function<void()> guardedBack(QWidget* page, std::function<void()> back, std::function<bool()> holdsUnsaved);

// The window that `root` is shown in asks the question before it closes while
// a page in it holds unsaved text; "离开" closes it. Safe to call again.
void guardWindowClose(QWidget* root);

}  // namespace unsaved_leave
