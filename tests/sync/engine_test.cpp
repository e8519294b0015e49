// SyncEngine and SyncController against the fake service over real HTTP.
#include <gtest/gtest.h>

#include "kit/core/clock.h"
#include "services/sync/e2ee_crypto.h"
#include "sync_fixture.h"

using namespace sync_test;

namespace {

const std::string kEmail = "ann@example.com";

// Parses with exceptions disabled, so a body that is not valid JSON yields a discarded value
// instead of throwing inside a test.
Json bodyOf(const fake_service::RecordedRequest& r) { return Json::parse(r.body, nullptr, false); }

// Matches on the path field alone, since query parameters are kept separately in `query`, and
// keeps the recorded order so tests can index the first, second or third push or pull.
std::vector<fake_service::RecordedRequest> requestsTo(const fake_service::FakeService& fake, const std::string& path) {
  std::vector<fake_service::RecordedRequest> out;
  for (const auto& r : fake.requests())
    if (r.path == path) out.push_back(r);
  return out;
}

// Builds a live (not deleted) `governing_values` record whose `updatedAt` is the given stamp, so
// callers can control the order in which records are pulled.
fake_service::StoredRecord valueRecord(const std::string& uuid, long long updatedAt, const std::string& payload = R"({"name":"远端"})") {
  return fake_service::StoredRecord{"governing_values", uuid, payload, updatedAt, false, 0};
}

class EngineTest : public ServiceTest {
 protected:
  // Every test begins with device `a` signed in to a freshly created account on the fake service.
  void SetUp() override {
    fake.createAccount(kEmail, "secret1");
    a = device(QStringLiteral("a"));
    a->signIn(fake, kEmail);
  }
  // The recursive CTE counts i from 1 to `count` and inserts 'v'||i with updated_at = firstStamp -
  // 1 + i, so stamps run from firstStamp upward; for example, 2500 rows from 1000 get stamps
  // 1000..3499.
  void addValues(DbAccess db, int count, qint64 firstStamp) {
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO governing_values (uuid, updated_at, name) SELECT 'v' || i, %2 + i, '值' || i FROM n")
                .arg(count)
                .arg(firstStamp - 1));
  }
  std::unique_ptr<Device> a;
};

}  // namespace

// 2500 local rows push as batches of 1000, 1000 and 500, and the push watermark becomes the
// highest stamp sent.
TEST_F(EngineTest, PushGoesOutInBatchesOfAThousandAndMovesTheWatermark) {
  addValues(a->db(), 2500, 1000);
  await(a->engine().syncNow());

  auto pushes = requestsTo(fake, "/api/sync/push");
  ASSERT_EQ(pushes.size(), 3u);
  EXPECT_EQ(bodyOf(pushes[0])["records"].size(), 1000u);
  EXPECT_EQ(bodyOf(pushes[1])["records"].size(), 1000u);
  EXPECT_EQ(bodyOf(pushes[2])["records"].size(), 500u);
  // In stamp order, each record in the wire form.
  EXPECT_EQ(bodyOf(pushes[0])["records"][0].dump(),
            R"({"collection":"governing_values","uuid":"v1","payload":{"name":"值1","statement":"","rank":0},"updatedAt":1000,"deleted":false})");
  // 1000 + 2500 - 1 = 3499, which is the stamp of the last row that `addValues` wrote.
  EXPECT_EQ(a->prefInt(SyncPrefs::kLastPushedAt), 3499);
  EXPECT_EQ(fake.latest(kEmail).size(), 2500u);
  EXPECT_TRUE(a->prefInt(SyncPrefs::kLastSyncAt));
}

// The first run pushes all three rows and moves the watermark past them, so the second run finds
// nothing newer to push but still pulls.
TEST_F(EngineTest, NothingChangedMeansNoPushButStillAPull) {
  addValues(a->db(), 3, 1000);
  await(a->engine().syncNow());
  fake.clearRequests();
  await(a->engine().syncNow());
  EXPECT_EQ(fake.requestCount("/api/sync/push"), 0);
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 1);
}

