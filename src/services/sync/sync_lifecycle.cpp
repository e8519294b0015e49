#include "services/sync/sync_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "services/sync/sync_providers.h"


SyncLifecycle::SyncLifecycle(QWidget* child, Hooks hooks, QWidget* parent)
    : QWidget(parent), child_(child), hooks_(std::move(hooks)), lastState_(QGuiApplication::applicationState()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) {
    layout->addWidget(child_);
    // An opaque child may cover every pixel, so this widget itself may never
    // paint; the child's first paint counts as the first frame too.
    child_->installEventFilter(this);
  }
  stateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) { onApplicationState(state); });
}

SyncLifecycle::SyncLifecycle(kit::ProviderContainer& container, QWidget* child, QWidget* parent)
    : SyncLifecycle(child,
                    Hooks{[&container] {
                            container.read(syncWriteTriggerProvider).start();
                            container.read(syncControllerProvider).maybeAutoSync();
                          },
                          [&container] { container.read(syncControllerProvider).maybeAutoSync(); }},
                    parent) {}

SyncLifecycle::~SyncLifecycle() { disconnect(stateConnection_); }

bool SyncLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_ && event->type() == QEvent::Paint && !scheduled_) {
    scheduled_ = true;
    // After the frame is done, not inside its painting.
    QTimer::singleShot(0, this, [this] { firstFrame(); });
  }
  return QWidget::eventFilter(watched, event);
}

void SyncLifecycle::paintEvent(QPaintEvent* event) {
  if (!scheduled_) {
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { firstFrame(); });
  }
  QWidget::paintEvent(event);
}

void SyncLifecycle::firstFrame() {
  if (started_) return;
  started_ = true;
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
