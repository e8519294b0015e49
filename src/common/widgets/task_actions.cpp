#include "common/widgets/task_actions.h"

#include <QPromise>
#include <QWidget>
#include <memory>

#include "common/widgets/write_failure.h"
#include "data/repos/task_repo.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"

namespace task_actions {

namespace {

// Runs `report` once `written` settles and answers a future that settles
// after it, failed when the write failed. Tied to the bar host: when the
// window goes first, nothing is said and the answer ends cancelled.
template <class T, class Report>
QFuture<void> reported(QFuture<T> written, kit::SnackBarHost* bars, Report report) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> answer = promise->future();
  // Should the report itself throw, onSettled drops the failure and the
  // promise, going with the handler, ends the answer cancelled.
  kit::onSettled(written, bars, [promise, report = std::move(report)](kit::Result<T> done) {
    report(done);
    if (!done) {
      const kit::Error& error = done.error();
      promise->setException(error.exception ? error.exception : std::make_exception_ptr(kit::Failure(error.message)));
    }
    promise->finish();
  });
  return answer;
}

QFuture<void> refused(kit::SnackBarHost& bars, const QString& refusal) {
  sayRefused(bars, refusal);
  return kit::failedFuture<void>(kit::StateError(refusal));
}

}  // namespace

void sayRefused(kit::SnackBarHost& bars, const QString& refusal) {
  kit::SnackBarOptions options;
  options.showAtOnce = true;  // the answer to what the user just did
  bars.show(refusal, options);
}

QFuture<void> remove(const Where& where, qint64 taskId, const QString& doneText) {
  kit::ProviderContainer* container = &where.container;
  kit::SnackBarHost* bars = &where.snackBars;
  auto deleted = kit::attempt([&] { return container->read(taskRepoProvider).softDeleteTask(taskId); });
  return reported(deleted, bars, [container, bars, taskId, doneText](const kit::Result<int>& done) {
    if (!done) return write_failure::report(*bars, write_failure::kDelete, done.error());
    kit::SnackBarOptions options;
    options.actionLabel = kUndo;
    options.durationMs = kUndoBarMs;
    options.onAction = [container, bars, taskId] {
      auto restored = kit::attempt([&] { return container->read(taskRepoProvider).restoreTask(taskId); });
      kit::onSettled(restored, bars, [bars](kit::Result<int> back) {
        if (!back) write_failure::report(*bars, write_failure::kUndo, back.error());
      });
    };
    bars->show(doneText, options);
  });
}

QFuture<void> setStatus(const Where& where, qint64 taskId, TaskStatus status) {
  kit::SnackBarHost* bars = &where.snackBars;
  auto written = kit::attempt([&]() -> QFuture<int> {
    TaskRepo& repo = where.container.read(taskRepoProvider);
    switch (status) {
      case TaskStatus::Done: return repo.completeTask(taskId);
      case TaskStatus::Cancelled: return repo.cancelTask(taskId);
      case TaskStatus::Undone: return repo.markUndone(taskId);
      case TaskStatus::Open: return repo.reopenTask(taskId);
      case TaskStatus::Forwarded: break;
    }
    return kit::readyFuture(0);
  });
  // The only news is a failure: the list shows the stored state when its
  // live query re-emits.
  return reported(written, bars, [bars](const kit::Result<int>& done) {
    if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
  });
}

QFuture<void> forward(const Where& where, const Task& task, QDate day) {
  kit::SnackBarHost* bars = &where.snackBars;
  if (task.status != TaskStatus::Open) return refused(*bars, kForwardRefused);
  const qint64 taskId = task.id;
  auto forwarded = kit::attempt([&] { return where.container.read(taskRepoProvider).forwardTask(taskId, day); });
  return reported(forwarded, bars, [bars](const kit::Result<qint64>& done) {
    if (done) return;
    // The store's own refusal (no longer open, gone meanwhile) in its words.
    if (done.error().as<kit::StateError>()) return sayRefused(*bars, done.error().message);
    write_failure::report(*bars, write_failure::kSave, done.error());
  });
}

QFuture<void> returnToPool(const Where& where, const Task& task) {
  kit::SnackBarHost* bars = &where.snackBars;
  // Only an open task goes back to the pool, as only an open task can be
  // forwarded; a done or cancelled one would leave every list and its record.
  if (task.status != TaskStatus::Open) return refused(*bars, kPoolRefused);
  const qint64 taskId = task.id;
  auto moved = kit::attempt([&] { return where.container.read(taskRepoProvider).returnToMaster(taskId); });
  return reported(moved, bars, [bars](const kit::Result<int>& done) {
    if (!done) return write_failure::report(*bars, write_failure::kSave, done.error());
    bars->show(kBackInPool);
  });
}

QFuture<void> forwardOrReturn(const Where& where, const Task& task, std::optional<QDate> day) {
  return day ? forward(where, task, *day) : returnToPool(where, task);
}

}  // namespace task_actions
