// kit::attempt: a call that throws before it returns its future settles as a
// failure that carries the thrown message, whatever the call returns.
#include <gtest/gtest.h>

#include "kit/core/result.h"
#include "support/wait.h"

using testing_support::waitFor;

namespace {

// Waits for the future to finish, failing the test if it never does, then turns it into a Result
// so each check can read either the value or the error.
template <class T>
kit::Result<T> settled(QFuture<T> future) {
  EXPECT_TRUE(waitFor(future));
  return kit::collect(future);
}

}  // namespace

// The three calls differ only in what they return: a future, nothing, and a plain value. The throw
// comes before each return, so the same failure must arrive whatever the return shape.
TEST(Attempt, ASynchronousThrowBecomesAFailedFutureOfTheSameType) {
  const auto refuse = [] { throw kit::StateError(QStringLiteral("记录不存在")); };

  kit::Result<int> fromFuture = settled(kit::attempt([&]() -> QFuture<int> {
    refuse();
    return kit::readyFuture(1);
  }));
  ASSERT_FALSE(fromFuture);
  EXPECT_EQ(fromFuture.error().message, "记录不存在");
  EXPECT_NE(fromFuture.error().as<kit::StateError>(), nullptr) << "the original exception travels with it";

  kit::Result<void> fromVoid = settled(kit::attempt([&] { refuse(); }));
  ASSERT_FALSE(fromVoid);
  EXPECT_EQ(fromVoid.error().message, "记录不存在");

  kit::Result<QString> fromValue = settled(kit::attempt([&]() -> QString {
    refuse();
    return {};
  }));
  ASSERT_FALSE(fromValue);
  EXPECT_EQ(fromValue.error().message, "记录不存在");
}

TEST(Attempt, WhatTheCallReturnsPassesThrough) {
  QPromise<int> later;
  later.start();
  // The promise is started but not finished, so an unfinished result shows attempt hands back the
  // callee's own future. Finishing it with 7 then settles that same future.
  QFuture<int> pending = kit::attempt([&] { return later.future(); });
  EXPECT_FALSE(pending.isFinished()) << "a running future is handed back, not waited for";
  later.addResult(7);
  later.finish();
  EXPECT_EQ(settled(pending).value(), 7);

  EXPECT_EQ(settled(kit::attempt([] { return QStringLiteral("值"); })).value(), "值");
  EXPECT_TRUE(settled(kit::attempt([] {})));
  // A future that already carries a failure is passed through rather than thrown, and its message
  // still reaches the Result.
  kit::Result<int> failed = settled(kit::attempt([] { return kit::failedFuture<int>(kit::StateError(QStringLiteral("磁盘已满"))); }));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "磁盘已满");
}
