/*
 * Checks the sync client against the fake service: calls that need a token and have none, how
 * failed answers map to messages, the exact method, path, headers and body of each request, the
 * lenient reading of success bodies, push and pull round trips, the encryption setting, timeouts
 * and network failures. The service address rules and the provider wiring, where the token comes
 * from the secure store and the container owns the shared client, close the file.
 */
#include <QTimeZone>
#include <functional>

#include "kit/core/clock.h"
#include "service_fixture.h"
#include "services/sync/service_address.h"
#include "support/wait.h"

using fake_service::Fault;

namespace {

// Shorthand for building expected JSON values.
Json parse(const std::string& text) { return Json::parse(text); }

}  // namespace

// Without a token both clients fail locally as an expired session with status 401, and nothing
// reaches the fake.
TEST_F(ServiceFixture, CallsNeedingTheTokenFailWithoutSendingWhenNoneIsStored) {
  const std::vector<std::pair<const char*, std::function<Outcome()>>> calls = {
      {"me", [&] { return failureOf(api.me()); }},
      {"deleteAccount", [&] { return failureOf(api.deleteAccount()); }},
      {"pull", [&] { return failureOf(api.pull(0)); }},
      {"push", [&] { return failureOf(api.push({})); }},
      {"getE2ee", [&] { return failureOf(api.getE2ee()); }},
      {"putE2ee", [&] { return failureOf(api.putE2ee(false)); }},
      {"status", [&] { return failureOf(integrations.status()); }},
      {"syncNow", [&] { return failureOf(integrations.syncNow()); }},
      {"bindIcs", [&] { return failureOf(integrations.bindIcs("https://c.example/a.ics")); }},
      {"unbindIcs", [&] { return failureOf(integrations.unbindIcs()); }},
      {"startFeishu", [&] { return failureOf(integrations.startFeishu()); }},
      {"unbindFeishu", [&] { return failureOf(integrations.unbindFeishu()); }},
  };
  // An absent token and an empty one are treated alike.
  for (std::optional<QString> missing : {std::optional<QString>(), std::optional<QString>(QString())}) {
    token = missing;
    for (const auto& [name, call] : calls) {
      Outcome out = call();
      EXPECT_TRUE(out.unauthorized) << name;
      EXPECT_EQ(out.message, "登录已过期，请重新登录") << name;
      EXPECT_EQ(out.status, 401) << name;
    }
  }
  // Checked after both rounds, so neither kind of missing token sent anything.
  EXPECT_TRUE(fake.requests().empty());
}

// Login is special: its 401 reports bad credentials, using the detail when it is a nonempty
// string, and is not flagged unauthorized; a 401 on any other path is an expired session
// regardless of its detail.
TEST_F(ServiceFixture, FailedAnswersBecomeTheirMessages) {
  signIn();
  struct Case {
    const char* path;
    int status;
    std::string body;
    std::function<Outcome(ServiceFixture&)> call;
    QString message;
    bool unauthorized;
  };
  auto login = [](ServiceFixture& f) { return failureOf(f.api.login("ann@example.com", "secret1")); };
  auto pull = [](ServiceFixture& f) { return failureOf(f.api.pull(0)); };
  auto me = [](ServiceFixture& f) { return failureOf(f.api.me()); };
  // Server errors get one message even when the detail is a number, a 400 whose detail is invalid
  // UTF-8 falls back to the generic text with its status, and a readable 422 detail is shown as
  // given.
  const std::vector<Case> cases = {
      {"/api/auth/login", 401, R"({"detail":"账号已停用"})", login, "账号已停用", false},
      {"/api/auth/login", 401, "", login, "邮箱或密码不正确", false},
      {"/api/auth/login", 401, R"({"detail":""})", login, "邮箱或密码不正确", false},
      {"/api/sync/pull", 401, R"({"detail":"token expired"})", pull, "登录已过期，请重新登录", true},
      {"/api/auth/me", 404, "", me, "请求失败（404），请稍后再试", false},
      {"/api/auth/register", 409, "",
       [](ServiceFixture& f) { return failureOf(f.api.registerAccount("ann@example.com", "123456", "secret1")); },
       "该邮箱已注册，请直接登录", false},
      {"/api/auth/request-code", 429, "", [](ServiceFixture& f) { return failureOf(f.api.requestCode("a@b.cn")); },
       "操作太频繁，请稍后再试", false},
      {"/api/sync/pull", 503, "", pull, "服务器开小差了，请稍后再试", false},
      {"/api/sync/pull", 500, R"({"detail":42})", pull, "服务器开小差了，请稍后再试", false},
      {"/api/auth/me", 400, "{\"detail\":\"\xff\xfe\"}", me, "请求失败（400），请稍后再试", false},
      {"/api/auth/me", 422, R"({"detail":"参数不正确"})", me, "参数不正确", false},
  };
  for (const Case& c : cases) {
    fake.injectFault(c.path, Fault{c.status, c.body, 0, 0, false, 1});
    Outcome out = c.call(*this);
    EXPECT_EQ(out.message, c.message) << c.path << " " << c.status << " " << c.body;
    EXPECT_EQ(out.status, c.status) << c.path;
    EXPECT_EQ(out.unauthorized, c.unauthorized) << c.path << " " << c.status;
  }
}

