/*
 * Exercises kit::ProviderContainer through small providers defined at namespace scope: a plain
 * object provider, a state provider with a provider derived from it, a keyed future family, and an
 * auto-disposing stream. Global counters record how often a builder or subscription runs. They are
 * shared by every test in the binary, so each test that checks a counter resets it first. Watches
 * are tied to an owner QObject. The tests check that dropping a watch, destroying its owner, or
 * destroying the container stops callbacks, ends subscriptions, or runs disposers.
 */
#include <gtest/gtest.h>

#include <QPromise>
#include <QTimer>

#include "kit/state/provider.h"
#include "support/wait.h"

using testing_support::waitUntil;

namespace {

struct Counter {
  int value = 0;
};

int builds = 0;
// Builds 41, so a read can tell the built value apart from the 5 an override supplies and the 7 a
// test writes.
const auto counterProvider = kit::provider<Counter>([](kit::Ref&) {
  ++builds;
  return Counter{41};
});

const auto nameProvider = kit::stateProvider<QString>([](kit::Ref&) { return QStringLiteral("甲"); });

// Derived from a state: rebuilt whenever the state changes.
const auto greetingProvider = kit::provider<QString>([](kit::Ref& ref) { return QStringLiteral("你好，") + ref.watch(nameProvider); });

int squareRuns = 0;
const auto squareFamily = kit::futureFamily<int, int>([](kit::Ref&, int n) {
  ++squareRuns;
  return kit::readyFuture(n * n);
});

// A stream that counts its live subscriptions, to see auto-disposal stop it.
int liveStreams = 0;
// Holds the live subscription's data callback so a test can push values into the stream. Ending
// the subscription clears it again.
std::function<void(int)> pushValue;
const auto tickerProvider = kit::streamProvider<int>(
    [](kit::Ref&) {
      return kit::Stream<int>([](kit::Stream<int>::DataFn onData, kit::Stream<int>::ErrorFn) {
        ++liveStreams;
        pushValue = onData;
        return kit::Subscription([] {
          --liveStreams;
          pushValue = nullptr;
        });
      });
    },
    kit::AutoDispose);

}  // namespace

TEST(ProviderContainer, ObjectProviderIsBuiltOnceAndSharedByReads) {
  builds = 0;
  kit::ProviderContainer c;
  EXPECT_EQ(c.read(counterProvider).value, 41);
  // read hands back the one shared Counter, so this write shows in the next read and the builder
  // has still run only once.
  c.read(counterProvider).value = 7;
  EXPECT_EQ(c.read(counterProvider).value, 7);
  EXPECT_EQ(builds, 1);
}

TEST(ProviderContainer, ContainersAreIndependentAndOverridable) {
  kit::ProviderContainer a;
  kit::ProviderContainer b({kit::overrideWithValue(counterProvider, std::make_shared<Counter>(Counter{5}))});
  EXPECT_EQ(a.read(counterProvider).value, 41);
  EXPECT_EQ(b.read(counterProvider).value, 5);
}

TEST(ProviderContainer, StateChangeReachesWatchersAndRebuildsDependents) {
  kit::ProviderContainer c;
  QObject owner;
  QStringList seen;
  auto w = c.watch(greetingProvider, &owner, [&](const QString& s) { seen << s; });
  c.setState(nameProvider, QStringLiteral("乙"));
  // The watch hears the current value when it is made, then again after the state change rebuilds
  // greetingProvider, giving two entries.
  EXPECT_EQ(seen, (QStringList{"你好，甲", "你好，乙"}));
  w.reset();
  c.setState(nameProvider, QStringLiteral("丙"));
  EXPECT_EQ(seen.size(), 2);  // a dropped watch hears nothing
}

TEST(ProviderContainer, FamilyMembersAreKeyedAndFuturesSettleAsync) {
  squareRuns = 0;
  kit::ProviderContainer c;
  QObject owner;
  std::optional<int> got;
  auto w = c.watch(squareFamily(12), &owner, [&](const kit::AsyncValue<int>& v) {
    if (v.hasValue()) got = v.value();
  });
  EXPECT_FALSE(got);  // loading first
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(*got, 144);
  // Key 12 is already cached, so it does not run again, while key 3 is a new member; the run count
  // goes from 1 to 2.
  c.read(squareFamily(12));
  c.read(squareFamily(3));
  EXPECT_EQ(squareRuns, 2);
  c.invalidate(squareFamily(12));  // watched, so it re-runs at once
  EXPECT_EQ(squareRuns, 3);
  EXPECT_TRUE(c.read(squareFamily(12)).hasValue());  // keeps the previous value while reloading
}

TEST(ProviderContainer, AutoDisposeStreamStopsWhenLastWatcherGoes) {
  liveStreams = 0;
  kit::ProviderContainer c;
  std::vector<int> seen;
  {
    QObject owner;
    auto w = c.watch(tickerProvider, &owner, [&](const kit::AsyncValue<int>& v) {
      if (v.hasValue()) seen.push_back(v.value());
    });
    EXPECT_EQ(liveStreams, 1);
    pushValue(1);
    pushValue(2);
  }  // owner and watch go
  ASSERT_TRUE(waitUntil([&] { return liveStreams == 0; }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(ProviderContainer, DestroyedOwnerStopsCallbacksEvenIfWatchIsKept) {
  liveStreams = 0;
  kit::ProviderContainer c;
  int calls = 0;
  kit::Watch kept;
  {
    QObject owner;
    kept = c.watch(tickerProvider, &owner, [&](const kit::AsyncValue<int>&) { ++calls; });
  }
  ASSERT_TRUE(waitUntil([&] { return liveStreams == 0; }));
  EXPECT_EQ(calls, 1);
}

// A page re-watches on every day change for as long as it lives: each
// watch given up lets go of its hold on the owner, and the owner's death
// still ends the watch that is kept.
TEST(ProviderContainer, AWatchGivenUpLeavesNoConnectionOnItsOwner) {
  struct Owner : QObject {
    int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject*))); }
  };
  kit::ProviderContainer c;
  auto owner = std::make_unique<Owner>();
  int calls = 0;
  kit::Watch w;
  // Each assignment replaces the previous watch, so after 50 watches only one connection on the
  // owner's destroyed signal remains. Moving the watch keeps that count at 1.
  for (int i = 0; i < 50; ++i) w = c.watch(squareFamily(i), owner.get(), [&](const kit::AsyncValue<int>&) { ++calls; });
  EXPECT_EQ(owner->destroyedReceivers(), 1);
  kit::Watch moved = std::move(w);
  EXPECT_EQ(owner->destroyedReceivers(), 1);
  ASSERT_TRUE(waitUntil([&] { return calls >= 51; }));
  owner.reset();
  EXPECT_FALSE(moved.active()) << "the owner's end still ends the kept watch";
}

TEST(ProviderContainer, ContainerDisposalRunsDisposersNewestFirst) {
  QStringList order;
  const auto base = kit::provider<int>([&](kit::Ref& ref) {
    ref.onDispose([&] { order << "base"; });
    return 1;
  });
  // top reads base inside its builder, so base is built first. Disposal runs newest first, which
  // puts top's disposer before base's.
  const auto top = kit::provider<int>([&, base](kit::Ref& ref) {
    ref.onDispose([&] { order << "top"; });
    return ref.read(base) + 1;
  });
  {
    kit::ProviderContainer c;
    EXPECT_EQ(c.read(top), 2);
  }
  EXPECT_EQ(order, (QStringList{"top", "base"}));
}
