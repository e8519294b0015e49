/*
 * Runs an HTTP backend on a loopback port for tests: accounts with mailed codes and bearer tokens,
 * an append-only record log for sync pull and push, an end-to-end-encryption switch, and two
 * calendar integrations that import events as appointment records. Every request goes through
 * Impl::handle, which records it, applies any injected fault, and then lets route answer while
 * holding the one mutex. That mutex also guards the test-side setters and getters, so tests can
 * read and change state while a client is talking to the server. Push keeps each payload's exact
 * bytes by scanning the raw body, and pull writes them back unchanged. The destructor wakes any
 * delayed or trickling answer before stopping the server thread.
 */
#include "fake_service/fake_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

namespace fake_service {

using Json = nlohmann::ordered_json;

namespace {

// The HTTP library compresses an answer whose type is exactly
// "application/json" whenever the client accepts it, with brotli at its
// slowest setting; the charset parameter keeps every answer uncompressed, so
// a test's time is the client's.
constexpr const char* kJson = "application/json; charset=utf-8";

// Wall-clock milliseconds since the Unix epoch. Used for createdAt, for the updatedAt of records
// the service writes itself, and for lastSyncAt.
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Whole seconds only: integer division drops the milliseconds, so 1000 and 1999 format the same.
std::string isoUtc(long long ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Casting to unsigned char keeps bytes above 127 from reaching tolower as negative values. Account
// keys and lookups all pass through here, so e-mail case never matters.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// ---- a minimal JSON scanner that keeps byte spans --------------------------

void skipSpace(const std::string& s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

// On success i points just past the closing quote. A backslash skips the following byte, so \"
// does not end the string. An unterminated string fails with i at the end.
bool skipString(const std::string& s, size_t& i) {
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      ++i;
      return true;
    }
  }
  return false;
}

// Skips one value by structure alone. Numbers and literals are not checked: any run of bytes up to
// a comma, closing bracket or whitespace counts, and only an empty run fails, as in "[,]".
bool skipValue(const std::string& s, size_t& i) {
  skipSpace(s, i);
  if (i >= s.size()) return false;
  const char c = s[i];
  if (c == '"') return skipString(s, i);
  if (c == '{' || c == '[') {
    const char close = c == '{' ? '}' : ']';
    ++i;
    skipSpace(s, i);
    // An empty container such as {} or [ ] is consumed whole here.
    if (i < s.size() && s[i] == close) return ++i, true;
    while (i < s.size()) {
      // Object members consume their key and colon before the value. Array elements go straight to
      // the value.
      if (c == '{') {
        skipSpace(s, i);
        if (!skipString(s, i)) return false;
        skipSpace(s, i);
        if (i >= s.size() || s[i] != ':') return false;
        ++i;
      }
      if (!skipValue(s, i)) return false;
      skipSpace(s, i);
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (i < s.size() && s[i] == close) return ++i, true;
      return false;
    }
    return false;
  }
  // number or literal
  const size_t start = i;
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\n' && s[i] != '\r' &&
         s[i] != '\t')
    ++i;
  return i > start;
}

// Walks the members of the object at i, calling fn(key, valueStart, valueEnd).
template <class F>
bool forEachMember(const std::string& s, size_t& i, F fn) {
  skipSpace(s, i);
  if (i >= s.size() || s[i] != '{') return false;
  ++i;
  skipSpace(s, i);
  if (i < s.size() && s[i] == '}') return ++i, true;
  while (i < s.size()) {
    skipSpace(s, i);
    const size_t keyStart = i;
    if (!skipString(s, i)) return false;
    // Keys without escapes are their bytes; only the others need decoding.
    const std::string quoted = s.substr(keyStart, i - keyStart);
    const std::string key = quoted.find('\\') == std::string::npos
                                ? quoted.substr(1, quoted.size() - 2)
                                : Json::parse(quoted, nullptr, false).get<std::string>();
    skipSpace(s, i);
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    skipSpace(s, i);
    const size_t valueStart = i;
    // The callback gets the value's start and must leave i past the value, so it can slice the raw
    // bytes from valueStart to i.
    if (!fn(key, valueStart, i)) return false;  // fn advances i past the value
    skipSpace(s, i);
    if (i < s.size() && s[i] == ',') {
      ++i;
      continue;
    }
    if (i < s.size() && s[i] == '}') return ++i, true;
    return false;
  }
  return false;
}

}  // namespace

