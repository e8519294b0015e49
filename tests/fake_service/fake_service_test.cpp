// The fake's own contract, checked with a plain HTTP client so a fault in the
// fake cannot hide behind the same fault in the app's client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "fake_service/fake_service.h"

using fake_service::Calendar;
using fake_service::FakeService;
using fake_service::Fault;
using Json = nlohmann::ordered_json;

namespace {

// Each test gets its own service on a free port. `service` is declared before `client`, so it is
// built first and `port()` is already known when the client is made.
struct Fixture : ::testing::Test {
  FakeService service;
  httplib::Client client{"127.0.0.1", service.port()};

  // The service records the whole Authorization header, so the token must carry the "Bearer "
  // prefix exactly as a real client sends it.
  httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
  // Fetches one page of the log after `since`, at most `limit` records, and expects 200. A body
  // that is not JSON makes `parse` throw, which fails the test.
  Json pull(const std::string& token, long long since, int limit = 500) {
    auto res = client.Get(("/api/sync/pull?since=" + std::to_string(since) + "&limit=" + std::to_string(limit)).c_str(),
                          bearer(token));
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    return Json::parse(res->body);
  }
  // Posts the body as raw text so every byte of each payload reaches the service as written here,
  // not as a JSON library would rewrite it.
  httplib::Result push(const std::string& token, const std::string& body) {
    return client.Post("/api/sync/push", bearer(token), body, "application/json");
  }
};

// Builds the record by concatenation so `payload` is inserted verbatim. For example, `record("u1",
// "{}", 100)` gives
// {"collection":"tasks","uuid":"u1","payload":{},"updatedAt":100,"deleted":false}.
std::string record(const std::string& uuid, const std::string& payload, long long updatedAt, bool deleted = false) {
  return R"({"collection":"tasks","uuid":")" + uuid + R"(","payload":)" + payload +
         R"(,"updatedAt":)" + std::to_string(updatedAt) + R"(,"deleted":)" + (deleted ? "true" : "false") + "}";
}

}  // namespace

// The first payload has spaces around it, an escaped quote and a brace inside a string, and 1.50,
// which a parser would reprint as 1.5. The second has `payload` before `uuid`. The third has no
// payload and yields "null".
TEST(RawPayloads, KeepsEachPayloadsBytesAndOrder) {
  const std::string body = R"({"records":[ {"uuid":"a","payload": {"b":1.50,"a":"\u00e9\"}"} ,"deleted":false},)"
                           R"({"payload":{"n":[1,{"x":null}]},"uuid":"b"}, {"uuid":"c"}]})";
  EXPECT_EQ(fake_service::rawPayloads(body),
            (std::vector<std::string>{R"({"b":1.50,"a":"\u00e9\"}"})", R"({"n":[1,{"x":null}]})", "null"}));
  // An unbalanced body gives no spans at all rather than a partial list.
  EXPECT_TRUE(fake_service::rawPayloads(R"({"records":[{"payload":{]})").empty());
}

// The code is requested with a mixed-case address but read back in lower case. Register with that
// address is answered in lower case too.
TEST_F(Fixture, AccountLifecycleWithMailedCodes) {
  ASSERT_EQ(client.Post("/api/auth/request-code", R"({"email":"Ann@Example.com"})", "application/json")->status, 200);
  const auto code = service.lastCode("ann@example.com");
  ASSERT_TRUE(code);
  // A wrong code is refused with 400 before the right one is tried, so the check is not skipped.
  EXPECT_EQ(client.Post("/api/auth/register", R"({"email":"ann@example.com","code":"000000x","password":"secret1"})",
                        "application/json")->status, 400);
  auto reg = client.Post("/api/auth/register",
                         R"({"email":"Ann@Example.com","code":")" + *code + R"(","password":"secret1"})", "application/json");
  ASSERT_EQ(reg->status, 200);
  EXPECT_EQ(Json::parse(reg->body)["email"], "ann@example.com");
  const std::string token = Json::parse(reg->body)["token"];

  EXPECT_EQ(client.Post("/api/auth/login", R"({"email":"ann@example.com","password":"wrong00"})", "application/json")->status, 401);
  EXPECT_EQ(client.Post("/api/auth/login", R"({"email":"ann@example.com","password":"secret1"})", "application/json")->status, 200);
  EXPECT_EQ(client.Get("/api/auth/me", bearer(token))->status, 200);

  // Deleting the account answers 204, removes it, and makes its earlier token answer 401.
  ASSERT_EQ(client.Delete("/api/auth/account", bearer(token))->status, 204);
  EXPECT_FALSE(service.hasAccount("ann@example.com"));
  EXPECT_EQ(client.Get("/api/auth/me", bearer(token))->status, 401);
}