// Nothing is signed until the token is set from the login answer; the header check below compares
// the signed requests with that token.
TEST_F(ServiceFixture, RequestsCarryTheirHeadersAndBodiesInOrder) {
  fake.createAccount("ann@example.com", "secret1");
  settle(api.requestCode("ann@example.com"));
  settle(api.registerAccount("bob@example.com", "000000", "p w\"1"));
  auto session = settle(api.login("ann@example.com", "secret1"));
  ASSERT_TRUE(session.ok());
  settle(api.resetPassword("ann@example.com", "123456", "newpass"));
  token = session.value().token;
  settle(api.me());
  settle(api.deleteAccount());

  const auto requests = fake.requests();
  // Six requests, because the account created directly on the fake sends none.
  ASSERT_EQ(requests.size(), 6u);
  struct Expected {
    const char* method;
    const char* path;
    std::string body;
    bool signedRequest;
  };
  const std::vector<Expected> expected = {
      {"POST", "/api/auth/request-code", R"({"email":"ann@example.com"})", false},
      {"POST", "/api/auth/register", R"({"email":"bob@example.com","code":"000000","password":"p w\"1"})", false},
      {"POST", "/api/auth/login", R"({"email":"ann@example.com","password":"secret1"})", false},
      {"POST", "/api/auth/reset-password", R"({"email":"ann@example.com","code":"123456","newPassword":"newpass"})", false},
      {"GET", "/api/auth/me", "", true},
      {"DELETE", "/api/auth/account", "", true},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(requests[i].method, expected[i].method);
    EXPECT_EQ(requests[i].path, expected[i].path);
    EXPECT_EQ(requests[i].body, expected[i].body) << expected[i].path;
    // Even GET and DELETE requests without a body declare JSON.
    EXPECT_EQ(requests[i].contentType, "application/json") << expected[i].path;
    EXPECT_EQ(requests[i].authorization, expected[i].signedRequest ? "Bearer " + token->toStdString() : "")
        << expected[i].path;
  }
}

// A success body that is valid JSON but not an object is wrapped under "data"; an empty body, text
// that is not JSON, and a string with invalid UTF-8 all read as an empty object, and none of them
// is a failure.
TEST_F(ServiceFixture, SuccessBodiesThatAreNotObjectsOrNotJson) {
  signIn();
  struct Case {
    std::string body;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"[1,2]", parse(R"({"data":[1,2]})")},
      {"\"ok\"", parse(R"({"data":"ok"})")},
      {"", Json::object()},
      {"not json", Json::object()},
      {"{\"a\":\"\xc3\x28\"}", Json::object()},
  };
  for (const Case& c : cases) {
    fake.injectFault("/api/integrations/ics", Fault{200, c.body, 0, 0, false, 1});
    auto result = settle(integrations.bindIcs("https://c.example/a.ics"));
    ASSERT_TRUE(result.ok()) << c.body;
    EXPECT_EQ(result.value(), c.expected) << c.body;
  }
}

TEST_F(ServiceFixture, SignInAnswersWithoutTextTokenAreMalformed) {
  // Sign-in needs a text token; a missing or numeric token, or an array body, fails as a malformed
  // answer, which is not an API failure.
  for (const char* body : {R"({"email":"a@b.cn"})", R"({"token":5,"email":"a@b.cn"})", "[]"}) {
    fake.injectFault("/api/auth/login", Fault{200, body, 0, 0, false, 1});
    Outcome out = failureOf(api.login("a@b.cn", "secret1"));
    EXPECT_FALSE(out.apiFailure) << body;
  }
}