// Returns each element of the top-level "records" array as the exact text of its "payload" value,
// so stored payloads keep their key order, spacing and number spelling. An element without a
// payload gives "null", and a "records" that is not an array gives nothing. Any structural error
// empties the whole result. Push then sees a count mismatch and answers 422.
std::vector<std::string> rawPayloads(const std::string& body) {
  std::vector<std::string> out;
  size_t i = 0;
  const bool ok = forEachMember(body, i, [&](const std::string& key, size_t, size_t& j) {
    if (key != "records") return skipValue(body, j);
    skipSpace(body, j);
    if (j >= body.size() || body[j] != '[') return skipValue(body, j);
    ++j;
    skipSpace(body, j);
    if (j < body.size() && body[j] == ']') return ++j, true;
    while (j < body.size()) {
      std::string payload = "null";
      if (!forEachMember(body, j, [&](const std::string& k, size_t start, size_t& m) {
            if (!skipValue(body, m)) return false;
            if (k == "payload") payload = body.substr(start, m - start);
            return true;
          }))
        return false;
      out.push_back(payload);
      skipSpace(body, j);
      if (j < body.size() && body[j] == ',') {
        ++j;
        continue;
      }
      if (j < body.size() && body[j] == ']') return ++j, true;
      return false;
    }
    return false;
  });
  // A partial list would pair payloads with the wrong items, so all or nothing is returned.
  if (!ok) out.clear();
  return out;
}

// ---- state ------------------------------------------------------------------

struct CalendarState {
  bool bound = false;
  // Set by the start call and cleared by confirmFeishu or unbinding. Only the feishu state uses
  // it.
  bool pending = false;
  std::string url;
  std::optional<long long> lastSyncAt;
  std::optional<std::string> error;
  std::vector<ExternalEvent> events;
  // Lets a sync reuse an event's record uuid, skip unchanged events and tombstone vanished ones.
  std::map<std::string, std::pair<std::string, std::string>> imported;  // uid -> (record uuid, payload text)
};

struct Account {
  std::string email;
  std::string password;
  // Kept as JSON text so a test can store any JSON value, not only a timestamp string. /me parses
  // it back.
  std::string createdAtJson;
  std::vector<StoredRecord> log;  // in sequence order: log[i].seq == i + 1
  // The log position of the newest version of each (collection, uuid).
  std::map<std::pair<std::string, std::string>, size_t> newestAt;
  // The last sequence number assigned. Records enter the log only through append, so it always
  // equals log.size().
  long long seq = 0;
  bool e2ee = false;
  std::optional<std::string> keyCheck;
  CalendarState feishu;
  CalendarState ics;
};

