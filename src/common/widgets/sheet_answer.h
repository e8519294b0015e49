#pragma once
// The answer of a sheet that first loads what it shows: a future that
// settles exactly once, with nothing when the calling view goes away before
// the sheet could open, when loading fails, or when the sheet is dismissed.
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <memory>
#include <optional>

namespace sheet_answer {

template <class T>
class Pending {
 public:
  Pending() { promise_.start(); }
  QFuture<std::optional<T>> future() { return promise_.future(); }
  void settle(std::optional<T> value) {
    if (settled_) return;
    settled_ = true;
    promise_.addResult(std::move(value));
    promise_.finish();
  }
  bool settled() const { return settled_; }

 private:
  QPromise<std::optional<T>> promise_;
  bool settled_ = false;
};

// A pending answer that gives nothing if `context` is destroyed first.
template <class T>
std::shared_ptr<Pending<T>> pendingFor(QObject* context) {
  auto pending = std::make_shared<Pending<T>>();
  if (!context) {
    pending->settle(std::nullopt);
  } else {
    QObject::connect(context, &QObject::destroyed, [pending] { pending->settle(std::nullopt); });
  }
  return pending;
}

// Settles `pending` with whatever `sheet` answers.
template <class T>
void forward(QFuture<std::optional<T>> sheet, std::shared_ptr<Pending<T>> pending) {
  sheet.then([pending](QFuture<std::optional<T>> done) {
    try {
      pending->settle(done.resultCount() > 0 ? done.result() : std::nullopt);
    } catch (...) {
      pending->settle(std::nullopt);
    }
  });
}

}  // namespace sheet_answer