TEST_F(ServiceFixture, PullSendsItsQueryAndReadsPagesLeniently) {
  signIn();
  answer("/api/sync/pull", 200, "{}");
  auto empty = settle(api.pull(0));
  ASSERT_TRUE(empty.ok());
  // The first page asks since 0 with a limit of 500; an empty object reads as no records, a next
  // sequence of 0 and no more pages.
  EXPECT_EQ(fake.requests().back().query, (std::map<std::string, std::string>{{"since", "0"}, {"limit", "500"}}));
  EXPECT_EQ(empty.value().nextSeq, 0);
  EXPECT_TRUE(empty.value().records.isEmpty());
  EXPECT_FALSE(empty.value().hasMore);

  fake.clearFaults();
  // Entries that are not objects are skipped, so two records remain. The payload given as text is
  // parsed with its key order kept, 10.9 and 12.7 keep their whole parts, a deleted of 1 reads as
  // true while the text "true" for deleted or hasMore reads as false, and a missing payload or
  // serverSeq gives an empty object or no value.
  answer("/api/sync/pull", 200,
         R"({"records":[1,"x",null,)"
         R"({"collection":"tasks","uuid":"u1","payload":"{\"b\":1,\"a\":[2]}","updatedAt":10.9,"deleted":1,"serverSeq":4},)"
         R"({"collection":"goals","uuid":"u2","updatedAt":11,"deleted":"true"}],)"
         R"("nextSeq":12.7,"hasMore":"true"})");
  auto page = settle(api.pull(7));
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(fake.requests().back().query.at("since"), "7");
  ASSERT_EQ(page.value().records.size(), 2);
  const SyncRecord& tomb = page.value().records[0];
  EXPECT_TRUE(tomb.deleted);
  EXPECT_EQ(tomb.updatedAt, 10);
  EXPECT_EQ(tomb.serverSeq, 4);
  EXPECT_EQ(tomb.payload.dump(), R"({"b":1,"a":[2]})");
  EXPECT_FALSE(page.value().records[1].deleted);
  EXPECT_EQ(page.value().records[1].payload, Json::object());
  EXPECT_EQ(page.value().records[1].serverSeq, std::nullopt);
  EXPECT_EQ(page.value().nextSeq, 12);
  EXPECT_FALSE(page.value().hasMore);

  fake.clearFaults();
  // A record whose uuid is not text fails the whole pull as a malformed answer.
  answer("/api/sync/pull", 200, R"({"records":[{"collection":"tasks","uuid":7,"updatedAt":1}]})");
  EXPECT_FALSE(failureOf(api.pull(0)).apiFailure);
}

TEST_F(ServiceFixture, PushedRecordsComeBackByteForByteOnTheNextPull) {
  signIn();
  SyncRecord record;
  record.collection = "tasks";
  record.uuid = "3f1c";
  record.payload = parse(R"({"title":"写周报 \"草稿\"","date":1700000000000,"goalUuid":null,"a":1})");
  record.updatedAt = 1700000000123;
  record.deleted = false;
  record.serverSeq = 99;  // never sent back
  auto rejected = settle(api.push({record}));
  ASSERT_TRUE(rejected.ok());
  EXPECT_TRUE(rejected.value().isEmpty());
  // The body leaves serverSeq out and keeps the payload's key order.
  EXPECT_EQ(fake.requests().back().body,
            R"({"records":[{"collection":"tasks","uuid":"3f1c","payload":{"title":"写周报 \"草稿\"","date":1700000000000,)"
            R"("goalUuid":null,"a":1},"updatedAt":1700000000123,"deleted":false}]})");

  // Whether the fake returns payloads as objects or as JSON text, the same bytes come back, and
  // the next sequence equals the record's.
  for (bool asText : {false, true}) {
    fake.setPayloadsAsText(asText);
    auto page = settle(api.pull(0));
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(page.value().records.size(), 1);
    const SyncRecord& back = page.value().records[0];
    EXPECT_EQ(back.payload.dump(), record.payload.dump()) << asText;
    EXPECT_EQ(back.updatedAt, record.updatedAt);
    EXPECT_TRUE(back.serverSeq.has_value());
    EXPECT_EQ(page.value().nextSeq, *back.serverSeq);
  }
}

