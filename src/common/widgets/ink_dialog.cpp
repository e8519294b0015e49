/*
 * Provides a dialog panel centred on a scrim over the calling window, with a serif title, a body
 * column and a button row, plus a yes-or-no question built on top of it. The dialog is constructed
 * without a parent. When a window is known, a WindowScrim covers that window and re-centres the
 * panel through place(), which also runs on each layout request and when the buttons are set.
 * done() acts only once: it closes the scrim, or otherwise deletes the dialog, then returns focus
 * to the widget that held it at opening. openOver finds the topmost open dialog on a window by its
 * scrim's object name.
 */
#include "common/widgets/ink_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "common/theme/theme.h"
#include "kit/widgets/snack_bar_host.h"

namespace ink_dialog {

InkDialog::InkDialog(QWidget* context, const QString& title, int width) : QDialog(nullptr) {
  // Without a context there is no window and no scrim, and the previous focus comes from the
  // application instead.
  QWidget* window = context ? context->window() : nullptr;
  // The window's own focus child: a pop-up menu the dialog was chosen from
  // holds the keyboard now, and closes before the dialog.
  previousFocus_ = window ? window->focusWidget() : QApplication::focusWidget();
  if (window) {
    scrim_ = new kit::WindowScrim(window, this, QStringLiteral("dialogScrim"), [this] { place(); });
  }
  setObjectName(QStringLiteral("inkDialog"));
  setWindowTitle(title);
  setAccessibleName(title);
  theme::setRole(this, "dialog");
  setMinimumWidth(width);
  // The width may grow up to 480, or stays fixed when asked wider. Example: 320 allows 320 to 480,
  // while 600 allows exactly 600.
  setMaximumWidth(std::max(width, 480));

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 20, 24, 16);
  column_->setSpacing(8);
  title_ = new QLabel(title, this);
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setObjectName(QStringLiteral("dialogTitle"));
  theme::serifTitleStyle(20).apply(title_);
  column_->addWidget(title_);
  column_->addSpacing(4);
  body_ = new QVBoxLayout;
  body_->setSpacing(8);
  column_->addLayout(body_);

  // If the caller is destroyed while the dialog is open, the dialog rejects instead of staying
  // open over a deleted widget.
  if (context) connect(context, &QObject::destroyed, this, [this] { reject(); });
  if (scrim_) scrim_->open();
}

InkDialog::~InkDialog() = default;

QString InkDialog::title() const { return title_->text(); }

void InkDialog::setButtons(QPushButton* cancel, QPushButton* accept) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : {cancel, accept}) {
    if (!b) continue;
    // Null buttons are skipped, so either side may be left out. The buttons are reparented to the
    // dialog whatever parent they were built with.
    b->setParent(this);
    row->addWidget(b);
  }
  column_->addSpacing(8);
  column_->addLayout(row);
  // Cancel rejects, but accept is only made the default button; its action is wired by the
  // subclass, as ConfirmDialog does below.
  if (cancel) connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  if (accept) accept->setDefault(true);
  // The content is complete now: show it in this frame rather than the next,
  // so the first picture of the dialog is the whole dialog.
  for (QWidget* w : findChildren<QWidget*>()) {
    // Children hidden on purpose have the ExplicitShowHide attribute set and stay hidden.
    if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
  }
  place();
}

kit::SnackBarHost& InkDialog::messages() {
  // Created on first use, on the scrim when there is one and on the dialog otherwise.
  if (!messages_) messages_ = new kit::SnackBarHost(scrim_ ? scrim_.data() : static_cast<QWidget*>(this));
  return *messages_;
}

void InkDialog::showMessage(const QString& text) {
  // Hides the current message first, so the new text takes its place.
  messages().hideCurrent();
  messages().show(text);
}

InkDialog* InkDialog::openOver(QWidget* window) {
  if (!window) return nullptr;
  InkDialog* top = nullptr;
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Skips everything that is not a visible dialog scrim. Among the dialogs still open, the last
    // one in child order is taken as the top.
    if (child->objectName() != QStringLiteral("dialogScrim") || child->isHidden()) continue;
    if (auto* d = child->findChild<InkDialog*>(QString(), Qt::FindDirectChildrenOnly); d && !d->closed_) top = d;
  }
  return top;
}

void InkDialog::done(int result) {
  // Makes a second close a no-op, for example when a destroyed context rejects a dialog that has
  // already answered.
  if (closed_) return;
  closed_ = true;
  QDialog::done(result);
  if (scrim_) {
    // With a scrim, teardown is left to the scrim's close; without one, the dialog deletes itself
    // once control returns to the event loop.
    scrim_->close();
  } else {
    deleteLater();
  }
  // Focus goes back where it was before the dialog opened.
  if (previousFocus_ && previousFocus_->isVisible()) previousFocus_->setFocus(Qt::OtherFocusReason);
}

bool InkDialog::focusNextPrevChild(bool next) { return kit::cycleFocusWithin(this, next); }

bool InkDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // Content shown or hidden changes the panel's height: keep it centred.
  if (event->type() == QEvent::LayoutRequest) place();
  return handled;
}

void InkDialog::place() {
  if (!scrim_ || !scrim_->parentWidget()) return;
  QWidget* window = scrim_->parentWidget();
  // Uses the size hint, at least the minimum width and at most the window width less 48, but never
  // below the minimum. Example: window 400, minimum 320 and hint 500 give min(500, 352) = 352.
  const int w = std::min(std::max(minimumWidth(), sizeHint().width()), std::max(window->width() - 48, minimumWidth()));
  // Uses heightForWidth when the layout defines it, so wrapped text sets the height, and caps the
  // result at the window height less 48.
  const int h = std::min(heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height(), window->height() - 48);
  setGeometry((window->width() - w) / 2, (window->height() - h) / 2, w, h);
}

QPushButton* textButton(const QString& text, QWidget* parent, bool danger) {
  auto* button = new QPushButton(text, parent);
  theme::setRole(button, danger ? "textDanger" : "text");
  // Tab focus only, so clicking a button does not take the focus away from the field being edited.
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

namespace {

class ConfirmDialog : public AnsweringDialog<bool> {
 public:
  ConfirmDialog(QWidget* context, const Question& q) : AnsweringDialog<bool>(context, q.title, 320) {
    setObjectName(QStringLiteral("confirmDialog"));
    auto* text = new QLabel(q.text, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("dialogText"));
    body()->addWidget(text);
    setAccessibleDescription(q.text);
    auto* no = textButton(q.cancel, this);
    auto* yes = textButton(q.accept, this, q.danger);
    setButtons(no, yes);
    connect(yes, &QPushButton::clicked, this, [this] { answerWith(true); });
    // The safe answer has the focus, so Enter alone never accepts.
    no->setFocus(Qt::OtherFocusReason);
  }
};

}  // namespace

QFuture<bool> confirm(QWidget* context, const Question& question) {
  auto* dialog = new ConfirmDialog(context, question);
  // A dialog that closes without answering yields an empty optional, which counts as "no".
  return dialog->answer().then([](std::optional<bool> yes) { return yes.value_or(false); });
}

}  // namespace ink_dialog