// 1200 server records at 500 per page take three pulls, starting at positions 0, 500 and 1000, and
// leave the stored pull position at 1200.
TEST_F(EngineTest, PullFollowsPagesAndStoresThePosition) {
  for (int i = 0; i < 1200; ++i) fake.addRecord(kEmail, valueRecord("r" + std::to_string(i), 5000 + i));
  await(a->engine().syncNow());
  auto pulls = requestsTo(fake, "/api/sync/pull");
  ASSERT_EQ(pulls.size(), 3u);
  EXPECT_EQ(pulls[0].query.at("since"), "0");
  EXPECT_EQ(pulls[0].query.at("limit"), "500");
  EXPECT_EQ(pulls[1].query.at("since"), "500");
  EXPECT_EQ(pulls[2].query.at("since"), "1000");
  EXPECT_EQ(a->db().count("governing_values"), 1200);
  EXPECT_EQ(a->prefInt(SyncPrefs::kLastPulledSeq), 1200);

  fake.clearRequests();
  await(a->engine().syncNow());
  // The next run resumes from the stored position rather than from 0.
  EXPECT_EQ(requestsTo(fake, "/api/sync/pull").at(0).query.at("since"), "1200");
}

// In all three cases, the first two pages (records 0..999) are kept and the third page stores
// nothing, so the position stops at 1000. In the unreadable case, the bad task sits at index 1100
// inside that third page, and its 199 valid values roll back with it.
TEST_F(EngineTest, AFailureMidPullKeepsThePagesBeforeItAndTheirPosition) {
  // Pages are stored several to a transaction; a page that cannot be read
  // rolls back alone, and a request that fails still lets the pages fetched
  // before it be stored.
  struct Case {
    const char* name;
    bool unreadableRecord;
    std::optional<fake_service::Fault> fault;
  };
  const Case cases[] = {
      {"a page that cannot be read", true, std::nullopt},
      {"a request that fails", false, fake_service::Fault{503, R"({"message":"忙"})", 0, 0, false, 1, 2}},
      {"a connection that drops", false, fake_service::Fault{200, "", 0, 0, true, 1, 2}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a new account and device, so its record counts and prefs start empty.
    const std::string email = "mid" + std::to_string(++n) + "@example.com";
    fake.createAccount(email, "secret1");
    auto d = device(QStringLiteral("mid%1").arg(n));
    d->signIn(fake, email);
    for (int i = 0; i < 1200; ++i) {
      if (c.unreadableRecord && i == 1100)
        fake.addRecord(email, fake_service::StoredRecord{"tasks", "bad", R"({"title":12})", 5000 + i, false, 0});
      else
        fake.addRecord(email, valueRecord("r" + std::to_string(i), 5000 + i));
    }
    if (c.fault) fake.injectFault("/api/sync/pull", *c.fault);
    EXPECT_TRUE(d->syncNow().has_value());
    fake.clearFaults();
    // Requests are never cleared inside this loop, so the count accumulates: every case makes
    // three pulls, giving a total of 3·n after case n.
    EXPECT_EQ(fake.requestCount("/api/sync/pull"), 3 * n);
    EXPECT_EQ(d->db().count("governing_values"), 1000);
    EXPECT_EQ(d->db().count("tasks"), 0);
    EXPECT_EQ(d->prefInt(SyncPrefs::kLastPulledSeq), 1000);
    // The device is destroyed before the next case creates its own.
    d.reset();
  }
}

TEST_F(EngineTest, APageThatReportsMoreWithoutMovingForwardEndsTheRunAfterApplyingIt) {
  struct Case {
    const char* name;
    qint64 stored;   // the pull position before the run
    qint64 nextSeq;  // what every page answers, with more to come
  };
  // In each case, `nextSeq` is at or below the stored position while `hasMore` is true, so the
  // pull can never advance.
  const Case cases[] = {{"stays", 0, 0}, {"stays later on", 40, 40}, {"moves back", 40, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearFaults();
    fake.clearRequests();
    // The pull position and last-sync time are reset on each pass, so the assertions show only
    // what this case left behind.
    a->prefs->setInt(QString::fromLatin1(SyncPrefs::kLastPulledSeq), c.stored);
    a->prefs->remove(QString::fromLatin1(SyncPrefs::kLastSyncAt));
    // The uuid differs per case, so the check at 149 finds only the record this case's page
    // applied.
    const std::string uuid = std::string("s-") + c.name;
    fake.injectFault("/api/sync/pull",
                     fake_service::Fault{200,
                                         R"({"records":[{"collection":"governing_values","uuid":")" + uuid +
                                             R"(","payload":{"name":"卡住"},"updatedAt":7,"deleted":false,"serverSeq":1}],"nextSeq":)" +
                                             std::to_string(c.nextSeq) + R"(,"hasMore":true})",
                                         0, 0, false, -1});
    EXPECT_EQ(a->syncNow(), QStringLiteral("同步失败，请稍后再试"));
    EXPECT_EQ(fake.requestCount("/api/sync/pull"), 1);
    EXPECT_TRUE(a->db().one("governing_values", uuid.c_str()));
    // The record is applied, but the position, the last-sync time and the syncing flag all stay as
    // they were before the run.
    EXPECT_EQ(a->prefInt(SyncPrefs::kLastPulledSeq), c.stored);
    EXPECT_FALSE(a->prefInt(SyncPrefs::kLastSyncAt));
    EXPECT_FALSE(a->sync().state().syncing);
  }
}

