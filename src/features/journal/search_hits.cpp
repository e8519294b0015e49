/*
 * Runs the journal, task and appendix searches together and merges their three lists into one
 * SearchHits future. Each query's future goes to collect, whose continuation locks a shared
 * Gather, stores its list and counts down the pending answers. When the count reaches zero, the
 * merged hits are added and the promise finishes. The first failure or cancellation sets the
 * exception and finishes the promise instead, and any answer after that is ignored.
 */
#include "features/journal/search_hits.h"

#include <QPromise>
#include <exception>
#include <memory>
#include <mutex>

#include "data/repos/appendix_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"

namespace {

// The three answers as they arrive, on whichever thread settles each.
struct Gather {
  std::mutex lock;
  QPromise<SearchHits> promise;
  SearchHits hits;
  // One per query that searchEverywhere collects, so adding a query means raising this count.
  int left = 3;
  bool failed = false;
};

template <class T, class Store>
void collect(QFuture<T> future, const std::shared_ptr<Gather>& gather, Store store) {
  future.then([gather, store](QFuture<T> settled) {
    std::lock_guard guard(gather->lock);
    // Once failed, the promise is already finished, so nothing more is stored or counted.
    if (gather->failed) return;
    try {
      settled.waitForFinished();  // rethrows the query's failure
      // A canceled future, or one with no result, counts as a failure, so the answer never
      // finishes without its lists.
      if (settled.isCanceled() || settled.resultCount() == 0) throw kit::StateError(QStringLiteral("操作已取消"));
      store(gather->hits, settled.result());
    } catch (...) {
      gather->failed = true;
      gather->promise.setException(std::current_exception());
      gather->promise.finish();
      return;
    }
    if (--gather->left == 0) {
      gather->promise.addResult(std::move(gather->hits));
      gather->promise.finish();
    }
  });
}

}  // namespace

QFuture<SearchHits> searchEverywhere(kit::ProviderContainer& container, const QString& query) {
  auto gather = std::make_shared<Gather>();
  gather->promise.start();
  QFuture<SearchHits> answer = gather->promise.future();
  // A query that cannot even be started fails the answer like one that ran.
  collect(kit::attempt([&] { return container.read(journalRepoProvider).search(query); }), gather,
          [](SearchHits& hits, QList<JournalEntry> found) { hits.journal = std::move(found); });
  collect(kit::attempt([&] { return container.read(taskRepoProvider).searchTasks(query); }), gather,
          [](SearchHits& hits, QList<Task> found) { hits.tasks = std::move(found); });
  collect(kit::attempt([&] { return container.read(appendixRepoProvider).search(query); }), gather,
          [](SearchHits& hits, QList<AppendixPage> found) { hits.appendix = std::move(found); });
  return answer;
}
