// The binding status the pages show, the Feishu poll on a driven clock, and
// which addresses may reach the browser.
#include <gtest/gtest.h>

#include "engine/channel.h"
#include "kit/core/clock.h"
#include "services/sync/calendar_sync_controller.h"
#include "services/web_link.h"
#include "sync/sync_fixture.h"

namespace {

using fake_service::Calendar;
using fake_service::Fault;
using sync_test::Device;
using testing_support::waitUntil;

const std::string kEmail = "cal@example.com";
// Status reads are counted by requests to this path, and faults are injected on it.
const std::string kStatusPath = "/api/integrations/status";

// Only the two bound flags are set; every other field is left as default-constructed.
IntegrationsStatus statusOf(bool feishu, bool ics) {
  IntegrationsStatus s;
  s.feishu.bound = feishu;
  s.ics.bound = ics;
  return s;
}

TEST(CalendarSyncState, SummaryNamesWhatIsBound) {
  const struct {
    std::optional<IntegrationsStatus> status;
    const char* summary;
  } cases[] = {
      {std::nullopt, "未绑定"},
      {statusOf(false, false), "未绑定"},
      {statusOf(true, false), "飞书已绑定"},
      {statusOf(false, true), "订阅链接已绑定"},
      {statusOf(true, true), "飞书 + 订阅链接已绑定"},
  };
  // A missing status and one with nothing bound give the same summary.
  for (const auto& c : cases) {
    EXPECT_EQ((CalendarSyncState{c.status, false}.summary()), QString::fromUtf8(c.summary)) << c.summary;
  }
}

class CalendarControllerTest : public sync_test::ServiceTest {
 protected:
  // Each test starts with an account on the fake service and device "a" signed in to it.
  CalendarControllerTest() {
    fake.createAccount(kEmail, "secret1");
    dev->signIn(fake, kEmail);
  }
  CalendarSyncController& calendars() { return dev->container->read(calendarSyncControllerProvider); }
  int statusReads() const { return fake.requestCount(kStatusPath); }
  // A request the program sent by now would have reached the service within this wait.
  bool noFurtherRead(int seen) { return !waitUntil([&] { return statusReads() > seen; }, 300); }
  // Moves the clock in small steps, letting answers land between them, until `done`.
  bool stepUntil(const std::function<bool()>& done) {
    // At most 200 steps of 250 ms, which is 50 s of clock time. Each step gives up to 30 ms of
    // real time for answers to land before the next advance.
    for (int i = 0; i < 200 && !done(); ++i) {
      clock->advance(250);
      waitUntil(done, 30);
    }
    return done();
  }

