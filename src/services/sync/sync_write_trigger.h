#pragma once
// Starts a sync a few seconds after local writes settle.
//
// It listens to the table notices of the nine synced tables (any writer, the
// sync itself included, so a sync that wrote pulled rows is followed by one
// more) and re-arms its timer on each; a timer that fires while a sync runs
// re-arms instead of waiting. The timer runs on the monotonic clock seam.
#include <QObject>
#include <functional>
#include <memory>

#include "kit/core/stream.h"

class SyncController;

class SyncWriteTrigger : public QObject {
  Q_OBJECT
 public:
  // Calls `onWrite` after each committed write to a synced table, for as long
  // as the returned subscription is kept.
  using TableListener = std::function<kit::Subscription(std::function<void()> onWrite)>;

  SyncWriteTrigger(std::shared_ptr<SyncController> controller, TableListener listen, qint64 debounceMs,
                   QObject* parent = nullptr);
  ~SyncWriteTrigger() override;

  void start();
  bool listening() const { return subscription_.active(); }
  bool pending() const { return timer_.active(); }

 private:
  bool enabled() const;
  void arm();
  void fire();

  std::shared_ptr<SyncController> controller_;
  TableListener listen_;
  qint64 debounceMs_;
  kit::Subscription subscription_;
  kit::Subscription timer_;
};