// The first push logs u1 and u2 at stamp 100.
TEST_F(Fixture, RecordLogKeepsNewestPerKeyAndServesPayloadBytes) {
  const std::string token = service.createAccount("a@b.cn", "secret1");
  const std::string odd = R"({"title":"\u5199 \"x\"","n":1.50,"z":null})";
  auto first = push(token, "{\"records\":[" + record("u1", odd, 100) + "," + record("u2", "{}", 100) + "]}");
  ASSERT_EQ(first->status, 200);
  // An older version of u1 is refused; a newer u2 replaces the old one.
  auto second = push(token, "{\"records\":[" + record("u1", "{}", 50) + "," + record("u2", R"({"v":2})", 200, true) + "]}");
  // u1 at 50 is older than the stored 100 and is rejected. u2 at 200 is newer and accepted as a
  // deletion. The log therefore grows to 3 entries, because a rejected version is not logged.
  EXPECT_EQ(Json::parse(second->body)["results"],
            Json::parse(R"([{"uuid":"u1","status":"rejected"},{"uuid":"u2","status":"accepted"}])"));

  EXPECT_EQ(service.log("a@b.cn").size(), 3u);
  // The raw answer text must hold the payload exactly as pushed.
  auto raw = client.Get("/api/sync/pull?since=0&limit=500", bearer(token));
  // The payload is searched for in the raw text, so its escape and its 1.50 must be served byte
  // for byte.
  EXPECT_NE(raw->body.find(odd), std::string::npos);
  Json page = Json::parse(raw->body);
  ASSERT_EQ(page["records"].size(), 2u);
  // Newest versions come in sequence order: u1 holds seq 1, and u2's newest version holds seq 3.
  // `nextSeq` is the last served `serverSeq`.
  EXPECT_EQ(page["records"][0]["uuid"], "u1");
  EXPECT_EQ(page["records"][1]["uuid"], "u2");
  EXPECT_EQ(page["records"][1]["deleted"], true);
  EXPECT_LT(page["records"][0]["serverSeq"], page["records"][1]["serverSeq"]);
  EXPECT_EQ(page["nextSeq"], page["records"][1]["serverSeq"]);
  EXPECT_EQ(page["hasMore"], false);

  // With a limit of 1, the first page holds u1 and says more follow. Continuing from its `nextSeq`
  // gives u2, and after that nothing.
  Json paged = pull(token, 0, 1);
  EXPECT_EQ(paged["records"].size(), 1u);
  EXPECT_EQ(paged["hasMore"], true);
  Json rest = pull(token, paged["nextSeq"], 1);
  EXPECT_EQ(rest["records"][0]["uuid"], "u2");
  EXPECT_EQ(pull(token, rest["nextSeq"])["records"].size(), 0u);

  service.setPayloadsAsText(true);
  // In text mode the payload comes as a JSON string whose value is the exact pushed text.
  EXPECT_EQ(pull(token, 0)["records"][0]["payload"], odd);
}