TEST_F(ServiceFixture, PushReadsRejectionsUnderResultsOrRecords) {
  signIn();
  struct Case {
    std::string body;
    QStringList rejected;
  };
  // Under "records" only accepted false counts, so a conflict status is not a rejection; under
  // "results" a status of "rejected" counts for entries with a text uuid. An array of results is
  // read instead of records, so "r" is ignored; null results fall back to records; results given
  // as an object, or an empty body, reject nothing.
  const std::vector<Case> cases = {
      {R"({"records":[{"uuid":"a","accepted":false},{"uuid":"b","status":"conflict"}]})", {"a"}},
      {R"({"results":[{"uuid":"a","status":"rejected"},{"uuid":5,"status":"rejected"},"x"],"records":[{"uuid":"r","accepted":false}]})",
       {"a"}},
      {R"({"results":null,"records":[{"uuid":"c","accepted":false}]})", {"c"}},
      {R"({"results":{"uuid":"a","status":"rejected"}})", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    fake.injectFault("/api/sync/push", Fault{200, c.body, 0, 0, false, 1});
    auto result = settle(api.push({}));
    ASSERT_TRUE(result.ok()) << c.body;
    EXPECT_EQ(result.value(), c.rejected) << c.body;
  }
  // And from the fake's own bookkeeping: an older version is refused.
  SyncRecord newer{"tasks", "u", Json::object(), 200, false, {}};
  SyncRecord older{"tasks", "u", Json::object(), 100, false, {}};
  settle(api.push({newer}));
  fake.setPushAnswersUnderRecords(true);
  EXPECT_EQ(settle(api.push({older})).value(), QStringList{"u"});
}

TEST_F(ServiceFixture, EncryptionSettingBodiesAndConfirmation) {
  signIn();
  struct Case {
    bool enabled;
    std::optional<QString> keyCheck;
    bool confirm;
    std::string body;
  };
  // confirm is sent only when true, and a missing key check is sent as null; the third case leaves
  // encryption off.
  const std::vector<Case> cases = {
      {true, QString("kc1"), false, R"({"enabled":true,"keyCheck":"kc1"})"},
      {true, QString("kc2"), true, R"({"enabled":true,"keyCheck":"kc2","confirm":true})"},
      {false, std::nullopt, true, R"({"enabled":false,"keyCheck":null,"confirm":true})"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(settle(api.putE2ee(c.enabled, c.keyCheck, c.confirm)).ok()) << c.body;
    EXPECT_EQ(fake.requests().back().method, "PUT");
    EXPECT_EQ(fake.requests().back().body, c.body);
  }
  EXPECT_FALSE(fake.e2eeEnabled("ann@example.com"));

  // Changing the key of an account that has encryption on needs confirmation.
  settle(api.putE2ee(true, QString("kc1")));
  // Changing the key without confirmation comes back as 409 with its own message, and the stored
  // key check stays as it was.
  Outcome unconfirmed = failureOf(api.putE2ee(true, QString("kc9")));
  EXPECT_EQ(unconfirmed.message, "该操作需要二次确认，请重试");
  EXPECT_EQ(unconfirmed.status, 409);
  EXPECT_EQ(fake.e2eeKeyCheck("ann@example.com"), "kc1");
  Outcome disable = failureOf(api.putE2ee(false));
  EXPECT_EQ(disable.message, "该操作需要二次确认，请重试");

  // Every other failure passes unchanged.
  answer("/api/sync/e2ee", 500, R"({"detail":"坏了"})", "PUT");
  EXPECT_EQ(failureOf(api.putE2ee(false, std::nullopt, true)).message, "坏了");
  // Invalidating the tokens and clearing the injected fault makes the next real answer a 401.
  fake.invalidateTokens("ann@example.com");
  fake.clearFaults();
  EXPECT_TRUE(failureOf(api.putE2ee(false, std::nullopt, true)).unauthorized);
}

TEST_F(ServiceFixture, AccountAndEncryptionAnswersAreReadByType) {
  signIn();
  const QDateTime expected = QDateTime::fromMSecsSinceEpoch(1709280000000, Qt::UTC).toLocalTime();
  struct Case {
    std::string body;
    std::optional<QDateTime> createdAt;
    bool e2ee;
  };
  // Text times with Z or with an offset, and milliseconds with a fraction, all give the same
  // instant; text that is not a time, or a boolean, gives none. Only a JSON true turns encryption
  // on, so "true" and 1 read as false.
  const std::vector<Case> cases = {
      {R"({"createdAt":"2024-03-01T08:00:00Z","e2eeEnabled":true})", expected, true},
      {R"({"createdAt":"2024-03-01T16:00:00+08:00","e2eeEnabled":"true"})", expected, false},
      {R"({"createdAt":1709280000000.7,"email":"a@b.cn"})", expected, false},
      {R"({"createdAt":"soon"})", std::nullopt, false},
      {R"({"createdAt":true,"e2eeEnabled":1})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    fake.injectFault("/api/auth/me", Fault{200, c.body, 0, 0, false, 1});
    auto info = settle(api.me());
    ASSERT_TRUE(info.ok()) << c.body;
    EXPECT_EQ(info.value().createdAt, c.createdAt) << c.body;
    if (info.value().createdAt) {
      // Times come back in local time, whatever form they arrived in.
      EXPECT_EQ(info.value().createdAt->timeSpec(), Qt::LocalTime);
    }
    EXPECT_EQ(info.value().e2eeEnabled, c.e2ee) << c.body;
  }
  // An email that is not text fails the call as a malformed answer rather than an API failure.
  fake.injectFault("/api/auth/me", Fault{200, R"({"email":5})", 0, 0, false, 1});
  EXPECT_FALSE(failureOf(api.me()).apiFailure);

  struct E2eeCase {
    std::string body;
    bool enabled;
    std::optional<QString> keyCheck;
  };
  // An empty key check reads as none, and a non-boolean enabled or a non-text key check reads as
  // false or none.
  const std::vector<E2eeCase> e2ee = {
      {R"({"enabled":true,"keyCheck":"abc"})", true, QString("abc")},
      {R"({"enabled":true,"keyCheck":""})", true, std::nullopt},
      {R"({"enabled":"true","keyCheck":7})", false, std::nullopt},
  };
  for (const E2eeCase& c : e2ee) {
    fake.injectFault("/api/sync/e2ee", Fault{200, c.body, 0, 0, false, 1});
    auto status = settle(api.getE2ee());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value().enabled, c.enabled) << c.body;
    EXPECT_EQ(status.value().keyCheck, c.keyCheck) << c.body;
  }
}

// Both a held answer and a trickled one must end at the client's own limit, counted on the fake
// clock.
TEST_F(ServiceFixture, AnAnswerSlowerThanFifteenSecondsTimesOut) {
  signIn();
  // Real limit, driven clock: the fake holds the answer back (or trickles it)
  // far longer than the limit, and the test moves the clock instead of waiting.
  for (Fault fault : {Fault{0, "", 60'000}, Fault{0, "", 0, 60'000}}) {
    // A fresh fake clock for each case, so each timeout counts from its own request.
    kit::ScopedFakeClock clock;
    fake.clearFaults();
    fake.clearRequests();
    fake.injectFault("/api/auth/me", fault);
    QFuture<AccountInfo> call = api.me();
    // Waiting until the fake has the request makes sure the call's timer is running before the
    // clock moves.
    ASSERT_TRUE(testing_support::waitUntil([&] { return fake.requestCount("/api/auth/me") == 1; }));
    clock->advance(HttpClient::kDefaultTimeoutMs - 1);
    // Letting pending events run shows that one millisecond short of the limit does not time out.
    EXPECT_TRUE(testing_support::settle());
    EXPECT_FALSE(call.isFinished());
    clock->advance(2);
    Outcome out = failureOf(call);
    EXPECT_EQ(out.message, "请求超时，请检查网络后重试");
    // A timeout has no status, yet it still counts as an API failure.
    EXPECT_EQ(out.status, std::nullopt);
    EXPECT_TRUE(out.apiFailure);
  }
}

TEST_F(ServiceFixture, NoAnswerAtAllIsANetworkFailure) {
  signIn();
  // The fault drops the connection without any answer, for both clients.
  fake.injectFault("/api/sync/pull", Fault{0, "", 0, 0, true});
  fake.injectFault("/api/integrations/status", Fault{0, "", 0, 0, true});
  for (Outcome out : {failureOf(api.pull(0)), failureOf(integrations.status())}) {
    EXPECT_EQ(out.message, "网络连接失败，请检查网络后重试");
    EXPECT_EQ(out.status, std::nullopt);
  }

  // Nobody listening, and a plain-http host that is not this machine, which
  // is refused before anything is sent.
  int freePort = 0;
  {
    // The fake is destroyed at the end of this block, so nobody is listening on its port.
    fake_service::FakeService gone;
    freePort = gone.port();
  }
  // The second base is plain http to a host that is not loopback, which is refused before sending;
  // both give the network message.
  for (QString base : {QString("http://127.0.0.1:%1/api").arg(freePort), QString("http://192.0.2.1/api")}) {
    SyncApi elsewhere(QUrl(base), http, [this] { return token; });
    Outcome out = failureOf(elsewhere.login("a@b.cn", "secret1"));
    EXPECT_EQ(out.message, "网络连接失败，请检查网络后重试") << base.toStdString();
  }
}

TEST(ServiceAddress, OverrideAndLoopbackRule) {
  // An empty override falls back to the default origin, and surrounding whitespace and a trailing
  // slash are dropped.
  EXPECT_EQ(service_address::originFrom("").toString(), service_address::kDefaultOrigin);
  EXPECT_EQ(service_address::originFrom(" http://127.0.0.1:8080/ ").toString(), "http://127.0.0.1:8080");
  // The environment variable overrides the origin for baseUrl until it is unset, after which the
  // default scheme is https.
  qputenv(service_address::kOverrideVariable, "http://localhost:9000");
  EXPECT_EQ(service_address::baseUrl("/api/integrations").toString(), "http://localhost:9000/api/integrations");
  qunsetenv(service_address::kOverrideVariable);
  EXPECT_EQ(service_address::baseUrl("/api").scheme(), "https");

  // https is allowed for any host, plain http only for loopback: any 127 address, ::1 and
  // localhost in any case. A name that merely starts with a loopback address, an IPv4-mapped
  // private address, and other schemes are all refused.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://sync.example.com/api", true}, {"http://127.0.0.1:8080/api", true}, {"http://127.45.0.9/api", true},
      {"http://[::1]:8080/api", true},        {"http://LOCALHOST/api", true},      {"http://10.0.0.2/api", false},
      {"http://example.com/api", false},      {"http://127.0.0.1.example.com/", false}, {"ftp://127.0.0.1/", false},
      {"http://[::ffff:10.0.0.1]/", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(service_address::isAllowed(QUrl(url)), allowed) << url;
}

// Built from the real providers with only the secure store replaced.
TEST(ServiceProviders, ClientsReadTheTokenOnEveryCallAndCloseWithTheContainer) {
  fake_service::FakeService fake;
  // Points every provider-built client at the fake.
  qputenv(service_address::kOverrideVariable, fake.origin().toUtf8());
  auto secure = std::make_shared<InMemorySecureStore>();
  auto container = std::make_unique<kit::ProviderContainer>(
      std::vector<kit::Override>{kit::overrideWithValue(secureStoreProvider, std::shared_ptr<SecureStore>(secure))});
  SyncApi& api = container->read(syncApiProvider);
  IntegrationsApi& integrations = container->read(integrationsApiProvider);
  // Both clients share the one HTTP client the container provides.
  EXPECT_EQ(&api.client(), &container->read(httpClientProvider));  // one shared client

  EXPECT_TRUE(failureOf(integrations.status()).unauthorized);
  // A sign-in counts from the next request, with the same client objects.
  secure->write(SecureStore::kToken, QString::fromStdString(fake.createAccount("a@b.cn", "secret1")));
  EXPECT_TRUE(settle(integrations.status()).ok());
  EXPECT_TRUE(settle(api.getE2ee()).ok());
  secure->remove(SecureStore::kToken);
  // Removing it makes the next call fail locally as unauthorized.
  EXPECT_TRUE(failureOf(api.getE2ee()).unauthorized);

  // Letting the container go closes the shared client: what is in flight ends.
  fake.injectFault("/api/auth/login", Fault{0, "", 60'000});
  QFuture<AuthSession> pending = api.login("a@b.cn", "secret1");
  ASSERT_TRUE(testing_support::waitUntil([&] { return fake.requestCount("/api/auth/login") == 1; }));
  container.reset();
  EXPECT_EQ(failureOf(pending).message, "网络连接失败，请检查网络后重试");
  qunsetenv(service_address::kOverrideVariable);
}