struct FakeService::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  // Guards every field below. route and the public accessors run with it held. pause waits on it
  // together with stopCv.
  mutable std::mutex mutex;
  std::condition_variable stopCv;
  bool stopping = false;

  std::map<std::string, Account> accounts;      // by lower-case e-mail
  std::map<std::string, std::string> tokens;    // token -> e-mail
  std::map<std::string, std::string> codes;     // e-mail -> last mailed code
  // Entries for a path are tried in the order they were injected.
  std::map<std::string, std::vector<std::pair<std::string, Fault>>> faults;  // path -> (method, fault)
  std::vector<RecordedRequest> requests;
  // Pushes carrying these uuids are refused for every account.
  std::set<std::string> rejected;
  // When set, pull sends each payload as a JSON string of its text instead of as raw JSON.
  bool payloadsAsText = false;
  bool pushUnderRecords = false;
  // Seeded from random_device, so codes, tokens and uuids differ between runs.
  std::mt19937_64 random{std::random_device{}()};

  // Sleeps unless the service stops first; answers false when it stopped.
  bool pause(int ms) {
    std::unique_lock lock(mutex);
    return !stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  std::string randomHex(int n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // 2^64 is a multiple of 16, so % 16 picks each digit equally often.
    for (int i = 0; i < n; ++i) out += digits[random() % 16];
    return out;
  }
  // Index 12 is the first digit of the third group, so it forms the version digit of the
  // 8-4-4-4-12 layout.
  std::string newUuid() {
    std::string h = randomHex(32);
    h[12] = '4';
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
  }
  // Tokens never expire, and one account can hold any number of them.
  std::string issueToken(const std::string& email) {
    std::string token = "tok-" + randomHex(40);
    tokens[token] = email;
    return token;
  }

  Account* accountFor(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // rfind at position 0 is a starts-with test. The prefix is case-sensitive and needs exactly
    // one space.
    if (header.rfind(prefix, 0) != 0) return nullptr;
    auto it = tokens.find(header.substr(prefix.size()));
    if (it == tokens.end()) return nullptr;
    auto acc = accounts.find(it->second);
    // A token left over from a deleted account finds no account and counts as invalid.
    return acc == accounts.end() ? nullptr : &acc->second;
  }

  // seq is assigned before the push, so log[i].seq == i + 1 holds. newestAt takes the index the
  // record is about to occupy. Older versions stay in the log but are no longer the newest.
  void append(Account& account, StoredRecord record) {
    record.seq = ++account.seq;
    account.newestAt[{record.collection, record.uuid}] = account.log.size();
    account.log.push_back(std::move(record));
  }

  static bool isNewest(const Account& account, size_t index) {
    const StoredRecord& r = account.log[index];
    auto it = account.newestAt.find({r.collection, r.uuid});
    return it != account.newestAt.end() && it->second == index;
  }

  static const StoredRecord* newestOf(const Account& account, const std::string& collection, const std::string& uuid) {
    auto it = account.newestAt.find({collection, uuid});
    return it == account.newestAt.end() ? nullptr : &account.log[it->second];
  }

  // The newest versions after `since`, in sequence order, at most `limit`
  // (every one when limit is 0); `more` tells whether others follow.
  static std::vector<StoredRecord> newestAfter(const Account& account, long long since, size_t limit, bool* more) {
    std::vector<StoredRecord> out;
    if (more) *more = false;
    const size_t first = static_cast<size_t>(std::clamp<long long>(since, 0, static_cast<long long>(account.log.size())));
    for (size_t i = first; i < account.log.size(); ++i) {
      if (!isNewest(account, i)) continue;
      // The limit is checked only when another newest record turns up. So more is never set just
      // because older versions remain.
      if (limit && out.size() == limit) {
        if (more) *more = true;
        break;
      }
      out.push_back(account.log[i]);
    }
    return out;
  }

  static std::vector<StoredRecord> newest(const Account& account) { return newestAfter(account, 0, 0, nullptr); }

  // An empty method matches any method. An entry with `after` left lets that request pass and
  // counts down, and no later entry for the path is tried on that request. `times` counts down and
  // removes the entry at zero; zero or less keeps it forever. For example, after 1 and times 2
  // leaves the first request alone, faults the next two, then disappears.
  std::optional<Fault> takeFault(const std::string& method, const std::string& path) {
    auto it = faults.find(path);
    if (it == faults.end()) return std::nullopt;
    for (auto f = it->second.begin(); f != it->second.end(); ++f) {
      if (!f->first.empty() && f->first != method) continue;
      if (f->second.after > 0) {
        --f->second.after;
        return std::nullopt;
      }
      Fault fault = f->second;
      if (f->second.times > 0 && --f->second.times == 0) it->second.erase(f);
      return fault;
    }
    return std::nullopt;
  }

  void handle(const std::string& method, const httplib::Request& req, httplib::Response& res);
  void route(const std::string& method, const httplib::Request& req, httplib::Response& res);
  void syncNow(Account& account, Calendar which, Json& answer);
  void tombstoneImported(Account& account, CalendarState& cal);
};