// The first record is sealed with a key derived from a phrase this device never had, and the
// second is envelope-shaped but cannot be opened. Only the plain record is stored, and the two
// failures are counted in the message.
TEST_F(EngineTest, EnvelopesWithoutAKeyAreDroppedAndCounted) {
  auto cipher = E2ee::createKeyCheck(QStringLiteral("另一台的口令")).cipher;
  fake.addRecord(kEmail, valueRecord("enc", 10, cipher.encryptPayload(Json{{"name", "密"}}).dump()));
  fake.addRecord(kEmail, valueRecord("future-format", 11, R"({"e":2,"n":"AAAA","d":"AAAA"})"));
  fake.addRecord(kEmail, valueRecord("plain", 12));
  EXPECT_EQ(a->syncNow(), QStringLiteral("2 条记录无法解密，请检查加密口令"));
  EXPECT_FALSE(a->db().one("governing_values", "enc"));
  EXPECT_FALSE(a->db().one("governing_values", "future-format"));
  EXPECT_TRUE(a->db().one("governing_values", "plain"));
  // The position moves past them; an unlock resets it to fetch them again.
  EXPECT_EQ(a->prefInt(SyncPrefs::kLastPulledSeq), 3);
}

// The remote record is stamped an hour ahead of the current time.
TEST_F(EngineTest, AStampFromAClockAheadDoesNotHideLaterLocalWrites) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  fake.addRecord(kEmail, valueRecord("ahead", now + 3'600'000));
  a->syncNow();  // pulls it, keeping its stamp
  a->syncNow();  // sends it back once, carrying that stamp
  // Even after the ahead stamp is pushed back, the watermark stays below it. Had it taken that
  // stamp, the 'later' row, written at the current time, would look already pushed and be skipped.
  EXPECT_LT(*a->prefInt(SyncPrefs::kLastPushedAt), now + 3'600'000);

  a->db().exec(QStringLiteral("INSERT INTO governing_values (uuid, updated_at, name) VALUES ('later', %1, '本地')")
                   .arg(QDateTime::currentMSecsSinceEpoch()));
  a->syncNow();
  bool pushed = false;
  for (const auto& r : fake.latest(kEmail)) pushed = pushed || r.uuid == "later";
  EXPECT_TRUE(pushed);
}

TEST_F(EngineTest, ARunStopsWhenItsSessionEnds) {
  addValues(a->db(), 2, 1000);
  // Only the pull is delayed by 800 ms, so the push has finished while the pull is still waiting.
  fake.injectFault("/api/sync/pull", fake_service::Fault{0, "", 800, 0, false, 1});
  auto run = a->sync().syncNow();
  ASSERT_TRUE(testing_support::waitUntil([&] { return fake.requestCount("/api/sync/pull") == 1; }, kWaitMs));
  const auto pushedAt = a->prefInt(SyncPrefs::kLastPushedAt);
  // The session is cleared while the pull is in flight, and 191 seeds a value that the ending run
  // must not overwrite.
  await(SyncPrefs::clearSession(*a->prefs, *a->secure));
  a->prefs->setInt(QString::fromLatin1(SyncPrefs::kLastPushedAt), 1);  // what a new session might hold

  // The stale run returns no message, leaves the pull position and sync time unset, and leaves the
  // new session's watermark at 1.
  EXPECT_EQ(await(run), std::nullopt);
  EXPECT_TRUE(pushedAt);
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 1);
  EXPECT_FALSE(a->prefInt(SyncPrefs::kLastPulledSeq));
  EXPECT_FALSE(a->prefInt(SyncPrefs::kLastSyncAt));
  EXPECT_EQ(a->prefInt(SyncPrefs::kLastPushedAt), 1);
  EXPECT_FALSE(a->sync().state().syncing);
}

// ---- SyncController ----

