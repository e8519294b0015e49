/*
 * Checks the integrations client against the fake service over real HTTP: how failed answers map
 * to messages, how loosely status and start answers are read, how sync counts and their toast are
 * formed, and a full bind, sync and unbind round trip. The fixture supplies the client, the token
 * and the helpers that wait for a call and unpack its failure.
 */
#include "service_fixture.h"

using fake_service::Calendar;
using fake_service::Fault;

// This table differs from the sync client's: a 401 is always an expired session whatever its
// detail, a 503 uses its detail when it has one and its own wording otherwise, and an unlisted
// status such as 409 gives a generic message with the number.
TEST_F(ServiceFixture, IntegrationFailuresUseTheirOwnTable) {
  signIn();
  struct Case {
    int status;
    std::string body;
    QString message;
    bool unauthorized;
  };
  const std::vector<Case> cases = {
      {401, R"({"detail":"x"})", "登录已过期，请重新登录", true},
      {503, "", "服务暂不可用，请稍后再试", false},
      {503, R"({"detail":"飞书维护中"})", "飞书维护中", false},
      {429, "", "操作太频繁，请稍后再试", false},
      {409, "", "请求失败（409），请稍后再试", false},
      {502, "", "服务器开小差了，请稍后再试", false},
  };
  for (const Case& c : cases) {
    fake.injectFault("/api/integrations/sync-now", Fault{c.status, c.body, 0, 0, false, 1});
    Outcome out = failureOf(integrations.syncNow());
    EXPECT_EQ(out.message, c.message) << c.status;
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.unauthorized, c.unauthorized) << c.status;
  }
}

TEST_F(ServiceFixture, IntegrationAnswersAreReadLeniently) {
  signIn();
  // The same instant the answers give as text or as milliseconds, in local time.
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1709280000000, Qt::UTC).toLocalTime();
  // A missing integration object reads as unbound and not pending, and an empty error string reads
  // as no error.
  fake.injectFault("/api/integrations/status",
                   Fault{200, R"({"ics":{"bound":true,"url":"https://c.example/a.ics","lastSyncAt":"2024-03-01T08:00:00Z","error":""}})"});
  auto status = settle(integrations.status());
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status.value().feishu.bound);
  EXPECT_FALSE(status.value().feishu.pending);
  EXPECT_TRUE(status.value().ics.bound);
  EXPECT_EQ(status.value().ics.lastSyncAt, at);
  EXPECT_EQ(status.value().ics.error, std::nullopt);

  fake.clearFaults();
  // A bound flag given as text is not a boolean and reads as false; milliseconds are accepted for
  // lastSyncAt, while text that does not parse leaves it empty.
  fake.injectFault("/api/integrations/status",
                   Fault{200, R"({"feishu":{"bound":"true","lastSyncAt":1709280000000,"error":"授权过期","pending":true},"ics":{"lastSyncAt":"bad"}})"});
  status = settle(integrations.status());
  EXPECT_FALSE(status.value().feishu.bound);
  EXPECT_EQ(status.value().feishu.lastSyncAt, at);
  EXPECT_EQ(status.value().feishu.error, "授权过期");
  EXPECT_TRUE(status.value().feishu.pending);
  EXPECT_EQ(status.value().ics.lastSyncAt, std::nullopt);

  struct StartCase {
    std::string body;
    qint64 expiresIn;
    QString userCode;
  };
  // expiresIn falls back to 300 when it is missing or null and keeps the whole part of a fraction
  // (120.9 gives 120); a missing userCode reads as empty.
  for (const StartCase& c : std::vector<StartCase>{{R"({"userCode":"AB-12"})", 300, "AB-12"},
                                                   {R"({"expiresIn":null})", 300, ""},
                                                   {R"({"expiresIn":120.9,"userCode":"C"})", 120, "C"}}) {
    fake.injectFault("/api/integrations/feishu/start", Fault{200, c.body, 0, 0, false, 1});
    auto start = settle(integrations.startFeishu());
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(start.value().expiresIn, c.expiresIn) << c.body;
    EXPECT_EQ(start.value().userCode, c.userCode);
  }
}

TEST(IntegrationsSyncResult, CountsAndToast) {
  struct Case {
    const char* body;
    qint64 written;
    qint64 tombstoned;
    QString toast;
  };
  // Counts add across both integrations, so the second case gives 3 written and 0+1 tombstoned; a
  // null, an array in place of an object, or a missing field counts 0, and 2.9 becomes 2. The
  // toast names only the nonzero counts, or says nothing changed.
  const std::vector<Case> cases = {
      {R"({})", 0, 0, "已同步：日程无变化"},
      {R"({"feishu":{"written":3,"tombstoned":null},"ics":{"tombstoned":1}})", 3, 1, "已同步：新增 3 条，移除 1 条"},
      {R"({"feishu":[],"ics":{"written":0,"tombstoned":2.9}})", 0, 2, "已同步：移除 2 条"},
      {R"({"feishu":{"written":1},"ics":{"written":4}})", 5, 0, "已同步：新增 5 条"},
  };
  for (const Case& c : cases) {
    auto r = IntegrationsSyncResult::fromJson(Json::parse(c.body));
    EXPECT_EQ(r.written, c.written) << c.body;
    EXPECT_EQ(r.tombstoned, c.tombstoned) << c.body;
    EXPECT_EQ(r.toastMessage(), c.toast) << c.body;
  }
}

TEST_F(ServiceFixture, BindingImportingAndUnbindingThroughTheService) {
  signIn();
  // Taken after sign-in, so only the integration requests below are checked for the token.
  const auto& requestsBefore = fake.requests().size();
  ASSERT_TRUE(settle(integrations.bindIcs("https://c.example/a.ics")).ok());
  EXPECT_EQ(fake.requests().back().body, R"({"url":"https://c.example/a.ics"})");
  // A URL that does not parse is refused with its own message.
  EXPECT_EQ(failureOf(integrations.bindIcs("nonsense")).message, "订阅链接无效");

  fake.setExternalEvents("ann@example.com", Calendar::Ics, {{"e1", "评审", 1'700'000'000'000, 600, 660}});
  auto first = settle(integrations.syncNow());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().toastMessage(), "已同步：新增 1 条");
  // sync-now sends no body.
  EXPECT_EQ(fake.requests().back().body, "");
  // A second sync finds nothing new.
  EXPECT_EQ(settle(integrations.syncNow()).value().toastMessage(), "已同步：日程无变化");

  auto start = settle(integrations.startFeishu());
  ASSERT_TRUE(start.ok());
  EXPECT_FALSE(start.value().verificationUri.isEmpty());
  // After start, the binding stays pending until the fake confirms it.
  EXPECT_TRUE(settle(integrations.status()).value().feishu.pending);
  fake.confirmFeishu("ann@example.com");
  auto bound = settle(integrations.status());
  EXPECT_TRUE(bound.value().feishu.bound);
  EXPECT_EQ(bound.value().ics.url, "https://c.example/a.ics");

  ASSERT_TRUE(settle(integrations.unbindIcs()).ok());
  ASSERT_TRUE(settle(integrations.unbindFeishu()).ok());
  auto after = settle(integrations.status());
  EXPECT_FALSE(after.value().ics.bound);
  EXPECT_FALSE(after.value().feishu.bound);
  // Every request since sign-in carries the bearer token.
  for (size_t i = requestsBefore; i < fake.requests().size(); ++i)
    EXPECT_EQ(fake.requests()[i].authorization, "Bearer " + token->toStdString());
}
