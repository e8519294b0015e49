// Two installations of the program on one account: encryption switched on,
// changed and off across them, random edits converging, and a device killed
// in the middle of a pull.
#include <gtest/gtest.h>

#include <random>

#include "kit/core/clock.h"
#include "services/sync/e2ee_crypto.h"
#include "sync_fixture.h"

using namespace sync_test;

namespace {

const std::string kEmail = "pair@example.com";

// Live rows of all nine tables by uuid, foreign keys shown as the target's uuid.
std::map<std::string, std::string> liveContent(DbAccess db) {
  std::map<std::string, std::string> out;
  const std::map<QString, std::map<QString, QString>> refs = {
      {"goals", {{"value_id", "governing_values"}, {"parent_goal_id", "goals"}}},
      {"tasks", {{"goal_id", "goals"}, {"forwarded_to_task_id", "tasks"}}},
      {"appointments", {{"goal_id", "goals"}}},
      {"index_entries", {{"journal_entry_id", "journal_entries"}}},
      {"weekly_items", {{"goal_id", "goals"}}},
  };
  std::map<QString, std::map<qint64, QString>> uuidOf;
  for (const QString& t : tables::allNames()) {
    for (const auto& row : db.select(QStringLiteral("SELECT id, uuid FROM ") + t)) uuidOf[t][row.value("id").toLongLong()] = row.value("uuid").toString();
  }
  for (const QString& t : tables::allNames()) {
    for (const auto& row : db.select(QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" WHERE sync_deleted = 0"))) {
      QStringList parts;
      QStringList names = row.columnNames();
      names.sort();
      for (const QString& c : names) {
        if (c == QLatin1String("id")) continue;
        QVariant v = row.value(c);
        auto r = refs.find(t);
        if (r != refs.end() && r->second.count(c) && !v.isNull()) v = uuidOf[r->second.at(c)][v.toLongLong()];
        parts << c + QLatin1Char('=') + (v.isNull() ? QStringLiteral("∅") : v.toString());
      }
      out[(t + QLatin1Char('/') + row.value("uuid").toString()).toStdString()] = parts.join(QLatin1Char('|')).toStdString();
    }
  }
  return out;
}

// The entries that differ between two devices' contents; empty when equal.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end()) out += "only on first: " + k + " " + v + "\n";
    else if (it->second != v) out += "differs: " + k + "\n  " + v + "\n  " + it->second + "\n";
  }
  for (const auto& [k, v] : b)
    if (!a.count(k)) out += "only on second: " + k + " " + v + "\n";
  return out;
}

class TwoDeviceTest : public ServiceTest {
 protected:
  void SetUp() override {
    fake.createAccount(kEmail, "secret1");
    a = device(QStringLiteral("a"));
    b = device(QStringLiteral("b"));
    a->signIn(fake, kEmail);
    b->signIn(fake, kEmail);
  }

  // Every payload on the service is an envelope that `key` opens, except
  // appointments imported from outside calendars, which stay plain.
  void expectServiceEncryptedUnder(const QString& keyBase64) {
    auto cipher = E2eeCipher::fromBase64Key(keyBase64);
    ASSERT_TRUE(cipher);
    for (const auto& r : fake.latest(kEmail)) {
      const Json payload = Json::parse(r.payload);
      SCOPED_TRACE(r.uuid);
      if (r.collection == "appointments" && payload.contains("note")) {
        EXPECT_TRUE(e2ee::isExternalCalendarPayload("appointments", payload));
        continue;
      }
      ASSERT_TRUE(e2ee::isEnvelope(payload));
      EXPECT_NO_THROW(cipher->decryptPayload(payload));
    }
  }
  void expectServicePlain() {
    for (const auto& r : fake.latest(kEmail)) EXPECT_FALSE(e2ee::isEnvelope(Json::parse(r.payload))) << r.uuid;
  }

  std::unique_ptr<Device> a;
  std::unique_ptr<Device> b;
};

}  // namespace

