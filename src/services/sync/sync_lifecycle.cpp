#include "services/sync/sync_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "services/sync/sync_providers.h"

SyncLifecycle::SyncLifecycle(QWidget* child, Hooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), lastState_(QGuiApplication::applicationState()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  stateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) { onApplicationState(state); });
  watchWindow();
}

SyncLifecycle::SyncLifecycle(kit::ProviderContainer& container, QWidget* child, QWidget* parent)
    : SyncLifecycle(child,
                    Hooks{[&container] {
                            container.read(syncWriteTriggerProvider).start();
                            container.read(syncControllerProvider).maybeAutoSync();
                          },
                          [&container] { container.read(syncControllerProvider).maybeAutoSync(); }},
                    parent) {}

SyncLifecycle::~SyncLifecycle() {
  disconnect(stateConnection_);
  unwatchWindow();
}

bool SyncLifecycle::event(QEvent* event) {
  // The wrapper is built before the start-up puts it into the host window,
  // and a window gets its platform window only when first shown.
  const QEvent::Type type = event->type();
  if (type == QEvent::ParentChange || type == QEvent::Show || type == QEvent::WinIdChange) watchWindow();
  if (isWindow() && (type == QEvent::Paint || type == QEvent::UpdateRequest)) frameSeen();
  return QWidget::event(event);
}

void SyncLifecycle::watchWindow() {
  if (started_ || scheduled_) return;
  QWidget* top = window();
  if (top != topLevel_) {
    unwatchWindow();
    // Shown on its own, the wrapper is the window and sees its own events.
    if (top != this) {
      topLevel_ = top;
      top->installEventFilter(this);
    }
  }
  QWindow* handle = top->windowHandle();
  if (handle != window_) {
    if (window_) window_->removeEventFilter(this);
    window_ = handle;
    if (handle) handle->installEventFilter(this);
  }
}

void SyncLifecycle::unwatchWindow() {
  if (topLevel_) topLevel_->removeEventFilter(this);
  if (window_) window_->removeEventFilter(this);
  topLevel_.clear();
  window_.clear();
}

bool SyncLifecycle::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == topLevel_) {
    if (type == QEvent::Show || type == QEvent::WinIdChange) watchWindow();
    if (type == QEvent::Paint || type == QEvent::UpdateRequest) frameSeen();
  } else if (watched == window_) {
    if (type == QEvent::Expose || type == QEvent::UpdateRequest) frameSeen();
  }
  return QWidget::eventFilter(watched, event);
}

void SyncLifecycle::frameSeen() {
  // A frame counts once the window is on screen and this wrapper is part of
  // what it shows; an expose that hides the window is no frame.
  if (scheduled_ || !window_ || !window_->isExposed() || !isVisible()) return;
  scheduled_ = true;
  // After the frame is done, not inside its painting.
  QTimer::singleShot(0, this, [this] { firstFrame(); });
}

void SyncLifecycle::firstFrame() {
  if (started_) return;
  started_ = true;
  unwatchWindow();
  try {
    if (hooks_.firstFrame) hooks_.firstFrame();
  } catch (...) {
    // Without a signed-in account or a service there is nothing to start;
    // the page must still show.
  }
}

void SyncLifecycle::onApplicationState(Qt::ApplicationState state) {
  const bool resumed = state == Qt::ApplicationActive && lastState_ != Qt::ApplicationActive;
  lastState_ = state;
  if (!resumed || !started_) return;
  try {
    if (hooks_.resumed) hooks_.resumed();
  } catch (...) {
  }
}
