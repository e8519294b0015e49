// The start-up sequence: order of the steps, the one override, and the
// message box that stands between a failed preference load and an exit.
#include "app/start_up.h"

#include <QMessageBox>
#include <QPromise>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/orvanta_app.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "services/secure_store.h"
#include "services/sync/sync_providers.h"
#include "support/scratch.h"
#include "support/wait.h"

namespace {

// The root view start-up builds opens its database by the standard data
// folder: a scratch one here, not the developer's.
class StartUp : public ::testing::Test {
  // The scratch home is a fixture member, so it is set up before each test body runs and lives
  // until that test ends, covering every database the root view opens.
  testing_support::ScratchHome home_{QStringLiteral("start-up")};
};

using Prefs = std::shared_ptr<kit::SharedPreferences>;

// Records what the stubbed steps saw: the order they ran in, each exit code asked for, and the
// widget handed over as the root view.
struct Recorder {
  QStringList steps;
  QList<int> exits;
  QWidget* wrapped = nullptr;
};

// Every step first appends its name to r.steps. The notification and preference steps then return
// whatever future the caller's factory gives, so each test decides whether that future is pending,
// ready, failed or thrown. r is captured by reference, so the Recorder must outlive the start-up
// it records.
StartUpSteps recordingSteps(Recorder& r, std::function<QFuture<void>()> notifications,
                            std::function<QFuture<Prefs>()> prefs) {
  StartUpSteps s;
  s.initBindings = [&r] { r.steps << "bindings"; };
  s.initNotifications = [&r, notifications] {
    r.steps << "notifications";
    return notifications();
  };
  s.loadPreferences = [&r, prefs] {
    r.steps << "preferences";
    return prefs();
  };
  // Returns the root unchanged, so the widget start-up installs is the one recorded in r.wrapped.
  s.wrapRootView = [&r](kit::ProviderContainer&, QWidget* root) {
    r.steps << "root view";
    r.wrapped = root;
    return root;
  };
  // Only records the code instead of ending the process, so a test can see whether start-up asks
  // to quit, when, and with which code.
  s.exit = [&r](int code) { r.exits << code; };
  return s;
}

TEST_F(StartUp, EachStepWaitsForTheOneBeforeAndTheRootViewGetsTheLoadedStore) {
  QWidget host;
  new QVBoxLayout(&host);
  Recorder r;
  // An unfinished promise keeps the notification step's future pending until finish() is called
  // further down, which lets the test look at start-up mid-way.
  QPromise<void> notifications;
  notifications.start();
  const Prefs store = kit::SharedPreferences::inMemory({{"guideSeen", true}});
  auto done = startUp(&host, recordingSteps(r, [&] { return notifications.future(); }, [&] { return kit::readyFuture(store); }));

  // With notifications still pending, settling the event loop must leave exactly two steps run:
  // preferences may not start before the notification future finishes.
  EXPECT_TRUE(testing_support::settle());
  EXPECT_EQ(r.steps, (QStringList{"bindings", "notifications"})) << "the store waits for the notification service";
  notifications.finish();
  // Once the promise finishes, preferences and the root view follow, and the future yields the
  // container start-up built.
  kit::ProviderContainer* container = testing_support::await(done);

  EXPECT_EQ(r.steps, (QStringList{"bindings", "notifications", "preferences", "root view"}));
  auto* app = qobject_cast<OrvantaApp*>(r.wrapped);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->parentWidget(), &host);
  EXPECT_EQ(app->windowTitle(), "Tavrin");
  EXPECT_EQ(app->router().currentLocation(), "/daily");
  // Compares addresses, not contents: the provider must serve the very store object the loader
  // returned.
  EXPECT_EQ(&container->read(sync_providers::sharedPrefsProvider), store.get());
  EXPECT_TRUE(r.exits.isEmpty());
  delete app;
}