TEST_F(EngineTest, SyncNowGuards) {
  // Running: a second call answers nothing and sends nothing.
  fake.injectFault("/api/sync/pull", fake_service::Fault{0, "", 500, 0, false, 1});
  // The first run is held by the delayed pull, which keeps `syncing` true while the second call is
  // made.
  auto first = a->sync().syncNow();
  EXPECT_TRUE(a->sync().state().syncing);
  // The overlapping call returns no message and sends nothing, and the first run still completes
  // and records `lastSyncAt`.
  EXPECT_EQ(await(a->sync().syncNow()), std::nullopt);
  EXPECT_EQ(await(first), std::nullopt);
  EXPECT_FALSE(a->sync().state().syncing);
  EXPECT_TRUE(a->sync().state().lastSyncAt);

  // Encryption on and no key: refused before anything changes.
  a->prefs->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), true);
  fake.clearRequests();
  const SyncUiState before = a->sync().state();
  EXPECT_EQ(a->syncNow(), QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令"));
  EXPECT_EQ(a->sync().state(), before);
  EXPECT_TRUE(fake.requests().empty());

  // Without a token, the sign-in message wins.
  a->secure->remove(QString::fromLatin1(SyncPrefs::kToken));
  EXPECT_EQ(a->syncNow(), QStringLiteral("请先登录"));
}

TEST_F(EngineTest, EncryptionTurnedOnElsewhereIsNoticedBeforeTheRun) {
  auto other = E2ee::createKeyCheck(QStringLiteral("别处开启的口令"));
  // The account is switched to encrypted on the server with a key check that device `a` cannot
  // open. The controller notices this before pushing, stores the remote flag, and sends no
  // plaintext.
  fake.setE2ee(kEmail, true, other.keyCheck.toStdString());
  addValues(a->db(), 2, 1000);
  EXPECT_EQ(a->syncNow(), QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令"));
  EXPECT_EQ(fake.requestCount("/api/sync/push"), 0);  // no plaintext into an encrypted account
  EXPECT_EQ(a->prefs->getBool(QString::fromLatin1(SyncPrefs::kE2eeRemote)), true);
  EXPECT_TRUE(a->e2ee().state().remoteEnabled);
  EXPECT_FALSE(a->sync().state().syncing);

  // A stored key that no longer opens the key check (the phrase was changed) goes.
  a->secure->write(QString::fromLatin1(SyncPrefs::kE2eeKey), E2ee::createKeyCheck(QStringLiteral("旧口令旧口令")).cipher.keyBase64());
  EXPECT_EQ(a->syncNow(), QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令"));
  EXPECT_FALSE(a->key());
  EXPECT_EQ(fake.requestCount("/api/sync/push"), 0);

  // With the key from the matching phrase, the run succeeds and every record stored on the server
  // is an envelope.
  a->secure->write(QString::fromLatin1(SyncPrefs::kE2eeKey), other.cipher.keyBase64());
  EXPECT_EQ(a->syncNow(), std::nullopt);
  for (const auto& r : fake.latest(kEmail)) EXPECT_TRUE(e2ee::isEnvelope(Json::parse(r.payload))) << r.uuid;
}

TEST_F(EngineTest, ExpiredSessionDuringARunEndsIt) {
  addValues(a->db(), 2, 1000);
  a->syncNow();
  a->prefs->setBool(QString::fromLatin1(SyncPrefs::kE2eeRemote), false);
  // Invalidating the tokens makes the next run's request fail authorization, which ends the whole
  // session: the token, email, watermarks, sync time and E2EE state are all cleared.
  fake.invalidateTokens(kEmail);
  EXPECT_EQ(a->syncNow(), QStringLiteral("登录已过期，请重新登录"));
  EXPECT_FALSE(a->secure->read(QString::fromLatin1(SyncPrefs::kToken)));
  for (const char* k : {SyncPrefs::kEmail, SyncPrefs::kLastPushedAt, SyncPrefs::kLastPulledSeq, SyncPrefs::kLastSyncAt}) {
    EXPECT_FALSE(a->prefs->containsKey(QString::fromLatin1(k))) << k;
  }
  EXPECT_EQ(a->e2ee().state(), E2eeUiState{});
  EXPECT_FALSE(a->sync().state().syncing);
}

TEST_F(EngineTest, OtherFailuresBecomeMessages) {
  // The first run fails with the server-error message and leaves the watermark unset. The second
  // run succeeds and moves it, so the injected fault no longer applies.
  fake.injectFault("/api/sync/push", fake_service::Fault{503, "", 0, 0, false, 1});
  addValues(a->db(), 1, 1000);
  EXPECT_EQ(a->syncNow(), QStringLiteral("服务器开小差了，请稍后再试"));
  EXPECT_FALSE(a->prefInt(SyncPrefs::kLastPushedAt));  // a failed push moves nothing
  EXPECT_EQ(a->syncNow(), std::nullopt);
  EXPECT_TRUE(a->prefInt(SyncPrefs::kLastPushedAt));
}

class ClockedEngineTest : public EngineTest {
 protected:
  // The fake clock starts at the real current time, so local stamps stay near wall time while
  // `advance` drives the timers.
  kit::ScopedFakeClock clock{QDateTime::currentMSecsSinceEpoch()};
};

// After the first attempt, 10 s later is too soon and nothing is sent; 20 s later, which is at
// least 15 s, it syncs.
TEST_F(ClockedEngineTest, AutoSyncWaitsFifteenSecondsBetweenAttempts) {
  await(a->sync().maybeAutoSync());
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 1);
  clock->advance(10'000);
  await(a->sync().maybeAutoSync());
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 1);
  clock->advance(10'000);
  await(a->sync().maybeAutoSync());
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 2);

  // Turning auto sync off persists the pref, and even 60 s later nothing is sent.
  a->sync().setAutoSync(false);
  EXPECT_EQ(a->prefs->getBool(QString::fromLatin1(SyncPrefs::kAuto)), false);
  clock->advance(60'000);
  await(a->sync().maybeAutoSync());
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 2);

  // After a sign-out the first call syncs at once again.
  a->sync().setAutoSync(true);
  await(a->sync().maybeAutoSync());
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 3);
  // `resetAfterLogout` clears `lastSyncAt`, so the next auto attempt runs at once even though no
  // time has passed.
  a->sync().resetAfterLogout();
  EXPECT_FALSE(a->sync().state().lastSyncAt);
  await(a->sync().maybeAutoSync());
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 4);
}

