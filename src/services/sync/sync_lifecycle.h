#pragma once
// The view around the root view: it shows its child unchanged, and after the
// first frame starts the write trigger and an automatic sync, then asks for
// another each time the application comes back to the foreground.
#include <QWidget>
#include <functional>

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
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void firstFrame();
  void onApplicationState(Qt::ApplicationState state);

  QWidget* child_;
  Hooks hooks_;
  bool scheduled_ = false;
  bool started_ = false;
  Qt::ApplicationState lastState_;
  QMetaObject::Connection stateConnection_;
};
