#pragma once
// The home-screen feed: what a desktop widget beside the program would show
// of today's tasks and appointments. This build has no such widget, so a
// refresh after each sync has nothing to publish and completes at once; the
// service keeps its place in the sync path, and its sources, so one can be
// added without touching the controller.
#include <QFuture>
#include <QTimer>
#include <memory>

#include "data/app_database.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/task_repo.h"
#include "kit/core/result.h"
#include "kit/core/stream.h"
#include "kit/state/provider.h"

class HomeFeedService {
 public:
  HomeFeedService(std::shared_ptr<AppDatabase> db, std::shared_ptr<TaskRepo> tasks,
                  std::shared_ptr<AppointmentRepo> appointments)
      : db_(std::move(db)), tasks_(std::move(tasks)), appointments_(std::move(appointments)) {}
  // Stops a refresh timer and the store subscription, when there are any.
  ~HomeFeedService() {
    if (timer_) timer_->stop();
    subscription_.reset();
  }
  HomeFeedService(const HomeFeedService&) = delete;
  HomeFeedService& operator=(const HomeFeedService&) = delete;

  // Called by the sync controller after each successful sync.
  QFuture<void> syncNow() { return kit::readyFuture(); }

  bool publishing() const { return publishing_; }

 private:
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<TaskRepo> tasks_;
  std::shared_ptr<AppointmentRepo> appointments_;
  std::unique_ptr<QTimer> timer_;                   // none: nothing to refresh on a schedule
  std::optional<kit::Subscription> subscription_;   // none: nothing listens to the store
  bool publishing_ = false;
};

// Lives as long as the container.
inline const auto homeFeedProvider = kit::provider<HomeFeedService>([](kit::Ref& ref) {
  auto& c = ref.container();
  return std::make_shared<HomeFeedService>(c.readShared(databaseProvider), c.readShared(taskRepoProvider),
                                           c.readShared(appointmentRepoProvider));
});