// Calendar status is cached for 300 000 ms: at exactly 300 000 it is still cached, and at 301 000
// it is read again. `sync-now` is called on every run.
TEST_F(ClockedEngineTest, CalendarBindingIsReadAgainAfterFiveMinutes) {
  await(a->container->read(integrationsApiProvider).bindIcs(QStringLiteral("https://example.com/cal.ics")));
  a->syncNow();
  EXPECT_EQ(fake.requestCount("/api/integrations/status"), 1);
  EXPECT_EQ(fake.requestCount("/api/integrations/sync-now"), 1);
  clock->advance(300'000);
  a->syncNow();
  EXPECT_EQ(fake.requestCount("/api/integrations/status"), 1);
  EXPECT_EQ(fake.requestCount("/api/integrations/sync-now"), 2);
  clock->advance(1'000);
  a->syncNow();
  EXPECT_EQ(fake.requestCount("/api/integrations/status"), 2);

  // A failing calendar step never fails the sync itself.
  a->sync().invalidateCalendarBoundCache();
  fake.injectFault("/api/integrations/status", fake_service::Fault{500, "", 0, 0, false, 1});
  EXPECT_EQ(a->syncNow(), std::nullopt);
}

// The 3 s wait restarts with each write: t1 lands at 0 and t2 at 2000, so nothing fires at 4999
// and one sync fires at 5000, pushing both tasks.
TEST_F(ClockedEngineTest, WritesSettleForThreeSecondsBeforeOneSync) {
  auto& trigger = a->container->read(syncWriteTriggerProvider);
  trigger.start();
  a->db().exec("INSERT INTO tasks (uuid, updated_at, title) VALUES ('t1', 1, '一')");
  clock->advance(2'000);
  a->db().exec("INSERT INTO tasks (uuid, updated_at, title) VALUES ('t2', 2, '二')");
  clock->advance(2'999);
  EXPECT_EQ(fake.requestCount("/api/sync/pull"), 0);
  clock->advance(1);
  ASSERT_TRUE(testing_support::waitUntil([&] { return !a->sync().state().syncing && fake.requestCount("/api/sync/pull") == 1; }, kWaitMs));
  EXPECT_EQ(fake.latest(kEmail).size(), 2u);

  // Signed out, writes arm nothing.
  clock->advance(10'000);
  // Once the token is removed, a new write leaves the trigger with nothing pending.
  a->secure->remove(QString::fromLatin1(SyncPrefs::kToken));
  a->db().exec("INSERT INTO tasks (uuid, updated_at, title) VALUES ('t3', 3, '三')");
  EXPECT_FALSE(trigger.pending());
}
