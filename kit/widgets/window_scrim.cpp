/*
 * A full-window child that paints a translucent black layer, holds the dialog as its child and
 * filters the window's resizes to keep covering it and re-run place. It accepts every press so
 * none reaches the page below, and a press outside the dialog rejects it. cycleFocusWithin keeps
 * Tab inside a panel.
 */
#include "kit/widgets/window_scrim.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "kit/widgets/modal_cover.h"

namespace kit {

namespace {

const QColor kScrim(0, 0, 0, 110);  // the sheets' scrim

bool takesTab(QWidget* w) {
  // A control takes Tab only when it is shown, enabled and has a focus policy that includes Tab
  // focus.
  return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible();
}

}  // namespace

WindowScrim::WindowScrim(QWidget* window, QDialog* dialog, const QString& objectName, std::function<void()> place)
    : QWidget(window), dialog_(dialog), place_(std::move(place)) {
  setObjectName(objectName);
  setGeometry(window->rect());
  // Qt::Widget makes the dialog a plain child drawn inside the scrim rather than a top-level
  // window.
  dialog->setParent(this, Qt::Widget);
  markModalCover(this);
  // A filter of this child goes with it; the window needs no tidying after.
  window->installEventFilter(this);
}

void WindowScrim::open() {
  show();
  raise();
  if (dialog_) dialog_->show();
  if (place_) place_();
}

void WindowScrim::close() {
  hide();
  deleteLater();
}

void WindowScrim::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kScrim);
}

void WindowScrim::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (dialog_ && !dialog_->geometry().contains(event->position().toPoint())) dialog_->reject();
}

bool WindowScrim::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    if (place_) place_();
  }
  return QWidget::eventFilter(watched, event);
}

bool cycleFocusWithin(QWidget* panel, bool next) {
  QList<QWidget*> chain;
  for (QWidget* w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
    if (panel->isAncestorOf(w) && takesTab(w)) chain << w;
  }
  if (chain.isEmpty()) return true;
  const auto at = chain.indexOf(QApplication::focusWidget());
  const auto n = chain.size();
  // Example with three controls: forward from index 2 goes to 0, backward from 0 goes to 2, and
  // focus outside the chain goes to the first or last control.
  const auto to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace kit
