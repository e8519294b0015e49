#pragma once
// A local stand-in for the cloud service: accounts with e-mail codes, the
// per-account record log, the encryption setting and the calendar
// integrations, over real HTTP on 127.0.0.1 and a free port, served from its
// own thread. Test controls read what a real service keeps to itself (the
// mailed codes, the log) and inject faults on any path.
//
// Every control is safe to call from the test thread while requests run.
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fake_service {

struct StoredRecord {
  std::string collection;
  std::string uuid;
  std::string payload;  // the payload's JSON text exactly as it was pushed
  long long updatedAt = 0;
  bool deleted = false;
  long long seq = 0;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;
  std::string body;
  std::string authorization;  // the whole header, empty when absent
  std::string contentType;
};

// What a path answers instead of its normal handling. Without a status the
// normal handler still runs after the delay (and its answer may trickle).
struct Fault {
  int status = 0;
  std::string body;
  int delayMs = 0;
  int trickleMs = 0;             // spread the answer body over this long
  bool closeConnection = false;  // headers, then the connection drops mid-answer
  int times = -1;                // requests it applies to; -1 for every one
  int after = 0;                 // matching requests answered normally before it applies
};

enum class Calendar { Feishu, Ics };

struct ExternalEvent {
  std::string uid;
  std::string title;
  long long dateMs = 0;
  int startMinute = 0;
  int endMinute = 0;
};

class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>", the value for TAVRIN_SERVICE_URL.
  QString origin() const;
  QUrl apiUrl() const;
  QUrl integrationsUrl() const;

  // Accounts. E-mail addresses are kept (and answered) in lower case.
  std::optional<std::string> lastCode(const std::string& email) const;
  // An account as if registered; answers a valid token for it.
  std::string createAccount(const std::string& email, const std::string& password);
  bool hasAccount(const std::string& email) const;
  bool passwordIs(const std::string& email, const std::string& password) const;
  void invalidateTokens(const std::string& email);
  // The raw JSON text /auth/me answers as createdAt (default: an ISO text of the creation time).
  void setCreatedAtJson(const std::string& email, const std::string& json);

  // Records.
  std::vector<StoredRecord> log(const std::string& email) const;
  // The newest version of each collection+uuid, in sequence order.
  std::vector<StoredRecord> latest(const std::string& email) const;
  // A record as if another device had pushed it (seq assigned here).
  void addRecord(const std::string& email, StoredRecord record);
  // Pull answers carry each payload as JSON text instead of an object.
  void setPayloadsAsText(bool asText);
  // Push answers list their items under "records" with "accepted" flags instead of "results".
  void setPushAnswersUnderRecords(bool underRecords);
  void rejectUuid(const std::string& uuid);

  // End-to-end encryption state.
  void setE2ee(const std::string& email, bool enabled, std::optional<std::string> keyCheck);
  bool e2eeEnabled(const std::string& email) const;
  std::optional<std::string> e2eeKeyCheck(const std::string& email) const;

  // Calendar integrations.
  void setExternalEvents(const std::string& email, Calendar calendar, std::vector<ExternalEvent> events);
  void confirmFeishu(const std::string& email);  // the user approved the device authorisation
  void setCalendarError(const std::string& email, Calendar calendar, std::optional<std::string> error);
  bool calendarBound(const std::string& email, Calendar calendar) const;

  // Faults, matched on the exact path (no query) and, when given, the method.
  void injectFault(const std::string& path, Fault fault, const std::string& method = {});
  void clearFaults();

  std::vector<RecordedRequest> requests() const;
  int requestCount(const std::string& path) const;
  void clearRequests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The exact byte spans of each record's "payload" value in a push body, in
// order; empty for a body of another shape. Exposed for its own tests.
std::vector<std::string> rawPayloads(const std::string& pushBody);

}  // namespace fake_service
