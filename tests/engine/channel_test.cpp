/*
 * Tests named engine channels: method handlers reached through invoke, failed futures for missing
 * or throwing handlers, event listeners held by subscriptions, and the PluginRegistry that owns
 * channels, registrars and adopted plugins. The registry is a process-wide singleton reached
 * through instance(), so the fixture resets it after every test to keep handlers and listeners
 * from reaching the next one.
 */
#include <gtest/gtest.h>

#include <QPromise>

#include "engine/channel.h"
#include "kit/core/result.h"
#include "support/wait.h"

using testing_support::await;

namespace {

class ChannelTest : public ::testing::Test {
 protected:
  void TearDown() override { engine::PluginRegistry::instance().reset(); }
};

// Returns the message of an E exception, or a marker text when the future fails with another
// exception or does not fail, so a mismatch shows up in the assertion.
template <class E>
QString failureOf(QFuture<QVariant> future) {
  try {
    await(future);
  } catch (const E& e) {
    return e.message();
  } catch (...) {
    return QStringLiteral("<other exception>");
  }
  return QStringLiteral("<no failure>");
}

TEST_F(ChannelTest, InvokeReachesTheHandlerWithItsArgumentsAndAnswers) {
  engine::channel("calc").setMethodHandler("add", [](const QVariant& args) {
    const auto m = args.toMap();
    return kit::readyFuture(QVariant(m["a"].toInt() + m["b"].toInt()));
  });
  EXPECT_EQ(await(engine::channel("calc").invoke("add", QVariantMap{{"a", 2}, {"b", 40}})).toInt(), 42);
}

TEST_F(ChannelTest, MissingHandlerAndThrowingHandlerGiveFailedFutures) {
  // Nothing registered on the channel, and a method the channel lacks.
  EXPECT_TRUE(failureOf<engine::MissingPluginException>(engine::channel("nobody").invoke("x")).contains("nobody.x"));
  engine::channel("calc").setMethodHandler("add", [](const QVariant&) { return kit::readyFuture(QVariant(1)); });
  EXPECT_TRUE(failureOf<engine::MissingPluginException>(engine::channel("calc").invoke("sub")).contains("calc.sub"));

  engine::channel("calc").setMethodHandler("div", [](const QVariant&) -> QFuture<QVariant> {
    throw engine::PlatformException(QStringLiteral("除数为零"));
  });
  EXPECT_EQ(failureOf<engine::PlatformException>(engine::channel("calc").invoke("div")), QStringLiteral("除数为零"));

  engine::channel("calc").removeMethodHandler("add");
  EXPECT_FALSE(engine::channel("calc").hasHandler("add"));
}

TEST_F(ChannelTest, EventsReachListenersUntilTheirSubscriptionIsDropped) {
  auto& ch = engine::channel("events");
  QStringList seen;
  // Kept in `throwing` so the throwing listener stays registered while events are sent.
  auto throwing = ch.listen([](const QString&, const QVariant&) { throw std::runtime_error("listener bug"); });
  std::optional<kit::Subscription> sub =
      ch.listen([&](const QString& event, const QVariant& data) { seen << event + "=" + data.toString(); });
  ch.sendEvent("tap", "daily");  // the throwing listener must not stop delivery
  // Dropping the subscription unregisters its listener, so the later weekly event is not recorded.
  sub.reset();
  ch.sendEvent("tap", "weekly");
  EXPECT_EQ(seen, QStringList{"tap=daily"});
}

TEST_F(ChannelTest, SubscriptionOutlivingTheRegistryIsHarmless) {
  auto sub = engine::channel("events").listen([](const QString&, const QVariant&) {});
  // The registry is reset while `sub` is still alive; `sub` is then destroyed at scope end.
  engine::PluginRegistry::instance().reset();
  // Dropping `sub` after its channel is gone must not touch freed memory (ASan).
}

// Counts live instances through the shared counter, so the test can see when the registry releases
// an adopted plugin.
struct Probe {
  explicit Probe(int* alive) : alive_(alive) { ++*alive_; }
  ~Probe() { --*alive_; }
  int* alive_;
};

TEST_F(ChannelTest, RegistrarsKeepTheirOrderAndTheirPluginsUntilReset) {
  auto& registry = engine::PluginRegistry::instance();
  int alive = 0;
  auto& first = registry.registrarFor("B");
  // The registrar keeps the adopted Probe alive until reset, so alive goes from 1 to 0 there.
  first.adopt(std::make_shared<Probe>(&alive));
  registry.registrarFor("A");
  EXPECT_EQ(&registry.registrarFor("B"), &first);  // asking again gives the same registrar
  // Keys are listed in order of first request, not sorted.
  EXPECT_EQ(registry.registrationKeys(), (QStringList{"B", "A"}));
  EXPECT_EQ(&first.channel("x"), &registry.channel("x"));  // channels are shared by name
  EXPECT_EQ(alive, 1);
  registry.reset();
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(registry.registrationKeys().isEmpty());
}

}  // namespace
