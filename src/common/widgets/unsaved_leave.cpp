#include "common/widgets/unsaved_leave.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include "common/widgets/ink_dialog.h"
#include "kit/core/result.h"

namespace unsaved_leave {

namespace {

// The question alone as the dialog's title; "留下" is the default button and
// has the focus, so Enter and Space keep the page.
class LeaveQuestion : public ink_dialog::AnsweringDialog<bool> {
 public:
  explicit LeaveQuestion(QWidget* context) : AnsweringDialog<bool>(context, question(), 320) {
    setObjectName(QStringLiteral("unsavedLeaveDialog"));
    auto* stay = ink_dialog::textButton(QStringLiteral("留下"), this);
    auto* go = ink_dialog::textButton(QStringLiteral("离开"), this);
    setButtons(stay, go);
    go->setDefault(false);
    go->setAutoDefault(false);
    stay->setDefault(true);
    connect(go, &QPushButton::clicked, this, [this] { answerWith(true); });
    stay->setFocus(Qt::OtherFocusReason);
  }
};

// Opens the question; `asking` follows the dialog, so a second request while
// it is up (or its answer is on its way) is told apart from a new one.
QFuture<bool> open(QWidget* context, QPointer<QWidget>* asking) {
  auto* dialog = new LeaveQuestion(context);
  if (asking) *asking = dialog;
  return dialog->answer().then([](std::optional<bool> leaving) { return leaving.value_or(false); });
}

bool isUp(const QPointer<QWidget>& question) { return question && question->isVisible(); }

}  // namespace

QFuture<bool> ask(QWidget* context) { return open(context, nullptr); }

Guard::Guard(QWidget* page, std::function<bool()> holdsUnsaved)
    : QObject(page), page_(page), holdsUnsaved_(std::move(holdsUnsaved)) {
  setObjectName(QStringLiteral("unsavedLeaveGuard"));
}

void Guard::leave(std::function<void()> go) {
  if (isUp(question_)) return;
  if (!holdsUnsaved()) {
    go();
    return;
  }
  kit::onSettled(open(page_, &question_), this, [go = std::move(go)](kit::Result<bool> leaving) {
    if (leaving && leaving.value()) go();
  });
}

void Guard::leaveOnEscape(std::function<void()> back) {
  QPointer<Guard> self(this);
  backOnEscape(page_, [self, back = std::move(back)] {
    if (self) self->leave(back);
  });
}

void backOnEscape(QWidget* page, std::function<void()> back) {
  // Only while the focus is on the page: a dialog or sheet over it takes its
  // own Escape.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, page, [back = std::move(back)] { back(); });
}

bool Guard::anyUnsavedIn(QWidget* window) {
  if (!window) return false;
  for (Guard* guard : window->findChildren<Guard*>()) {
    if (guard->holdsUnsaved()) return true;
  }
  return false;
}

std::function<void()> guardedBack(QWidget* page, std::function<void()> back, std::function<bool()> holdsUnsaved) {
  auto* guard = new Guard(page, std::move(holdsUnsaved));
  guard->leaveOnEscape(back);
  QPointer<Guard> held(guard);
  return [held, back] {
    if (held) held->leave(back);
  };
}

namespace {

// On the window: holds its close back while a page holds unsaved text.
class CloseGuard : public QObject {
 public:
  explicit CloseGuard(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("unsavedCloseGuard"));
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close || leaving_) return QObject::eventFilter(watched, event);
    if (!Guard::anyUnsavedIn(window_)) return false;
    event->ignore();
    if (isUp(question_)) return true;
    QPointer<QWidget> window = window_;
    kit::onSettled(open(window_, &question_), this, [this, window](kit::Result<bool> leaving) {
      if (!window || !leaving || !leaving.value()) return;
      leaving_ = true;
      window->close();
    });
    return true;
  }

 private:
  QWidget* window_;
  QPointer<QWidget> question_;
  bool leaving_ = false;
};

}  // namespace

void guardWindowClose(QWidget* root) {
  QWidget* window = root ? root->window() : nullptr;
  if (!window) return;
  if (window->findChild<QObject*>(QStringLiteral("unsavedCloseGuard"), Qt::FindDirectChildrenOnly)) return;
  new CloseGuard(window);
}

}  // namespace unsaved_leave