namespace {

void reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

// Error answers carry {"detail": text}.
void detail(httplib::Response& res, int status, const std::string& text) { reply(res, status, Json{{"detail", text}}); }

void empty(httplib::Response& res, int status) {
  res.status = status;
  res.set_content("", kJson);
}

// Parses without exceptions. Malformed text, arrays and scalars all count as no body.
std::optional<Json> jsonBody(const httplib::Request& req) {
  Json parsed = Json::parse(req.body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string str(const Json& obj, const char* key) {
  auto it = obj.find(key);
  // A missing or non-string member reads as "", so a numeric e-mail behaves like a missing one.
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Writes `body` a byte at a time over `totalMs`.
void trickle(FakeService::Impl& impl, httplib::Response& res, int status, std::string body, int totalMs) {
  // Replacing an empty body keeps steps above zero for the division below.
  if (body.empty()) body = "{}";
  res.status = status;
  res.body.clear();  // a non-empty body would be sent at once, bypassing the provider
  const int steps = static_cast<int>(body.size());
  // For example, 10 bytes over 25 ms pause 2 ms per byte. 1000 bytes over 100 ms still pause 1 ms
  // each, so a long body takes longer than totalMs.
  const int stepMs = std::max(1, totalMs / steps);
  // body is copied into the provider because it outlives this call.
  res.set_chunked_content_provider(kJson, [&impl, body, stepMs](size_t offset, httplib::DataSink& sink) {
    if (offset >= body.size()) {
      sink.done();
      return true;
    }
    if (!impl.pause(stepMs)) return false;
    sink.write(body.data() + offset, 1);
    return true;
  });
}

}  // namespace

void FakeService::Impl::handle(const std::string& method, const httplib::Request& req, httplib::Response& res) {
  std::optional<Fault> fault;
  {
    std::lock_guard lock(mutex);
    // Recording and taking the fault under one lock keeps the request list in the same order in
    // which faults were consumed.
    RecordedRequest recorded{method, req.path, {}, req.body, req.get_header_value("Authorization"),
                             req.get_header_value("Content-Type")};
    for (const auto& [k, v] : req.params) recorded.query[k] = v;
    requests.push_back(std::move(recorded));
    fault = takeFault(method, req.path);
  }
  // The delay runs without the lock, so other requests are served meanwhile. If the service stops
  // during the delay, the answer is left unset.
  if (fault && fault->delayMs > 0 && !pause(fault->delayMs)) return;
  if (fault && fault->closeConnection) {
    res.status = fault->status ? fault->status : 200;
    // Promises a body and sends none: the client sees the connection drop.
    res.set_content_provider(1024, kJson, [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  // A fault with a status replaces the real answer entirely, so route never runs and no state
  // changes.
  if (fault && fault->status) {
    if (fault->trickleMs > 0) return trickle(*this, res, fault->status, fault->body, fault->trickleMs);
    res.status = fault->status;
    res.set_content(fault->body, kJson);
    return;
  }
  {
    std::lock_guard lock(mutex);
    route(method, req, res);
  }
  // A fault with no status but a trickle time still runs route, then slows its real answer.
  if (fault && fault->trickleMs > 0) trickle(*this, res, res.status, res.body, fault->trickleMs);
}

// Endpoints that need no token come first. Everything after the bearer check, unknown paths
// included, answers 401 without a valid token, so 404 is only seen by signed-in requests.
void FakeService::Impl::route(const std::string& method, const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  auto body = jsonBody(req);

  // ---- accounts, no token
  if (method == "POST" && path == "/api/auth/request-code") {
    const std::string email = lower(body ? str(*body, "email") : "");
    if (email.find('@') == std::string::npos) return detail(res, 400, "邮箱格式不正确");
    // Six digits from 100000 to 999999. A newer request replaces the previous code.
    codes[email] = std::to_string(100000 + random() % 900000);
    return reply(res, 200, Json{{"ok", true}});
  }
  if (method == "POST" && path == "/api/auth/register") {
    if (!body) return detail(res, 400, "请求格式不正确");
    const std::string email = lower(str(*body, "email"));
    auto code = codes.find(email);
    // Checks run in order: wrong code (400), then existing account (409), then short password
    // (400). The code is erased only on success, so a failed attempt can retry with it.
    if (code == codes.end() || code->second != str(*body, "code")) return detail(res, 400, "验证码错误或已过期");
    if (accounts.count(email)) return empty(res, 409);
    // size() counts bytes, not characters.
    if (str(*body, "password").size() < 6) return detail(res, 400, "密码至少 6 位");
    codes.erase(code);
    Account account;
    account.email = email;
    account.password = str(*body, "password");
    account.createdAtJson = Json(isoUtc(nowMs())).dump();
    accounts[email] = std::move(account);
    return reply(res, 200, Json{{"token", issueToken(email)}, {"email", email}});
  }
  if (method == "POST" && path == "/api/auth/login") {
    if (!body) return detail(res, 400, "请求格式不正确");
    const std::string email = lower(str(*body, "email"));
    auto it = accounts.find(email);
    // An unknown e-mail and a wrong password both give an empty 401.
    if (it == accounts.end() || it->second.password != str(*body, "password")) return empty(res, 401);
    return reply(res, 200, Json{{"token", issueToken(email)}, {"email", email}});
  }
  if (method == "POST" && path == "/api/auth/reset-password") {
    if (!body) return detail(res, 400, "请求格式不正确");
    const std::string email = lower(str(*body, "email"));
    auto code = codes.find(email);
    auto it = accounts.find(email);
    if (code == codes.end() || code->second != str(*body, "code") || it == accounts.end())
      return detail(res, 400, "验证码错误或已过期");
    if (str(*body, "newPassword").size() < 6) return detail(res, 400, "密码至少 6 位");
    codes.erase(code);
    it->second.password = str(*body, "newPassword");
    // Tokens issued before the reset stay valid.
    return empty(res, 204);
  }

  Account* account = accountFor(req);
  if (!account) return detail(res, 401, "登录凭证无效");

  if (method == "GET" && path == "/api/auth/me") {
    Json me = Json::object();
    me["email"] = account->email;
    // Parsed back so the stored text goes out as whatever JSON value it holds.
    me["createdAt"] = Json::parse(account->createdAtJson, nullptr, false);
    me["e2eeEnabled"] = account->e2ee;
    return reply(res, 200, me);
  }
  if (method == "DELETE" && path == "/api/auth/account") {
    const std::string email = account->email;
    // Drops every token of the account. The records and calendar state go with the account.
    for (auto it = tokens.begin(); it != tokens.end();) it = it->second == email ? tokens.erase(it) : std::next(it);
    accounts.erase(email);
    codes.erase(email);
    return empty(res, 204);
  }

  // ---- records
  if (method == "GET" && path == "/api/sync/pull") {
    long long since = 0;
    size_t limit = 500;
    try {
      // stoll and stoul stop at the first non-digit, so only text with no leading number throws
      // and gets 422. limit is clamped to 1…1000.
      if (req.has_param("since")) since = std::stoll(req.get_param_value("since"));
      if (req.has_param("limit")) limit = std::clamp<size_t>(std::stoul(req.get_param_value("limit")), 1, 1000);
    } catch (...) {
      return detail(res, 422, "参数不正确");
    }
    bool more = false;
    const std::vector<StoredRecord> fresh = newestAfter(*account, since, limit, &more);
    // Built by hand so each payload goes out exactly as it came in.
    std::string text = "{\"records\":[";
    for (size_t i = 0; i < fresh.size(); ++i) {
      const auto& r = fresh[i];
      if (i) text += ",";
      text += "{\"collection\":" + Json(r.collection).dump() + ",\"uuid\":" + Json(r.uuid).dump() + ",\"payload\":" +
              (payloadsAsText ? Json(r.payload).dump() : r.payload) + ",\"updatedAt\":" + std::to_string(r.updatedAt) +
              ",\"deleted\":" + (r.deleted ? "true" : "false") + ",\"serverSeq\":" + std::to_string(r.seq) + "}";
    }
    // With records at seq 4 and 7 returned, nextSeq is 7. With none, since is echoed back.
    const long long next = fresh.empty() ? since : fresh.back().seq;
    text += "],\"nextSeq\":" + std::to_string(next) + ",\"hasMore\":" + (more ? "true" : "false") + "}";
    res.status = 200;
    res.set_content(text, kJson);
    return;
  }
  if (method == "POST" && path == "/api/sync/push") {
    // items is read from the parsed JSON, while the payload bytes come from rawPayloads below. The
    // two lists must match item for item.
    if (!body || !body->contains("records") || !(*body)["records"].is_array()) return detail(res, 422, "records 必须是列表");
    const auto& items = (*body)["records"];
    const std::vector<std::string> payloads = rawPayloads(req.body);
    if (payloads.size() != items.size()) return detail(res, 422, "请求格式不正确");
    Json results = Json::array();
    for (size_t i = 0; i < items.size(); ++i) {
      const Json& item = items[i];
      // Items are checked and stored one at a time. An invalid item stops the batch with 422 after
      // earlier items were already stored.
      if (!item.is_object() || !item.value("collection", Json()).is_string() || !item.value("uuid", Json()).is_string() ||
          !item.value("updatedAt", Json()).is_number_integer() || !item.value("deleted", Json()).is_boolean() ||
          !item.value("payload", Json()).is_object())
        return detail(res, 422, "记录格式不正确");
      // seq 0 is replaced by append.
      StoredRecord record{item["collection"], item["uuid"], payloads[i], item["updatedAt"].get<long long>(),
                          item["deleted"].get<bool>(), 0};
      const StoredRecord* known = newestOf(*account, record.collection, record.uuid);
      // The later or equal updatedAt wins. Against a stored 100, a push at 100 is accepted and
      // stored again with a new seq, while 99 is refused.
      const bool accept = !rejected.count(record.uuid) && (!known || known->updatedAt <= record.updatedAt);
      if (accept) append(*account, record);
      if (pushUnderRecords)
        results.push_back(Json{{"uuid", record.uuid}, {"accepted", accept}});
      else
        results.push_back(Json{{"uuid", record.uuid}, {"status", accept ? "accepted" : "rejected"}});
    }
    // Switches between a {"records": [..accepted: bool..]} and a {"results": [..status..]} answer.
    return reply(res, 200, Json{{pushUnderRecords ? "records" : "results", results}});
  }

  // ---- end-to-end encryption
  if (method == "GET" && path == "/api/sync/e2ee") {
    return reply(res, 200, Json{{"enabled", account->e2ee}, {"keyCheck", account->keyCheck ? Json(*account->keyCheck) : Json()}});
  }
  if (method == "PUT" && path == "/api/sync/e2ee") {
    if (!body || !(*body)["enabled"].is_boolean()) return detail(res, 422, "enabled 必须是布尔值");
    const bool enabled = (*body)["enabled"].get<bool>();
    const Json& keyCheck = (*body)["keyCheck"];
    // Only a literal true confirms.
    const bool confirm = body->contains("confirm") && (*body)["confirm"] == true;
    if (enabled && !keyCheck.is_string()) return detail(res, 422, "缺少密钥校验");
    // While enabled and without confirm, both disabling and changing keyCheck give 409. Resending
    // the same keyCheck succeeds. While disabled, any valid request goes through. With enabled
    // false, get() is never reached.
    if (account->e2ee && !confirm && (!enabled || keyCheck.get<std::string>() != account->keyCheck.value_or("")))
      return empty(res, 409);
    account->e2ee = enabled;
    account->keyCheck = enabled ? std::optional<std::string>(keyCheck.get<std::string>()) : std::nullopt;
    return reply(res, 200, Json{{"enabled", enabled}});
  }

  // ---- calendar integrations
  if (method == "GET" && path == "/api/integrations/status") {
    // The feishu state reports lastSyncAt as milliseconds and the ics state as an ISO string.
    auto time = [](const std::optional<long long>& t, bool asNumber) {
      if (!t) return Json();
      return asNumber ? Json(*t) : Json(isoUtc(*t));
    };
    auto error = [](const std::optional<std::string>& e) { return e ? Json(*e) : Json(); };
    Json feishu{{"bound", account->feishu.bound},
                {"lastSyncAt", time(account->feishu.lastSyncAt, true)},
                {"error", error(account->feishu.error)},
                {"pending", account->feishu.pending}};
    Json ics{{"bound", account->ics.bound},
             {"url", account->ics.bound ? Json(account->ics.url) : Json()},
             {"lastSyncAt", time(account->ics.lastSyncAt, false)},
             {"error", error(account->ics.error)}};
    return reply(res, 200, Json{{"feishu", feishu}, {"ics", ics}});
  }
  if (method == "POST" && path == "/api/integrations/sync-now") {
    Json answer = Json::object();
    // Both calendars are synced on every call. An unbound one reports zero written and zero
    // tombstoned.
    syncNow(*account, Calendar::Feishu, answer);
    syncNow(*account, Calendar::Ics, answer);
    return reply(res, 200, answer);
  }
  if (method == "POST" && path == "/api/integrations/ics") {
    const std::string url = body ? str(*body, "url") : "";
    // Only the scheme prefix is checked, and case-sensitively.
    const bool valid = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0 || url.rfind("webcal://", 0) == 0;
    if (!valid) return detail(res, 400, "订阅链接无效");
    // Binding imports nothing by itself. Events arrive only through sync-now.
    account->ics.bound = true;
    account->ics.url = url;
    return reply(res, 200, Json{{"ok", true}});
  }
  if (method == "DELETE" && path == "/api/integrations/ics") {
    account->ics.bound = false;
    account->ics.url.clear();
    tombstoneImported(*account, account->ics);
    return empty(res, 204);
  }
  if (method == "POST" && path == "/api/integrations/feishu/start") {
    // The start call never binds. bound stays false until a test calls confirmFeishu.
    account->feishu.pending = true;
    return reply(res, 200, Json{{"verificationUri", "https://open.example.invalid/device"},
                                {"userCode", "WXYZ-" + std::to_string(1000 + random() % 9000)},
                                {"expiresIn", 300}});
  }
  if (method == "DELETE" && path == "/api/integrations/feishu") {
    account->feishu.bound = false;
    account->feishu.pending = false;
    tombstoneImported(*account, account->feishu);
    return empty(res, 204);
  }
  detail(res, 404, "Not Found");
}

// Appends a deleted version of each imported appointment, using its last payload and the current
// time, then forgets them all. A later bind therefore imports with fresh uuids.
void FakeService::Impl::tombstoneImported(Account& account, CalendarState& cal) {
  for (auto& [uid, entry] : cal.imported) append(account, StoredRecord{"appointments", entry.first, entry.second, nowMs(), true, 0});
  cal.imported.clear();
}

// Each event's payload text is compared with the last text imported for its uid. Unchanged events
// are skipped, changed ones get a new version under the same uuid, new uids get a new uuid, and
// uids no longer present are tombstoned. For example, imported {a, b} and events {a changed, c}
// give written 2 and tombstoned 1. lastSyncAt moves only while bound.
void FakeService::Impl::syncNow(Account& account, Calendar which, Json& answer) {
  CalendarState& cal = which == Calendar::Feishu ? account.feishu : account.ics;
  const char* name = which == Calendar::Feishu ? "feishu" : "ics";
  const char* marker = which == Calendar::Feishu ? "来自飞书日历" : "来自订阅日历";
  long long written = 0, tombstoned = 0;
  if (cal.bound) {
    std::set<std::string> present;
    for (const auto& event : cal.events) {
      present.insert(event.uid);
      Json payload{{"date", event.dateMs},
                   {"startMinute", event.startMinute},
                   {"endMinute", event.endMinute},
                   {"title", event.title},
                   {"note", marker}};
      const std::string text = payload.dump();
      auto known = cal.imported.find(event.uid);
      if (known != cal.imported.end() && known->second.second == text) continue;
      const std::string uuid = known != cal.imported.end() ? known->second.first : newUuid();
      cal.imported[event.uid] = {uuid, text};
      append(account, StoredRecord{"appointments", uuid, text, nowMs(), false, 0});
      ++written;
    }
    for (auto it = cal.imported.begin(); it != cal.imported.end();) {
      if (present.count(it->first)) {
        ++it;
        continue;
      }
      append(account, StoredRecord{"appointments", it->second.first, it->second.second, nowMs(), true, 0});
      ++tombstoned;
      // erase returns the next iterator, so the loop stays valid while removing.
      it = cal.imported.erase(it);
    }
    cal.lastSyncAt = nowMs();
  }
  answer[name] = Json{{"written", written}, {"tombstoned", tombstoned}};
}

// ---- public surface -----------------------------------------------------------

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  auto& impl = *impl_;
  // impl_ is heap-held, so the reference captured by every handler stays valid for the service's
  // life. Each pattern matches any path and funnels into handle.
  auto bind = [&impl](const char* method) {
    return [&impl, method](const httplib::Request& req, httplib::Response& res) { impl.handle(method, req, res); };
  };
  impl.server.Get(".*", bind("GET"));
  impl.server.Post(".*", bind("POST"));
  impl.server.Put(".*", bind("PUT"));
  impl.server.Delete(".*", bind("DELETE"));
  // Binding to port 0-style "any" lets the system pick a free loopback port. A failure throws
  // before any thread exists.
  impl.port = impl.server.bind_to_any_port("127.0.0.1");
  if (impl.port <= 0) throw std::runtime_error("fake service could not bind a port");
  impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
  while (!impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping is set under the lock before notify_all, so a pause cannot miss it. Delayed and
// trickling answers then return false before the server stops and the thread is joined.
FakeService::~FakeService() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopCv.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeService::port() const { return impl_->port; }
QString FakeService::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(impl_->port); }
QUrl FakeService::apiUrl() const { return QUrl(origin() + QStringLiteral("/api")); }
QUrl FakeService::integrationsUrl() const { return QUrl(origin() + QStringLiteral("/api/integrations")); }

// Lets a test read the code it would otherwise receive by mail.
std::optional<std::string> FakeService::lastCode(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->codes.find(lower(email));
  if (it == impl_->codes.end()) return std::nullopt;
  return it->second;
}

// Skips the code check. An existing account with that e-mail is replaced, empty log included. Its
// old tokens still map to the e-mail and now reach the new account.
std::string FakeService::createAccount(const std::string& email, const std::string& password) {
  std::lock_guard lock(impl_->mutex);
  Account account;
  account.email = lower(email);
  account.password = password;
  account.createdAtJson = Json(isoUtc(nowMs())).dump();
  impl_->accounts[account.email] = account;
  return impl_->issueToken(account.email);
}

bool FakeService::hasAccount(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accounts.count(lower(email)) != 0;
}

bool FakeService::passwordIs(const std::string& email, const std::string& password) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(lower(email));
  return it != impl_->accounts.end() && it->second.password == password;
}

void FakeService::invalidateTokens(const std::string& email) {
  std::lock_guard lock(impl_->mutex);
  for (auto it = impl_->tokens.begin(); it != impl_->tokens.end();)
    it = it->second == lower(email) ? impl_->tokens.erase(it) : std::next(it);
}

// at() throws std::out_of_range for an unknown e-mail, as in the other setters that use it.
void FakeService::setCreatedAtJson(const std::string& email, const std::string& json) {
  std::lock_guard lock(impl_->mutex);
  impl_->accounts.at(lower(email)).createdAtJson = json;
}

// The full history, superseded versions included.
std::vector<StoredRecord> FakeService::log(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(lower(email));
  return it == impl_->accounts.end() ? std::vector<StoredRecord>{} : it->second.log;
}

// Only the newest version of each (collection, uuid), in sequence order.
std::vector<StoredRecord> FakeService::latest(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(lower(email));
  return it == impl_->accounts.end() ? std::vector<StoredRecord>{} : Impl::newest(it->second);
}

// Unlike push, there is no updatedAt comparison: the record becomes the newest version regardless,
// and its seq is overwritten.
void FakeService::addRecord(const std::string& email, StoredRecord record) {
  std::lock_guard lock(impl_->mutex);
  impl_->append(impl_->accounts.at(lower(email)), std::move(record));
}

void FakeService::setPayloadsAsText(bool asText) {
  std::lock_guard lock(impl_->mutex);
  impl_->payloadsAsText = asText;
}

void FakeService::setPushAnswersUnderRecords(bool underRecords) {
  std::lock_guard lock(impl_->mutex);
  impl_->pushUnderRecords = underRecords;
}

void FakeService::rejectUuid(const std::string& uuid) {
  std::lock_guard lock(impl_->mutex);
  impl_->rejected.insert(uuid);
}

void FakeService::setE2ee(const std::string& email, bool enabled, std::optional<std::string> keyCheck) {
  std::lock_guard lock(impl_->mutex);
  auto& account = impl_->accounts.at(lower(email));
  account.e2ee = enabled;
  account.keyCheck = std::move(keyCheck);
}

bool FakeService::e2eeEnabled(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(lower(email));
  return it != impl_->accounts.end() && it->second.e2ee;
}

std::optional<std::string> FakeService::e2eeKeyCheck(const std::string& email) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(lower(email));
  return it == impl_->accounts.end() ? std::nullopt : it->second.keyCheck;
}

// Replaces the calendar's events. They take effect at the next sync-now.
void FakeService::setExternalEvents(const std::string& email, Calendar calendar, std::vector<ExternalEvent> events) {
  std::lock_guard lock(impl_->mutex);
  auto& account = impl_->accounts.at(lower(email));
  (calendar == Calendar::Feishu ? account.feishu : account.ics).events = std::move(events);
}

void FakeService::confirmFeishu(const std::string& email) {
  std::lock_guard lock(impl_->mutex);
  auto& feishu = impl_->accounts.at(lower(email)).feishu;
  feishu.bound = true;
  feishu.pending = false;
}

void FakeService::setCalendarError(const std::string& email, Calendar calendar, std::optional<std::string> error) {
  std::lock_guard lock(impl_->mutex);
  auto& account = impl_->accounts.at(lower(email));
  (calendar == Calendar::Feishu ? account.feishu : account.ics).error = std::move(error);
}

bool FakeService::calendarBound(const std::string& email, Calendar calendar) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->accounts.find(lower(email));
  if (it == impl_->accounts.end()) return false;
  return (calendar == Calendar::Feishu ? it->second.feishu : it->second.ics).bound;
}

// Appended, so faults injected earlier for the same path take precedence. The path must equal the
// request path exactly, with no query string.
void FakeService::injectFault(const std::string& path, Fault fault, const std::string& method) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[path].emplace_back(method, std::move(fault));
}

void FakeService::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Counts exact path matches over every recorded request, faulted ones included.
int FakeService::requestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                        [&](const RecordedRequest& r) { return r.path == path; }));
}

void FakeService::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace fake_service