TEST_F(Fixture, PagesHoldOnlyNewestVersionsAndSayWhetherMoreFollow) {
  // The pushes give u1 seq 1, u2 seq 2, u1 seq 3, u3 seq 4 and u2 seq 5. The newest versions are
  // u1@3, u3@4 and u2@5.
  const std::string token = service.createAccount("a@b.cn", "secret1");
  // seq 1 u1, 2 u2, 3 u1 again, 4 u3, 5 u2 again
  for (const auto& [uuid, stamp] : std::vector<std::pair<std::string, long long>>{{"u1", 1}, {"u2", 1}, {"u1", 2}, {"u3", 1}, {"u2", 2}})
    ASSERT_EQ(push(token, "{\"records\":[" + record(uuid, "{}", stamp) + "]}")->status, 200);
  struct Case {
    long long since;
    int limit;
    std::vector<std::string> uuids;
    long long nextSeq;
    bool hasMore;
  };
  // `since` is exclusive: since=3 skips u1@3. Superseded versions never show. A page that exactly
  // holds the rest (limit 3) still says no more follow. With no records, `nextSeq` echoes `since`,
  // as in 99.
  const std::vector<Case> cases = {
      {0, 500, {"u1", "u3", "u2"}, 5, false}, {0, 2, {"u1", "u3"}, 4, true}, {0, 3, {"u1", "u3", "u2"}, 5, false},
      {3, 1, {"u3"}, 4, true},                {4, 1, {"u2"}, 5, false},      {5, 500, {}, 5, false},
      {99, 500, {}, 99, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.since) + "/" + std::to_string(c.limit));
    const Json page = pull(token, c.since, c.limit);
    std::vector<std::string> uuids;
    for (const auto& r : page["records"]) uuids.push_back(r["uuid"]);
    EXPECT_EQ(uuids, c.uuids);
    EXPECT_EQ(page["nextSeq"], c.nextSeq);
    EXPECT_EQ(page["hasMore"], c.hasMore);
  }
  EXPECT_EQ(service.latest("a@b.cn").size(), 3u);
}

TEST_F(Fixture, AnswersAreNeverCompressed) {
  const std::string token = service.createAccount("a@b.cn", "secret1");
  // A 4000-character payload gives a compressible body.
  ASSERT_EQ(push(token, "{\"records\":[" + record("u1", R"({"title":")" + std::string(4000, 'x') + R"("})", 1) + "]}")->status, 200);
  // Automatic decompression is off, so a compressed answer would show through its header and body.
  client.set_decompress(false);
  for (const char* accepted : {"br", "gzip, deflate", "gzip, deflate, br"}) {
    SCOPED_TRACE(accepted);
    httplib::Headers headers = bearer(token);
    headers.emplace("Accept-Encoding", accepted);
    auto res = client.Get("/api/sync/pull?since=0&limit=500", headers);
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ(Json::parse(res->body, nullptr, false)["records"].size(), 1u);
  }
}

// Turning encryption on from off needs no confirmation.
TEST_F(Fixture, EncryptionChangesNeedConfirmationOnceOn) {
  const std::string token = service.createAccount("a@b.cn", "secret1");
  auto put = [&](const std::string& body) { return client.Put("/api/sync/e2ee", bearer(token), body, "application/json")->status; };
  EXPECT_EQ(put(R"({"enabled":true,"keyCheck":"k1"})"), 200);
  // Once it is on, a new key or turning it off answers 409 and leaves the key at k1 until
  // `confirm` is true.
  EXPECT_EQ(put(R"({"enabled":true,"keyCheck":"k2"})"), 409);
  EXPECT_EQ(put(R"({"enabled":false,"keyCheck":null})"), 409);
  EXPECT_EQ(service.e2eeKeyCheck("a@b.cn"), "k1");
  EXPECT_EQ(put(R"({"enabled":true,"keyCheck":"k2","confirm":true})"), 200);
  EXPECT_EQ(put(R"({"enabled":false,"keyCheck":null,"confirm":true})"), 200);
  EXPECT_FALSE(service.e2eeEnabled("a@b.cn"));
}