TEST_F(StartUp, TheSecureStoreIsOpenedOnThePreferencesBeforeTheContainerExists) {
  QWidget host;
  Recorder r;
  auto steps = recordingSteps(r, [] { return kit::readyFuture(); },
                              [] { return kit::readyFuture(kit::SharedPreferences::inMemory({{"sync.email", "a@b.cn"}})); });
  std::shared_ptr<kit::SharedPreferences> seen;
  // Seeded with a token entry, so the store this override returns is not an empty one.
  auto secure = std::make_shared<InMemorySecureStore>(QHash<QString, QString>{{SecureStore::kToken, "t"}});
  // The override runs after preferences and before the root view. It receives the loaded
  // preferences object, which is checked below against the provider by pointer.
  steps.openSecureStore = [&](std::shared_ptr<kit::SharedPreferences> prefs) -> std::shared_ptr<SecureStore> {
    r.steps << "secure store";
    seen = prefs;
    return secure;
  };
  kit::ProviderContainer* container = testing_support::await(startUp(&host, std::move(steps)));
  EXPECT_EQ(r.steps, (QStringList{"bindings", "notifications", "preferences", "secure store", "root view"}));
  EXPECT_EQ(seen.get(), &container->read(sync_providers::sharedPrefsProvider));
  EXPECT_EQ(&container->read(secureStoreProvider), secure.get());
  delete host.findChild<OrvantaApp*>();
}

TEST_F(StartUp, ASecureStoreThatCannotBeOpenedStillStartsWithSecretsInMemory) {
  QWidget host;
  Recorder r;
  auto steps = recordingSteps(r, [] { return kit::readyFuture(); },
                              [] { return kit::readyFuture(kit::SharedPreferences::inMemory()); });
  // The opener throws instead of returning a store. Start-up must still finish, with a secure
  // store whose persistent() is false.
  steps.openSecureStore = [](std::shared_ptr<kit::SharedPreferences>) -> std::shared_ptr<SecureStore> {
    throw kit::Failure(QStringLiteral("钥匙串不可用"));
  };
  kit::ProviderContainer* container = testing_support::await(startUp(&host, std::move(steps)));
  EXPECT_FALSE(container->read(secureStoreProvider).persistent());
  delete host.findChild<OrvantaApp*>();
}

TEST_F(StartUp, AFailedNotificationServiceDoesNotStopStartUp) {
  QWidget host;
  Recorder r;
  // The notification step's future fails, yet the container is still non-null and the root view is
  // still built.
  auto done = startUp(&host, recordingSteps(
                                 r, [] { return kit::failedFuture<void>(kit::Failure(QStringLiteral("通知不可用"))); },
                                 [] { return kit::readyFuture(kit::SharedPreferences::inMemory()); }));
  EXPECT_NE(testing_support::await(done), nullptr);
  EXPECT_NE(host.findChild<OrvantaApp*>(), nullptr);
  delete host.findChild<OrvantaApp*>();
}

TEST_F(StartUp, AStoreThatCannotBeLoadedIsReportedAndTheProgramExitsWithOne) {
  QWidget host;
  host.show();
  Recorder r;
  // The preference future fails with a kit::Failure. The start-up future then ends in
  // kit::StateError, no root view is made, and a message box carries the failure's own message as
  // its informative text.
  auto done = startUp(&host, recordingSteps(r, [] { return kit::readyFuture(); }, [] {
    return kit::failedFuture<Prefs>(kit::Failure(QStringLiteral("偏好服务没有回应")));
  }));
  ASSERT_TRUE(testing_support::waitFor(done));
  EXPECT_THROW(done.waitForFinished(), kit::StateError);
  EXPECT_EQ(host.findChild<OrvantaApp*>(), nullptr) << "no root view over a missing store";
  EXPECT_FALSE(r.steps.contains("root view"));

  auto* box = host.findChild<QMessageBox*>(QStringLiteral("startUpFailure"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), preferencesFailedText());
  EXPECT_EQ(box->informativeText(), "偏好服务没有回应");
  // The exit waits on the box: nothing is recorded until it is closed, and accepting it asks for
  // exit code 1.
  EXPECT_TRUE(r.exits.isEmpty()) << "the user reads the message first";
  box->accept();
  EXPECT_EQ(r.exits, QList<int>{1});
}

TEST_F(StartUp, ALoaderThatThrowsIsAFailedLoadNotACrash) {
  QWidget host;
  Recorder r;
  // This loader throws before it ever returns a future. It must take the same path as a failed
  // future: the box appears, and closing it with reject rather than accept still exits with 1.
  auto done = startUp(&host, recordingSteps(r, [] { return kit::readyFuture(); },
                                            []() -> QFuture<Prefs> { throw std::runtime_error("no channel"); }));
  ASSERT_TRUE(testing_support::waitFor(done));
  auto* box = host.findChild<QMessageBox*>(QStringLiteral("startUpFailure"));
  ASSERT_NE(box, nullptr);
  box->reject();
  EXPECT_EQ(r.exits, QList<int>{1});
}

}  // namespace