  // Members initialise in declaration order, so the fake clock exists before the device is made,
  // and it is destroyed after the device.
  kit::ScopedFakeClock clock;
  std::unique_ptr<Device> dev = device(QStringLiteral("a"));
};

TEST_F(CalendarControllerTest, RefreshReadsOnlyWhenSignedInAndKeepsWhatItKnewOnFailure) {
  // A second device that never signs in: its refresh must send no request and leave the state
  // empty.
  auto signedOut = device(QStringLiteral("b"));
  auto& outside = signedOut->container->read(calendarSyncControllerProvider);
  sync_test::await(outside.refresh());
  EXPECT_EQ(statusReads(), 0);
  EXPECT_FALSE(outside.state().status);
  EXPECT_FALSE(outside.state().loading);

  // Binding the subscription link through the API first gives refresh something to find.
  sync_test::await(dev->container->read(integrationsApiProvider).bindIcs(QStringLiteral("https://c.example/a.ics")));
  // loading is checked while the read is still in flight, before it is awaited.
  auto running = calendars().refresh();
  EXPECT_TRUE(calendars().state().loading);
  sync_test::await(running);
  ASSERT_TRUE(calendars().state().status);
  EXPECT_TRUE(calendars().state().status->ics.bound);
  EXPECT_EQ(calendars().state().status->ics.url, "https://c.example/a.ics");
  EXPECT_FALSE(calendars().state().loading);

  // A refused read, whether 401 or 503, keeps the status read before it and still ends loading.
  for (int status : {401, 503}) {
    fake.injectFault(kStatusPath, Fault{status, "", 0, 0, false, 1});
    sync_test::await(calendars().refresh());
    ASSERT_TRUE(calendars().state().status) << status;
    EXPECT_TRUE(calendars().state().status->ics.bound) << status;
    EXPECT_FALSE(calendars().state().loading) << status;
  }
  // After the 401, the stored sync token is still there.
  EXPECT_TRUE(dev->secure->contains(QString::fromLatin1(SyncPrefs::kToken))) << "only the sync signs out";
}

TEST_F(CalendarControllerTest, FeishuWaitReadsEveryIntervalPassesOverRefusalsAndAnswersOnceBound) {
  // The requests made while starting are cleared, so statusReads counts only the wait's own reads.
  sync_test::await(dev->container->read(integrationsApiProvider).startFeishu());
  fake.clearRequests();
  fake.injectFault(kStatusPath, Fault{503, "", 0, 0, false, 1});
  auto bound = calendars().waitForFeishuBound([] { return true; }, 60'000);

  // Nothing is read at 2,999 ms and the first read comes at 3,000 ms, which makes the interval 3
  // s.
  clock->advance(2'999);
  EXPECT_TRUE(noFurtherRead(0)) << "the first read waits one interval";
  clock->advance(1);
  ASSERT_TRUE(waitUntil([&] { return statusReads() == 1; }));
  // The refusal is passed over: the next read shows a pending authorisation.
  ASSERT_TRUE(stepUntil([&] { return statusReads() == 2 && calendars().state().status; }));
  EXPECT_TRUE(calendars().state().status->feishu.pending);
  EXPECT_FALSE(bound.isFinished());

  // Once the service confirms, the next read reports bound and the wait finishes with true.
  fake.confirmFeishu(kEmail);
  ASSERT_TRUE(stepUntil([&] { return bound.isFinished(); }));
  EXPECT_TRUE(bound.result());
  EXPECT_TRUE(calendars().state().status->feishu.bound);
  EXPECT_FALSE(calendars().state().loading);
  const int reads = statusReads();
  // Ten more seconds of clock time bring no further reads once the wait has ended.
  clock->advance(10'000);
  EXPECT_TRUE(noFurtherRead(reads)) << "a finished wait reads no more";
}

TEST_F(CalendarControllerTest, EachWayAWaitEnds) {
  // The sheet is gone at the first tick: no read at all.
  auto gone = calendars().waitForFeishuBound([] { return false; }, 60'000);
  clock->advance(3'000);
  ASSERT_TRUE(waitUntil([&] { return gone.isFinished(); }));
  EXPECT_FALSE(gone.result());
  EXPECT_TRUE(noFurtherRead(0));

  // The deadline: 5 s allow a read at 3 s and one more after it, then false.
  auto late = calendars().waitForFeishuBound([] { return true; }, 5'000);
  // Nothing was bound, so this wait ends false; "gone" made no reads, so both counted reads belong
  // to this wait.
  ASSERT_TRUE(stepUntil([&] { return late.isFinished(); }));
  EXPECT_FALSE(late.result());
  EXPECT_EQ(statusReads(), 2);

  // A failure that is not the service's ends the wait and passes on.
  auto broken = calendars().waitForFeishuBound([]() -> bool { throw std::runtime_error("坏了"); }, 60'000);
  // The predicate's exception surfaces from the wait's future rather than being passed over like a
  // refusal.
  clock->advance(3'000);
  ASSERT_TRUE(waitUntil([&] { return broken.isFinished(); }));
  EXPECT_THROW(broken.waitForFinished(), std::runtime_error);

  // The controller goes with its container: the wait answers false.
  auto disposed = calendars().waitForFeishuBound([] { return true; }, 60'000);
  // Shutting the device down disposes its container while the wait is pending.
  dev->shutDown();
  ASSERT_TRUE(waitUntil([&] { return disposed.isFinished(); }));
  EXPECT_FALSE(disposed.result());
}

TEST(WebLink, OnlyWebAddressesReachTheOpener) {
  QStringList opened;
  auto& opener = engine::channel(QStringLiteral("url_launcher"));
  // The launch handler is replaced by one that records each url and answers true.
  opener.setMethodHandler(QStringLiteral("launch"), [&](const QVariant& arguments) {
    opened << arguments.toMap().value(QStringLiteral("url")).toString();
    return kit::readyFuture(QVariant(true));
  });
  const struct {
    const char* address;
    const char* opens;  // what the opener gets, if anything
  } cases[] = {
      {"https://open.example.com/device?code=AB", "https://open.example.com/device?code=AB"},
      {"HTTP://Example.com/x", "http://example.com/x"},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"tavrin://daily", nullptr},
      {"ftp://files.example.com/a", nullptr},
      {"https:///no-host", nullptr},
      {"/relative/path", nullptr},
      {"https://", nullptr},
      {"http://exa mple.com", nullptr},
      {"", nullptr},
  };
  // For each case, browsable and openInBrowser must agree, and the opener must see either the
  // normalised address or nothing. For example, an upper-case scheme and host come out lower-case.
  for (const auto& c : cases) {
    opened.clear();
    const QString address = QString::fromUtf8(c.address);
    EXPECT_EQ(web_link::browsable(address).has_value(), c.opens != nullptr) << c.address;
    EXPECT_EQ(testing_support::await(web_link::openInBrowser(address)), c.opens != nullptr) << c.address;
    EXPECT_EQ(opened, c.opens ? QStringList{QString::fromUtf8(c.opens)} : QStringList{}) << c.address;
  }

  // An opener that declines answers false; one that fails passes its failure on.
  opener.setMethodHandler(QStringLiteral("launch"), [](const QVariant&) { return kit::readyFuture(QVariant(false)); });
  EXPECT_FALSE(testing_support::await(web_link::openInBrowser(QStringLiteral("https://example.com"))));
  opener.setMethodHandler(QStringLiteral("launch"), [](const QVariant&) {
    return kit::failedFuture<QVariant>(engine::PlatformException(QStringLiteral("无法打开")));
  });
  EXPECT_ANY_THROW(testing_support::await(web_link::openInBrowser(QStringLiteral("https://example.com"))));
  // The handler is removed so the fake opener does not outlive this test.
  opener.removeMethodHandler(QStringLiteral("launch"));
}

}  // namespace