TEST_F(TwoDeviceTest, EncryptionOnChangedAndOffAcrossDevices) {
  a->db().exec("INSERT INTO governing_values (uuid, updated_at, name) VALUES ('v', 10, '家人')");
  a->db().exec("INSERT INTO tasks (uuid, updated_at, title, goal_id) VALUES ('t', 11, '打电话', NULL)");
  a->db().exec("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, note) VALUES "
               "('mine', 12, 1710000000, 0, 30, '自己的', ''), ('feed', 12, 1710000000, 0, 30, '外部', '来自订阅日历')");
  ASSERT_EQ(a->syncNow(), std::nullopt);

  const QString first = QStringLiteral("第一把口令-first");
  ASSERT_EQ(await(a->e2ee().enable(first)), std::nullopt);
  expectServiceEncryptedUnder(*a->key());

  // B learns of it at sign-in, is locked until it unlocks, then reads everything.
  EXPECT_TRUE(await(b->e2ee().refreshAfterLogin()));
  EXPECT_EQ(b->syncNow(), QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令"));
  EXPECT_EQ(await(b->e2ee().unlock(QStringLiteral("wrong-phrase"))), QStringLiteral("口令不正确，请重新输入"));
  ASSERT_EQ(await(b->e2ee().unlock(first)), std::nullopt);
  EXPECT_EQ(b->prefInt(SyncPrefs::kLastPulledSeq), 0);
  EXPECT_EQ(b->syncNow(), std::nullopt);
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");
  b->db().exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('j', 20, 1710000000, 'B 写的')");
  ASSERT_EQ(b->syncNow(), std::nullopt);
  expectServiceEncryptedUnder(*a->key());

  // A changes the pass phrase; B's old key no longer matches and is dropped.
  const QString second = QStringLiteral("第二把口令-second");
  ASSERT_EQ(await(a->e2ee().changePassphrase(first, second)), std::nullopt);
  expectServiceEncryptedUnder(*a->key());
  EXPECT_EQ(b->syncNow(), QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令"));
  EXPECT_FALSE(b->key());
  ASSERT_EQ(await(b->e2ee().unlock(second)), std::nullopt);
  EXPECT_EQ(b->key(), a->key());
  EXPECT_EQ(b->syncNow(), std::nullopt);
  EXPECT_EQ(a->syncNow(), std::nullopt);
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");

  // A turns it off; B notices before its next push and goes plain too.
  ASSERT_EQ(await(a->e2ee().disable()), std::nullopt);
  expectServicePlain();
  b->db().exec("UPDATE tasks SET title = '打两次电话', updated_at = updated_at + 100000 WHERE uuid = 't'");
  EXPECT_EQ(b->syncNow(), std::nullopt);
  EXPECT_FALSE(b->prefs->getBool(QString::fromLatin1(SyncPrefs::kE2eeRemote)).value_or(true));
  expectServicePlain();
  EXPECT_EQ(a->syncNow(), std::nullopt);
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");
}

namespace {

// Random adds, edits, deletes and restores on one device, stamped by its own
// clock (a few milliseconds off the other's).
class Scribbler {
 public:
  Scribbler(Device& device, std::mt19937& rng, qint64 skewMs) : device_(device), rng_(rng), skew_(skewMs) {}

  void step(qint64 nowMs) {
    DbAccess db = device_.db();
    const qint64 stamp = nowMs + skew_;
    static const char* kTables[] = {"governing_values", "goals",         "tasks",        "appointments",  "journal_entries",
                                    "index_entries",    "weekly_items",  "weekly_notes", "appendix_pages"};
    const QString table = QString::fromLatin1(kTables[pick(9)]);
    auto existing = db.select(QStringLiteral("SELECT uuid, sync_deleted FROM ") + table);
    const int op = pick(existing.isEmpty() ? 1 : 4);
    if (op == 0) {
      insert(db, table, stamp);
      return;
    }
    const auto& row = existing.at(pick(static_cast<int>(existing.size())));
    const QString uuid = row.value("uuid").toString();
    if (op == 1) {
      db.exec(QStringLiteral("UPDATE %1 SET %2, updated_at = ? WHERE uuid = ?").arg(table, editClause(table)), {stamp, uuid});
    } else {
      const int deleted = op == 2 ? 1 : 0;
      db.exec(QStringLiteral("UPDATE %1 SET sync_deleted = ?, updated_at = ? WHERE uuid = ?").arg(table), {deleted, stamp, uuid});
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  QString word() { return QStringLiteral("词%1").arg(pick(100000)); }
  QString anyUuid(DbAccess& db, const char* table) {
    auto rows = db.select(QStringLiteral("SELECT id FROM %1").arg(QLatin1String(table)));
    if (rows.isEmpty()) return {};
    return rows.at(pick(static_cast<int>(rows.size()))).value("id").toString();
  }
  QString idOr(DbAccess& db, const char* table) {
    const QString id = anyUuid(db, table);
    return id.isEmpty() ? QStringLiteral("NULL") : id;
  }
  qint64 day() { return date_ext_day(pick(40)); }
  // Journal days and weeks of notes apart per device: two devices writing the
  // same day's entry independently merge into one row under one uuid, and
  // index entries made against the other uuid then have nothing to point at.
  qint64 ownDay() { return date_ext_day(2 * pick(20) + (skew_ ? 1 : 0)); }
  static qint64 date_ext_day(int n) { return QDate(2024, 3, 1).addDays(n).startOfDay().toSecsSinceEpoch(); }

  QString editClause(const QString& table) {
    if (table == "governing_values" || table == "goals" || table == "tasks" || table == "appointments" ||
        table == "weekly_items" || table == "appendix_pages")
      return QStringLiteral("title = '%1'").arg(word()).replace(QStringLiteral("title"), table == "governing_values" ? "name" : "title");
    if (table == "journal_entries") return QStringLiteral("content = '%1'").arg(word());
    return QStringLiteral("summary = '%1'").arg(word());
  }

  void insert(DbAccess& db, const QString& table, qint64 stamp) {
    const QString u = QStringLiteral("%1-%2-%3").arg(skew_).arg(stamp).arg(pick(1 << 30));
    const QString s = QString::number(stamp);
    if (table == "governing_values") {
      db.exec(QStringLiteral("INSERT INTO governing_values (uuid, updated_at, name, rank) VALUES ('%1', %2, '%3', %4)").arg(u, s, word()).arg(pick(9)));
    } else if (table == "goals") {
      db.exec(QStringLiteral("INSERT INTO goals (uuid, updated_at, title, value_id, parent_goal_id) VALUES ('%1', %2, '%3', %4, %5)")
                  .arg(u, s, word(), idOr(db, "governing_values"), idOr(db, "goals")));
    } else if (table == "tasks") {
      db.exec(QStringLiteral("INSERT INTO tasks (uuid, updated_at, title, goal_id, date, forwarded_to_task_id, created_at) VALUES ('%1', %2, '%3', %4, %5, %6, 1700000000)")
                  .arg(u, s, word(), idOr(db, "goals"), QString::number(day()), idOr(db, "tasks")));
    } else if (table == "appointments") {
      db.exec(QStringLiteral("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, goal_id) VALUES ('%1', %2, %3, 60, 120, '%4', %5)")
                  .arg(u, s, QString::number(day()), word(), idOr(db, "goals")));
    } else if (table == "journal_entries") {
      const qint64 d = ownDay();
      if (!db.select(QStringLiteral("SELECT id FROM journal_entries WHERE date = ?"), {d}).isEmpty()) return;
      db.exec(QStringLiteral("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('%1', %2, %3, '%4')").arg(u, s, QString::number(d), word()));
    } else if (table == "index_entries") {
      const QString j = anyUuid(db, "journal_entries");
      if (j.isEmpty()) return;
      db.exec(QStringLiteral("INSERT INTO index_entries (uuid, updated_at, month, date, summary, journal_entry_id) VALUES ('%1', %2, '2024-03', %3, '%4', %5)")
                  .arg(u, s, QString::number(day()), word(), j));
    } else if (table == "weekly_items") {
      db.exec(QStringLiteral("INSERT INTO weekly_items (uuid, updated_at, week_start, title, goal_id) VALUES ('%1', %2, %3, '%4', %5)")
                  .arg(u, s, QString::number(day()), word(), idOr(db, "goals")));
    } else if (table == "weekly_notes") {
      const qint64 w = date_ext_day(7 * (2 * pick(3) + (skew_ ? 1 : 0)));
      if (!db.select(QStringLiteral("SELECT id FROM weekly_notes WHERE week_start = ?"), {w}).isEmpty()) return;
      db.exec(QStringLiteral("INSERT INTO weekly_notes (uuid, updated_at, week_start, summary) VALUES ('%1', %2, %3, '%4')").arg(u, s, QString::number(w), word()));
    } else {
      db.exec(QStringLiteral("INSERT INTO appendix_pages (uuid, updated_at, title, journal_date) VALUES ('%1', %2, '%3', %4)").arg(u, s, word(), QString::number(day())));
    }
  }

  Device& device_;
  std::mt19937& rng_;
  qint64 skew_;
};

}  // namespace

class ConvergenceTest : public TwoDeviceTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ConvergenceTest, RandomEditsOnBothDevicesConverge) {
  std::mt19937 rng(GetParam());
  // Device clocks 3 ms apart; the shared clock moves in even steps, so the
  // two never stamp the same millisecond.
  Scribbler onA(*a, rng, 0);
  Scribbler onB(*b, rng, 3);
  qint64 now = 1'710'000'000'000;
  // The engines read the same clock the writes are stamped from.
  kit::ScopedFakeClock clock(now);
  for (int i = 0; i < 300; ++i) {
    now += 2 * std::uniform_int_distribution<int>(1, 20)(rng);
    clock->setWallMs(now);
    (rng() % 2 ? onA : onB).step(now);
    if (rng() % 25 == 0) {
      ASSERT_EQ((rng() % 2 ? a : b)->syncNow(), std::nullopt) << "step " << i;
    }
  }
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(a->syncNow(), std::nullopt);
    ASSERT_EQ(b->syncNow(), std::nullopt);
  }
  const auto onADevice = liveContent(a->db());
  EXPECT_FALSE(onADevice.empty());
  EXPECT_EQ(differences(liveContent(b->db()), onADevice), "");
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, ConvergenceTest, ::testing::Values(7u, 2024u, 90210u));

TEST_F(TwoDeviceTest, ADeviceKilledDuringAPullCatchesUp) {
  fake.addRecord(kEmail, fake_service::StoredRecord{"goals", "g", R"({"title":"目标"})", 99, false, 0});
  for (int i = 0; i < 1300; ++i) {
    fake.addRecord(kEmail, fake_service::StoredRecord{"tasks", "t" + std::to_string(i),
                                                      R"({"title":"任务)" + std::to_string(i) + R"(","goalUuid":"g","createdAt":1700000000000})", 100 + i, false, 0});
  }

  // The second page hangs; the device goes while it waits.
  fake.injectFault("/api/sync/pull", fake_service::Fault{0, "", 1500, 0, false, -1});
  auto prefs = b->prefs;
  auto secure = b->secure;
  auto run = b->sync().syncNow();
  ASSERT_TRUE(testing_support::waitUntil([&] { return fake.requestCount("/api/sync/pull") >= 2; }, kWaitMs));
  b->shutDown();
  b.reset();
  fake.clearFaults();
  EXPECT_EQ(prefs->getInt(QString::fromLatin1(SyncPrefs::kLastPulledSeq)), 500);

  b = std::make_unique<Device>(dbPath(QStringLiteral("b")), prefs, secure);
  ASSERT_EQ(b->syncNow(), std::nullopt);
  ASSERT_EQ(a->syncNow(), std::nullopt);
  EXPECT_EQ(b->db().count("tasks"), 1300);
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");
}