TEST_F(Fixture, CalendarImportsWriteAndRemovePlainAppointments) {
  const std::string token = service.createAccount("a@b.cn", "secret1");
  // A URL with a non-web scheme such as ftp is refused with 400.
  ASSERT_EQ(client.Post("/api/integrations/ics", bearer(token), R"({"url":"ftp://x"})", "application/json")->status, 400);
  ASSERT_EQ(client.Post("/api/integrations/ics", bearer(token), R"({"url":"https://cal.example/a.ics"})", "application/json")->status, 200);
  service.setExternalEvents("a@b.cn", Calendar::Ics, {{"e1", "会议", 1'700'000'000'000, 540, 600}, {"e2", "午餐", 1'700'000'000'000, 720, 780}});
  auto first = client.Post("/api/integrations/sync-now", bearer(token), "", "application/json");
  // The Feishu calendar is unbound, so it reports zero writes.
  EXPECT_EQ(Json::parse(first->body)["ics"], Json::parse(R"({"written":2,"tombstoned":0})"));
  EXPECT_EQ(Json::parse(first->body)["feishu"], Json::parse(R"({"written":0,"tombstoned":0})"));

  service.setExternalEvents("a@b.cn", Calendar::Ics, {{"e1", "会议", 1'700'000'000'000, 540, 600}});
  auto second = client.Post("/api/integrations/sync-now", bearer(token), "", "application/json");
  // e1 is unchanged, so it is not rewritten. The vanished e2 gets one tombstone.
  EXPECT_EQ(Json::parse(second->body)["ics"], Json::parse(R"({"written":0,"tombstoned":1})"));

  const auto records = service.latest("a@b.cn");
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.collection, "appointments");
    EXPECT_EQ(Json::parse(r.payload)["note"], "来自订阅日历");
  }
  // The tombstone is the newest entry, so it comes last in sequence order.
  EXPECT_EQ(records[1].deleted, true);
  Json status = Json::parse(client.Get("/api/integrations/status", bearer(token))->body);
  EXPECT_EQ(status["ics"]["url"], "https://cal.example/a.ics");
  EXPECT_TRUE(status["ics"]["lastSyncAt"].is_string());
  EXPECT_EQ(status["feishu"]["bound"], false);
}

TEST_F(Fixture, FaultsReplaceAnswersForTheirCountAndCanDropTheConnection) {
  // With `times` set to 1, only the first login is faulted. The second reaches the normal handler,
  // which refuses the empty body with 401.
  service.injectFault("/api/auth/login", Fault{503, R"({"detail":"维护中"})", 0, 0, false, 1});
  auto faulted = client.Post("/api/auth/login", R"({})", "application/json");
  EXPECT_EQ(faulted->status, 503);
  EXPECT_EQ(faulted->body, R"({"detail":"维护中"})");
  EXPECT_EQ(client.Post("/api/auth/login", R"({})", "application/json")->status, 401);

  // A trickled answer of the normal handler still arrives whole.
  const std::string token = service.createAccount("a@b.cn", "secret1");
  // With no status, the normal handler answers but spreads its body over 100 ms.
  service.injectFault("/api/auth/me", Fault{0, "", 0, 100, false, 1});
  auto trickled = client.Get("/api/auth/me", httplib::Headers{{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(trickled);
  EXPECT_EQ(Json::parse(trickled->body)["email"], "a@b.cn");

  service.clearRequests();
  // `times` defaults to every request. The headers go out and then the connection drops, so the
  // client gets no result, yet the request is still recorded once.
  service.injectFault("/api/auth/me", Fault{0, "", 0, 0, true});
  EXPECT_FALSE(client.Get("/api/auth/me"));
  EXPECT_EQ(service.requestCount("/api/auth/me"), 1);
}
