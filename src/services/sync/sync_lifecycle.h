#pragma once
// The view around the root view: it shows its child unchanged, and after the
// first frame starts the write trigger and an automatic sync, then asks for
// another each time the application comes back to the foreground.
//
// The first frame is the top-level window's: the root view's pages are
// opaque and cover this wrapper and any widget between it and the window, so
// none of those is ever painted. Once the wrapper is in a window it watches
// that window's expose and update events, which every frame goes through.
#include <QPointer>
#include <QWidget>
#include <functional>

class QWindow;

namespace kit {
class ProviderContainer;
}

class SyncLifecycle : public QWidget {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void()> firstFrame;  // start the write trigger, then an automatic sync
    std::function<void()> resumed;     // an automatic sync
  };

  SyncLifecycle(QWidget* child, Hooks hooks, QWidget* parent = nullptr);
  // The wrapper of the root view: the hooks reach the root container's
  // write trigger and sync controller.
  SyncLifecycle(kit::ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
  ~SyncLifecycle() override;

  bool started() const { return started_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void unwatchWindow();
  void frameSeen();
  void firstFrame();
  void onApplicationState(Qt::ApplicationState state);

  Hooks hooks_;
  QPointer<QWidget> topLevel_;
  QPointer<QWindow> window_;
  bool scheduled_ = false;
  bool started_ = false;
  Qt::ApplicationState lastState_;
  QMetaObject::Connection stateConnection_;
};
