// Two installations of the program on one account: encryption switched on,
// changed and off across them, random edits converging, a device killed in
// the middle of a pull, one day's journal written on both, and pages holding
// records that are wrong in one way each.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <random>

#include "engine/channel.h"
#include "host/plugins/preferences_plugin.h"
#include "kit/core/clock.h"
#include "services/sync/e2ee_crypto.h"
#include "services/sync/sync_engine.h"
#include "sync_fixture.h"

using namespace sync_test;

namespace {

// All TwoDeviceTest cases share this account; cases that need a clean account create one of their
// own.
const std::string kEmail = "pair@example.com";

// Live rows of all nine tables by uuid, foreign keys shown as the target's uuid.
std::map<std::string, std::string> liveContent(DbAccess db) {
  std::map<std::string, std::string> out;
  // Foreign-key columns per table, each mapped to the table it points into; columns not listed
  // here are compared by their raw value.
  const std::map<QString, std::map<QString, QString>> refs = {
      {"goals", {{"value_id", "governing_values"}, {"parent_goal_id", "goals"}}},
      {"tasks", {{"goal_id", "goals"}, {"forwarded_to_task_id", "tasks"}}},
      {"appointments", {{"goal_id", "goals"}}},
      {"index_entries", {{"journal_entry_id", "journal_entries"}}},
      {"weekly_items", {{"goal_id", "goals"}}},
  };
  // Row id to uuid for every table, deleted rows included, so a reference to a tombstone still
  // resolves. Local ids can differ between devices, but uuids cannot.
  std::map<QString, std::map<qint64, QString>> uuidOf;
  for (const QString& t : tables::allNames()) {
    for (const auto& row : db.select(QStringLiteral("SELECT id, uuid FROM ") + t)) uuidOf[t][row.value("id").toLongLong()] = row.value("uuid").toString();
  }
  for (const QString& t : tables::allNames()) {
    // Only live rows are compared; tombstones are left out of the content.
    for (const auto& row : db.select(QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" WHERE sync_deleted = 0"))) {
      QStringList parts;
      QStringList names = row.columnNames();
      // Sorting the column names makes the string independent of the order select returns the
      // columns in.
      names.sort();
      for (const QString& c : names) {
        // id is local to each database, so it is left out of the comparison.
        if (c == QLatin1String("id")) continue;
        QVariant v = row.value(c);
        auto r = refs.find(t);
        // A non-null foreign key is replaced by its target's uuid. An id with no matching row maps
        // to a default-constructed QString, because operator[] inserts one.
        if (r != refs.end() && r->second.count(c) && !v.isNull()) v = uuidOf[r->second.at(c)][v.toLongLong()];
        // Null is written as ∅ so that it cannot be mistaken for an empty string.
        parts << c + QLatin1Char('=') + (v.isNull() ? QStringLiteral("∅") : v.toString());
      }
      // The key is table/uuid, for example "tasks/t". The value is the sorted column=value pairs
      // joined by '|', for example "goal_id=g|...|title=打电话".
      out[(t + QLatin1Char('/') + row.value("uuid").toString()).toStdString()] = parts.join(QLatin1Char('|')).toStdString();
    }
  }
  return out;
}

// The entries that differ between two devices' contents; empty when equal.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  // The first pass reports keys missing from b and keys whose content differs, showing both
  // versions.
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end()) out += "only on first: " + k + " " + v + "\n";
    else if (it->second != v) out += "differs: " + k + "\n  " + v + "\n  " + it->second + "\n";
  }
  // The second pass adds the keys found only in b; keys present in both maps were already handled
  // above.
  for (const auto& [k, v] : b)
    if (!a.count(k)) out += "only on second: " + k + " " + v + "\n";
  return out;
}

// Two devices, a and b, each with its own database file, in-memory preferences and secure store,
// both signed in to kEmail before each test.
class TwoDeviceTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The account must exist on the fake service before signIn can log in to it.
    fake.createAccount(kEmail, "secret1");
    a = device(QStringLiteral("a"));
    b = device(QStringLiteral("b"));
    a->signIn(fake, kEmail);
    b->signIn(fake, kEmail);
  }

  // Every payload on the service is an envelope that `key` opens, except
  // appointments imported from outside calendars, which stay plain.
  void expectServiceEncryptedUnder(const QString& keyBase64) {
    // If fromBase64Key gives nothing usable, the ASSERT ends only this helper; the calling test
    // carries on.
    auto cipher = E2eeCipher::fromBase64Key(keyBase64);
    ASSERT_TRUE(cipher);
    for (const auto& r : fake.latest(kEmail)) {
      const Json payload = Json::parse(r.payload);
      SCOPED_TRACE(r.uuid);
      // A plain appointment that carries a note passes only if e2ee classes it as an
      // outside-calendar payload. Every other record must be an envelope.
      if (r.collection == "appointments" && payload.contains("note")) {
        EXPECT_TRUE(e2ee::isExternalCalendarPayload("appointments", payload));
        continue;
      }
      ASSERT_TRUE(e2ee::isEnvelope(payload));
      // Any throw from decryptPayload counts as a failure to open the envelope with this key.
      EXPECT_NO_THROW(cipher->decryptPayload(payload));
    }
  }
  void expectServicePlain() {
    // Plain means no record is an envelope at all; the uuid is streamed into the failure message.
    for (const auto& r : fake.latest(kEmail)) EXPECT_FALSE(e2ee::isEnvelope(Json::parse(r.payload))) << r.uuid;
  }

  // Tests may reset either device and build a new one on the same file.
  std::unique_ptr<Device> a;
  std::unique_ptr<Device> b;
};

}  // namespace

TEST_F(TwoDeviceTest, EncryptionOnChangedAndOffAcrossDevices) {
  a->db().exec("INSERT INTO governing_values (uuid, updated_at, name) VALUES ('v', 10, '家人')");
  a->db().exec("INSERT INTO tasks (uuid, updated_at, title, goal_id) VALUES ('t', 11, '打电话', NULL)");
  // 'feed' has a non-empty note and 'mine' an empty one. Only the appointments whose payload
  // carries a note are allowed to stay plain on the service.
  a->db().exec("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, note) VALUES "
               "('mine', 12, 1710000000, 0, 30, '自己的', ''), ('feed', 12, 1710000000, 0, 30, '外部', '来自订阅日历')");
  // The first sync pushes everything in plain form before encryption is switched on.
  ASSERT_EQ(a->syncNow(), std::nullopt);

  const QString first = QStringLiteral("第一把口令-first");
  // After enable returns, the records already on the service must all be envelopes under A's new
  // key, so the plain ones pushed above have been replaced.
  ASSERT_EQ(await(a->e2ee().enable(first)), std::nullopt);
  expectServiceEncryptedUnder(*a->key());

  // B learns of it at sign-in, is locked until it unlocks, then reads everything.
  EXPECT_TRUE(await(b->e2ee().refreshAfterLogin()));
  // While B has no key, a sync refuses with the locked message instead of pulling.
  EXPECT_EQ(b->syncNow(), QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令"));
  // A wrong phrase is refused with a message and leaves B still locked.
  EXPECT_EQ(await(b->e2ee().unlock(QStringLiteral("wrong-phrase"))), QStringLiteral("口令不正确，请重新输入"));
  ASSERT_EQ(await(b->e2ee().unlock(first)), std::nullopt);
  // After unlocking, B's pull cursor is back at 0, so its next sync reads the whole history again,
  // now with the key.
  EXPECT_EQ(b->prefInt(SyncPrefs::kLastPulledSeq), 0);
  EXPECT_EQ(b->syncNow(), std::nullopt);
  // Argument order is b then a, so "only on first" in a failure message means only on B.
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");
  // A row written on B after unlocking; the check after the push shows B encrypts with the shared
  // key.
  b->db().exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('j', 20, 1710000000, 'B 写的')");
  ASSERT_EQ(b->syncNow(), std::nullopt);
  expectServiceEncryptedUnder(*a->key());

  // A changes the pass phrase; B's old key no longer matches and is dropped.
  const QString second = QStringLiteral("第二把口令-second");
  ASSERT_EQ(await(a->e2ee().changePassphrase(first, second)), std::nullopt);
  expectServiceEncryptedUnder(*a->key());
  // A's new phrase re-encrypted the service, so B's old key stops working: the sync refuses and
  // B's stored key is removed.
  EXPECT_EQ(b->syncNow(), QStringLiteral("云端已开启端到端加密，请先在设置中输入加密口令"));
  EXPECT_FALSE(b->key());
  ASSERT_EQ(await(b->e2ee().unlock(second)), std::nullopt);
  // Unlocking with the second phrase leaves B holding the same stored key as A.
  EXPECT_EQ(b->key(), a->key());
  EXPECT_EQ(b->syncNow(), std::nullopt);
  EXPECT_EQ(a->syncNow(), std::nullopt);
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");

  // A turns it off; B notices before its next push and goes plain too.
  ASSERT_EQ(await(a->e2ee().disable()), std::nullopt);
  expectServicePlain();
  // Adding 100000 to updated_at puts this edit far past every other stamp in the test, so it is
  // the newest version of 't'.
  b->db().exec("UPDATE tasks SET title = '打两次电话', updated_at = updated_at + 100000 WHERE uuid = 't'");
  EXPECT_EQ(b->syncNow(), std::nullopt);
  // value_or(true) makes a missing kE2eeRemote flag fail the check; only an explicit false passes.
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
  // The rng is held by reference and shared with the test and the other scribbler, so one seed
  // fixes the whole interleaving and a failure replays exactly.
  Scribbler(Device& device, std::mt19937& rng, qint64 skewMs) : device_(device), rng_(rng), skew_(skewMs) {}

  // Each step performs one random operation (insert, edit, delete or restore) on one of the nine
  // tables, stamped with this device's skewed time.
  void step(qint64 nowMs) {
    DbAccess db = device_.db();
    const qint64 stamp = nowMs + skew_;
    static const char* kTables[] = {"governing_values", "goals",         "tasks",        "appointments",  "journal_entries",
                                    "index_entries",    "weekly_items",  "weekly_notes", "appendix_pages"};
    const QString table = QString::fromLatin1(kTables[pick(9)]);
    auto existing = db.select(QStringLiteral("SELECT uuid, sync_deleted FROM ") + table);
    // op 0 inserts, 1 edits, 2 deletes and 3 restores. An empty table allows only pick(1), which
    // always gives 0, so it always gets an insert.
    const int op = pick(existing.isEmpty() ? 1 : 4);
    if (op == 0) {
      insert(db, table, stamp);
      return;
    }
    // The row is chosen from all rows, tombstones included, so edits and restores can land on
    // deleted rows.
    const auto& row = existing.at(pick(static_cast<int>(existing.size())));
    const QString uuid = row.value("uuid").toString();
    if (op == 1) {
      db.exec(QStringLiteral("UPDATE %1 SET %2, updated_at = ? WHERE uuid = ?").arg(table, editClause(table)), {stamp, uuid});
    } else {
      // op 3 sets sync_deleted to 0 even on a row that is already live, which still advances its
      // updated_at.
      const int deleted = op == 2 ? 1 : 0;
      db.exec(QStringLiteral("UPDATE %1 SET sync_deleted = ?, updated_at = ? WHERE uuid = ?").arg(table), {deleted, stamp, uuid});
    }
  }

 private:
  // Uniform in [0, n-1]; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  QString word() { return QStringLiteral("词%1").arg(pick(100000)); }
  // Returns the id column of a random row as text, ready to splice into SQL, or an empty string
  // when the table has no rows.
  QString anyUuid(DbAccess& db, const char* table) {
    auto rows = db.select(QStringLiteral("SELECT id FROM %1").arg(QLatin1String(table)));
    if (rows.isEmpty()) return {};
    return rows.at(pick(static_cast<int>(rows.size()))).value("id").toString();
  }
  QString idOr(DbAccess& db, const char* table) {
    const QString id = anyUuid(db, table);
    // An empty table yields the SQL literal NULL, so the new row simply has no link.
    return id.isEmpty() ? QStringLiteral("NULL") : id;
  }
  // One of 40 days from the fixed start; both devices draw from the same range.
  qint64 day() { return date_ext_day(pick(40)); }
  // Journal days and weeks of notes apart per device: two devices writing the
  // same day's entry independently merge into one row under one uuid, and
  // index entries made against the other uuid then have nothing to point at.
  qint64 ownDay() { return date_ext_day(2 * pick(20) + (skew_ ? 1 : 0)); }
  // Start of the local day n days after a fixed start, in seconds. With skew 3, ownDay draws odd n
  // from 1 to 39; with skew 0 it draws even n from 0 to 38.
  static qint64 date_ext_day(int n) { return QDate(2024, 3, 1).addDays(n).startOfDay().toSecsSinceEpoch(); }

  // Builds the SET clause. The six tables with a title column get title, renamed to name for
  // governing_values. journal_entries get content, and index_entries and weekly_notes get summary.
  QString editClause(const QString& table) {
    if (table == "governing_values" || table == "goals" || table == "tasks" || table == "appointments" ||
        table == "weekly_items" || table == "appendix_pages")
      return QStringLiteral("title = '%1'").arg(word()).replace(QStringLiteral("title"), table == "governing_values" ? "name" : "title");
    if (table == "journal_entries") return QStringLiteral("content = '%1'").arg(word());
    return QStringLiteral("summary = '%1'").arg(word());
  }

  void insert(DbAccess& db, const QString& table, qint64 stamp) {
    // The uuid is skew-stamp-random, for example "3-1710000000042-123456". The skew part keeps the
    // two devices' uuids apart, and the 30-bit random part separates inserts made on one device.
    const QString u = QStringLiteral("%1-%2-%3").arg(skew_).arg(stamp).arg(pick(1 << 30));
    const QString s = QString::number(stamp);
    if (table == "governing_values") {
      // The three-argument arg fills %1 to %3, and the chained arg(pick(9)) then fills the
      // remaining %4 with a rank from 0 to 8.
      db.exec(QStringLiteral("INSERT INTO governing_values (uuid, updated_at, name, rank) VALUES ('%1', %2, '%3', %4)").arg(u, s, word()).arg(pick(9)));
    } else if (table == "goals") {
      // Both links are drawn from rows that already exist on this device, so a goal can never name
      // its own not-yet-inserted row as parent.
      db.exec(QStringLiteral("INSERT INTO goals (uuid, updated_at, title, value_id, parent_goal_id) VALUES ('%1', %2, '%3', %4, %5)")
                  .arg(u, s, word(), idOr(db, "governing_values"), idOr(db, "goals")));
    } else if (table == "tasks") {
      // created_at is fixed. forwarded_to_task_id points at any existing task, deleted ones
      // included, or is NULL.
      db.exec(QStringLiteral("INSERT INTO tasks (uuid, updated_at, title, goal_id, date, forwarded_to_task_id, created_at) VALUES ('%1', %2, '%3', %4, %5, %6, 1700000000)")
                  .arg(u, s, word(), idOr(db, "goals"), QString::number(day()), idOr(db, "tasks")));
    } else if (table == "appointments") {
      db.exec(QStringLiteral("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, goal_id) VALUES ('%1', %2, %3, 60, 120, '%4', %5)")
                  .arg(u, s, QString::number(day()), word(), idOr(db, "goals")));
    } else if (table == "journal_entries") {
      const qint64 d = ownDay();
      // A device keeps at most one journal entry per date, so an already-used day is skipped
      // rather than duplicated.
      if (!db.select(QStringLiteral("SELECT id FROM journal_entries WHERE date = ?"), {d}).isEmpty()) return;
      db.exec(QStringLiteral("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('%1', %2, %3, '%4')").arg(u, s, QString::number(d), word()));
    } else if (table == "index_entries") {
      const QString j = anyUuid(db, "journal_entries");
      // An index entry needs a journal entry to point at; with none on this device, the step
      // writes nothing.
      if (j.isEmpty()) return;
      db.exec(QStringLiteral("INSERT INTO index_entries (uuid, updated_at, month, date, summary, journal_entry_id) VALUES ('%1', %2, '2024-03', %3, '%4', %5)")
                  .arg(u, s, QString::number(day()), word(), j));
    } else if (table == "weekly_items") {
      db.exec(QStringLiteral("INSERT INTO weekly_items (uuid, updated_at, week_start, title, goal_id) VALUES ('%1', %2, %3, '%4', %5)")
                  .arg(u, s, QString::number(day()), word(), idOr(db, "goals")));
    } else if (table == "weekly_notes") {
      // Week starts are 0, 14 or 28 days from the start for skew 0, and 7, 21 or 35 for skew 3;
      // for example pick 2 with skew 3 gives 7*5 = 35.
      const qint64 w = date_ext_day(7 * (2 * pick(3) + (skew_ ? 1 : 0)));
      // As with journal days, one note per week start per device.
      if (!db.select(QStringLiteral("SELECT id FROM weekly_notes WHERE week_start = ?"), {w}).isEmpty()) return;
      db.exec(QStringLiteral("INSERT INTO weekly_notes (uuid, updated_at, week_start, summary) VALUES ('%1', %2, %3, '%4')").arg(u, s, QString::number(w), word()));
    } else {
      // The only table left after the tests above is appendix_pages.
      db.exec(QStringLiteral("INSERT INTO appendix_pages (uuid, updated_at, title, journal_date) VALUES ('%1', %2, '%3', %4)").arg(u, s, word(), QString::number(day())));
    }
  }

  // A reference: the Device must outlive the Scribbler.
  Device& device_;
  std::mt19937& rng_;
  qint64 skew_;
};

}  // namespace

class ConvergenceTest : public TwoDeviceTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ConvergenceTest, RandomEditsOnBothDevicesConverge) {
  // Seeded from the test parameter; the same seed gives the same edits, device choices and sync
  // points.
  std::mt19937 rng(GetParam());
  // Device clocks 3 ms apart; the shared clock moves in even steps, so the
  // two never stamp the same millisecond.
  Scribbler onA(*a, rng, 0);
  Scribbler onB(*b, rng, 3);
  // An even start, so A's stamps stay even and B's (+3) stay odd.
  qint64 now = 1'710'000'000'000;
  // The engines read the same clock the writes are stamped from.
  kit::ScopedFakeClock clock(now);
  for (int i = 0; i < 300; ++i) {
    // Steps of 2 to 40 ms keep the parity; for example now ...012 stamps A at ...012 and B at
    // ...015.
    now += 2 * std::uniform_int_distribution<int>(1, 20)(rng);
    clock->setWallMs(now);
    (rng() % 2 ? onA : onB).step(now);
    // About one step in 25 syncs a randomly chosen device, so syncs interleave with the edits.
    if (rng() % 25 == 0) {
      ASSERT_EQ((rng() % 2 ? a : b)->syncNow(), std::nullopt) << "step " << i;
    }
  }
  // After one round A may still lack B's last push; the second round gives each device the other's
  // final state.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(a->syncNow(), std::nullopt);
    ASSERT_EQ(b->syncNow(), std::nullopt);
  }
  const auto onADevice = liveContent(a->db());
  // Guards against a pass in which both contents are equal only because both are empty.
  EXPECT_FALSE(onADevice.empty());
  EXPECT_EQ(differences(liveContent(b->db()), onADevice), "");
}

// Three fixed seeds, each a separate, reproducible run.
INSTANTIATE_TEST_SUITE_P(FixedSeeds, ConvergenceTest, ::testing::Values(7u, 2024u, 90210u));

TEST_F(TwoDeviceTest, ADeviceKilledDuringAPullCatchesUp) {
  // One goal, then 1300 tasks that all name it through goalUuid; createdAt is in milliseconds.
  fake.addRecord(kEmail, fake_service::StoredRecord{"goals", "g", R"({"title":"目标"})", 99, false, 0});
  for (int i = 0; i < 1300; ++i) {
    fake.addRecord(kEmail, fake_service::StoredRecord{"tasks", "t" + std::to_string(i),
                                                      R"({"title":"任务)" + std::to_string(i) + R"(","goalUuid":"g","createdAt":1700000000000})", 100 + i, false, 0});
  }

  // The second page hangs; the device goes while it waits.
  fake.injectFault("/api/sync/pull", fake_service::Fault{0, "", 1500, 0, false, -1});
  auto prefs = b->prefs;
  auto secure = b->secure;
  // The future is kept but never awaited; the device is destroyed while it is pending.
  auto run = b->sync().syncNow();
  // Waits until the second pull request has reached the service, which is the page that hangs.
  ASSERT_TRUE(testing_support::waitUntil([&] { return fake.requestCount("/api/sync/pull") >= 2; }, kWaitMs));
  // shutDown closes the database file before the Device is freed, as a real exit would.
  b->shutDown();
  b.reset();
  // Faults are cleared so the restarted device pulls normally.
  fake.clearFaults();
  // Fewer records than one transaction holds: nothing of the pull was stored.
  EXPECT_FALSE(prefs->getInt(QString::fromLatin1(SyncPrefs::kLastPulledSeq)));

  // Same file, same preferences and secure store objects, so the restart keeps the token and
  // whatever cursor was stored.
  b = std::make_unique<Device>(dbPath(QStringLiteral("b")), prefs, secure);
  // No task from the interrupted pull reached the table.
  EXPECT_EQ(b->db().count("tasks"), 0);
  ASSERT_EQ(b->syncNow(), std::nullopt);
  ASSERT_EQ(a->syncNow(), std::nullopt);
  // The restart pulled all 1300 tasks from the start.
  EXPECT_EQ(b->db().count("tasks"), 1300);
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");
}

// ---- a device killed between the page that names a row and the page that brings it

namespace {

const char* kPullingChildEnv = "SYNC_PULLING_CHILD";  // database file, preference file, token (one a line)

// Preferences kept in a file by the host's own store, as the program keeps them.
std::shared_ptr<kit::SharedPreferences> filePreferences(const QString& path, std::unique_ptr<host::PreferencesPlugin>& plugin) {
  // The registry is cleared so the plugin created next is the one that answers on the preferences
  // channel.
  engine::PluginRegistry::instance().reset();
  plugin = std::make_unique<host::PreferencesPlugin>(path);
  plugin->serve(engine::channel(host::PreferencesPlugin::kChannel));
  // load goes through the channel the plugin serves, so the caller keeps the plugin alive through
  // the out parameter for as long as the preferences are used.
  return await(kit::SharedPreferences::load());
}

// Reads the preferences file directly from the parent process; it gives nullopt when the file
// cannot be opened, the key is absent, or the value is not a number.
std::optional<qint64> storedInt(const QString& prefsPath, const char* key) {
  QFile file(prefsPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonValue v = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(key));
  if (!v.isDouble()) return std::nullopt;
  // JSON numbers come back as doubles and are cast back to an integer.
  return static_cast<qint64>(v.toDouble());
}

}  // namespace

// Runs only as the child of the test below: one sync, until it is killed.
TEST(PullingChild, Run) {
  // Without the environment variable this test skips, so an ordinary test run does not sync from
  // here.
  const QByteArray orders = qgetenv(kPullingChildEnv);
  if (orders.isEmpty()) GTEST_SKIP() << "child process only";
  const QList<QByteArray> parts = orders.split('\n');
  // Exactly three lines are expected: database path, preferences file path, and token.
  ASSERT_EQ(parts.size(), 3);
  std::unique_ptr<host::PreferencesPlugin> plugin;
  auto prefs = filePreferences(QString::fromUtf8(parts[1]), plugin);
  auto secure = std::make_shared<InMemorySecureStore>();
  secure->write(QString::fromLatin1(SyncPrefs::kToken), QString::fromUtf8(parts[2]));
  Device device(QString::fromUtf8(parts[0]), prefs, secure);
  auto run = device.sync().syncNow();
  std::printf("syncing\n");
  // Flushed so the line leaves the process before the parent's kill can cut it off.
  std::fflush(stdout);
  // A long wait, because the parent is expected to kill the process well before it ends.
  testing_support::waitFor(run, 600000);
}

TEST_F(TwoDeviceTest, LinksWaitingForALaterPageSurviveAKillAndNoPushErasesThem) {
  // The first transaction of the pull holds a task, a goal, an appointment
  // and an index entry, each naming rows that only the next one brings.
  const qint64 day = 1710000000000;
  const std::vector<fake_service::StoredRecord> referring = {
      {"tasks", "t", R"({"title":"任务","goalUuid":"g","forwardedToTaskUuid":"t-copy","createdAt":1700000000000})", 100, false, 0},
      {"goals", "g-child", R"({"title":"子目标","valueUuid":"v","parentGoalUuid":"g"})", 101, false, 0},
      {"appointments", "a", R"({"date":1710000000000,"startMinute":540,"endMinute":600,"title":"会","goalUuid":"g"})", 102, false, 0},
      {"index_entries", "i", R"({"month":"2024-03","date":1710000000000,"summary":"要点","journalEntryUuid":"j"})", 103, false, 0},
  };
  for (const auto& r : referring) fake.addRecord(kEmail, r);
  // Filler values pad the records named above up to kPullCommitRecords, filling the first
  // transaction exactly.
  for (int i = static_cast<int>(referring.size()); i < SyncEngine::kPullCommitRecords; ++i)
    fake.addRecord(kEmail, {"governing_values", "filler" + std::to_string(i), R"({"name":"填充"})", 200 + i, false, 0});
  // The referenced rows are added after the fillers, so they fall in the part of the pull that the
  // killed run never commits.
  fake.addRecord(kEmail, {"goals", "g", R"({"title":"目标"})", 90, false, 0});
  fake.addRecord(kEmail, {"tasks", "t-copy", R"({"title":"副本","createdAt":1700000000000})", 91, false, 0});
  fake.addRecord(kEmail, {"governing_values", "v", R"({"name":"价值"})", 92, false, 0});
  fake.addRecord(kEmail, {"journal_entries", "j", "{\"date\":" + std::to_string(day) + R"(,"content":"日记"})", 93, false, 0});

  // The first pull after the first transaction hangs; the device is killed while it waits.
  const int pagesBefore = SyncEngine::kPullCommitRecords / 500;
  fake.injectFault("/api/sync/pull", fake_service::Fault{0, "", 600000, 0, false, 1, pagesBefore});
  // The token is read now, because resetting b destroys its secure store.
  const QString token = *b->secure->read(QString::fromLatin1(SyncPrefs::kToken));
  // The parent's device is closed before the child opens the same database file.
  b.reset();
  // Preferences live in a file so that what the child stored survives SIGKILL and the parent can
  // read it.
  const QString prefsPath = dir.filePath(QStringLiteral("b-prefs.json"));
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kPullingChildEnv), dbPath(QStringLiteral("b")) + '\n' + prefsPath + '\n' + token);
  child.setProcessEnvironment(env);
  // Reruns this same test binary, filtered down to the child test.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PullingChild.Run"});
  ASSERT_TRUE(child.waitForStarted());
  const bool waiting = testing_support::waitUntil(
      [&] {
        // Ready to kill once the child has asked for a page past the first transaction and the
        // file shows the cursor at kPullCommitRecords. The wait also ends early if the child
        // exits.
        return (fake.requestCount("/api/sync/pull") > pagesBefore &&
                storedInt(prefsPath, SyncPrefs::kLastPulledSeq) == SyncEngine::kPullCommitRecords) ||
               child.state() == QProcess::NotRunning;
      },
      kWaitMs);
  ASSERT_TRUE(waiting);
  // If the child is no longer running, its stderr goes into the failure message.
  ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  // CrashExit confirms that the process ended by the signal.
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  fake.clearFaults();

  std::unique_ptr<host::PreferencesPlugin> plugin;
  // Destroyed before the plugin declared above it, so the registry is cleared while the plugin
  // still exists.
  struct Unserve {
    ~Unserve() { engine::PluginRegistry::instance().reset(); }
  } unserveFirst;
  auto prefs = filePreferences(prefsPath, plugin);
  auto secure = std::make_shared<InMemorySecureStore>();
  secure->write(QString::fromLatin1(SyncPrefs::kToken), token);
  // The reopened device reads the cursor the killed run stored in the file.
  b = std::make_unique<Device>(dbPath(QStringLiteral("b")), prefs, secure);
  {
    // What the killed run stored: the referring rows, without their links.
    DbAccess db = b->db();
    ASSERT_TRUE(db.one("tasks", "t"));
    // The task is present, but its goal_id is null because goal g was never pulled.
    EXPECT_FALSE(db.idOf("tasks", "t", "goal_id"));
    EXPECT_FALSE(db.one("goals", "g"));
    EXPECT_FALSE(db.one("index_entries", "i"));
  }

  // The restart's first push sends the pulled rows back before it pulls the rest.
  ASSERT_EQ(b->syncNow(), std::nullopt);
  DbAccess db = b->db();
  // Each link now points at the local id of the row it names.
  EXPECT_EQ(db.idOf("tasks", "t", "goal_id"), db.idOf("goals", "g"));
  EXPECT_EQ(db.idOf("tasks", "t", "forwarded_to_task_id"), db.idOf("tasks", "t-copy"));
  EXPECT_EQ(db.idOf("goals", "g-child", "value_id"), db.idOf("governing_values", "v"));
  EXPECT_EQ(db.idOf("goals", "g-child", "parent_goal_id"), db.idOf("goals", "g"));
  EXPECT_EQ(db.idOf("appointments", "a", "goal_id"), db.idOf("goals", "g"));
  EXPECT_EQ(db.idOf("index_entries", "i", "journal_entry_id"), db.idOf("journal_entries", "j"));

  // An edit on this device goes out with its links, and so does everything the service holds.
  db.exec("UPDATE tasks SET title = '改过的任务', updated_at = 5 + (SELECT MAX(updated_at) FROM governing_values) WHERE uuid = 't'");
  ASSERT_EQ(b->syncNow(), std::nullopt);
  ASSERT_EQ(a->syncNow(), std::nullopt);
  // For each record, the payload field that names the link and the uuid it must name on the
  // service.
  const std::map<std::string, std::pair<std::string, std::string>> names = {
      {"t", {"goalUuid", "g"}}, {"g-child", {"parentGoalUuid", "g"}}, {"a", {"goalUuid", "g"}}, {"i", {"journalEntryUuid", "j"}}};
  for (const auto& r : fake.latest(kEmail)) {
    auto it = names.find(r.uuid);
    if (it == names.end()) continue;
    // value() with a Json() default makes a missing link fail the comparison instead of throwing.
    EXPECT_EQ(Json::parse(r.payload).value(it->second.first, Json()), it->second.second) << r.uuid;
  }
  EXPECT_EQ(a->db().one("tasks", "t")->value("title").toString(), QStringLiteral("改过的任务"));
  EXPECT_EQ(differences(liveContent(b->db()), liveContent(a->db())), "");
  // b is dropped here, while the preferences plugin it reads through is still being served.
  b.reset();
}

// ---- one journal day written on two devices

TEST_F(TwoDeviceTest, TwoDevicesWritingOneJournalDayKeepBothIndexEntriesLinked) {
  struct Case {
    const char* name;
    qint64 firstStamp;   // the device that syncs first
    qint64 secondStamp;  // the other
  };
  // Both stamp orders are run, so the test covers the entry that syncs first being either the
  // older or the newer one.
  const Case cases[] = {{"the entry that syncs first is older", 10, 20}, {"the entry that syncs first is newer", 20, 10}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh account, so records from the previous case do not reach these
    // devices.
    const std::string email = "day" + std::to_string(++n) + "@example.com";
    fake.createAccount(email, "secret1");
    auto first = device(QStringLiteral("first%1").arg(n));
    auto second = device(QStringLiteral("second%1").arg(n));
    first->signIn(fake, email);
    second->signIn(fake, email);
    // Writes a journal entry for the shared date and an index entry linked to it through a
    // subquery, stamped one past the entry.
    auto write = [](Device& d, const char* side, qint64 stamp) {
      d.db().exec(QStringLiteral("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('j-%1', %2, 1710000000, '%1 写的')")
                      .arg(QLatin1String(side))
                      .arg(stamp));
      d.db().exec(QStringLiteral("INSERT INTO index_entries (uuid, updated_at, month, date, summary, journal_entry_id) VALUES "
                                 "('i-%1', %2, '2024-03', 1710000000, '%1 的要点', (SELECT id FROM journal_entries WHERE uuid = 'j-%1'))")
                      .arg(QLatin1String(side))
                      .arg(stamp + 1));
    };
    write(*first, "first", c.firstStamp);
    write(*second, "second", c.secondStamp);
    // Two rounds, so each device also receives what the other pushed after it had pulled.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(first->syncNow(), std::nullopt);
      ASSERT_EQ(second->syncNow(), std::nullopt);
    }
    for (Device* d : {first.get(), second.get()}) {
      DbAccess db = d->db();
      ASSERT_EQ(db.count("journal_entries"), 1);
      // Whichever journal uuid survived on this device; both index entries must point at it.
      const QString held = db.select(QStringLiteral("SELECT uuid FROM journal_entries")).first().value("uuid").toString();
      for (const char* entry : {"i-first", "i-second"}) {
        ASSERT_TRUE(db.one("index_entries", entry)) << entry;
        EXPECT_EQ(db.idOf("index_entries", entry, "journal_entry_id"), db.idOf("journal_entries", held.toLatin1().constData())) << entry;
      }
    }
    EXPECT_EQ(differences(liveContent(first->db()), liveContent(second->db())), "");
  }
}

// ---- pages holding records that are wrong in one way each

TEST_F(TwoDeviceTest, ARecordWrongInOneWayIsDroppedAppliedOrFailsItsPageAsTheRulesSay) {
  enum class Outcome { Applied, Dropped, FailsPage };
  // A string of 1 MiB, used for the oversized content case.
  const std::string mega(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string record;  // as the service answers it
    Outcome outcome;
    int added;                             // rows it adds
    std::function<void(DbAccess&)> check;  // after the sync, for what was applied
  };
  // Collection and uuid are escaped through Json::dump, but the payload is spliced in raw so cases
  // can supply any JSON. updatedAt is always 50.
  auto recordOf = [](const std::string& collection, const std::string& uuid, const std::string& payload, bool deleted = false) {
    return R"({"collection":)" + Json(collection).dump() + R"(,"uuid":)" + Json(uuid).dump() + R"(,"payload":)" + payload +
           R"(,"updatedAt":50,"deleted":)" + (deleted ? "true" : "false") + "}";
  };
  // A uuid containing a quote and SQL text; the case expects it to be stored and found back as a
  // literal uuid.
  const std::string sql = "x'); DROP TABLE tasks; --";
  const Case cases[] = {
      {"a field of the wrong type", recordOf("tasks", "bad", R"({"title":12})"), Outcome::FailsPage, 0, {}},
      {"a date out of range", recordOf("tasks", "bad", R"({"title":"远","date":1e20})"), Outcome::FailsPage, 0, {}},
      {"a uuid that is not text", R"({"collection":"tasks","uuid":42,"payload":{"title":"数"},"updatedAt":50,"deleted":false})",
       Outcome::FailsPage, 0, {}},
      {"a missing field", recordOf("tasks", "bad", R"({"title":"缺字段","createdAt":1700000000000})"), Outcome::Applied, 1,
       [](DbAccess& db) {
         auto row = db.one("tasks", "bad");
         ASSERT_TRUE(row);
         EXPECT_EQ(row->value("title").toString(), QStringLiteral("缺字段"));
         EXPECT_EQ(row->value("priority").toString(), QStringLiteral("B"));
         EXPECT_EQ(row->value("status").toString(), QStringLiteral("open"));
         EXPECT_TRUE(row->isNull("date"));
       }},
      {"a string of 1 MB", recordOf("appendix_pages", "bad", R"({"title":"大","journalDate":1710000000000,"content":")" + mega + "\"}"),
       Outcome::Applied, 1,
       [&](DbAccess& db) { EXPECT_EQ(db.one("appendix_pages", "bad")->value("content").toString().toStdString(), mega); }},
      {"an unknown collection", recordOf("habits", "bad", R"({"name":"早起"})"), Outcome::Dropped, 0, {}},
      {"a uuid that is not one", recordOf("tasks", sql, R"({"title":"怪名字"})"), Outcome::Applied, 1,
       [&](DbAccess& db) { EXPECT_EQ(db.one("tasks", sql.c_str())->value("title").toString(), QStringLiteral("怪名字")); }},
      {"a reference to itself", recordOf("goals", "bad", R"({"title":"自己","parentGoalUuid":"bad"})"), Outcome::Applied, 1,
       [](DbAccess& db) { EXPECT_EQ(db.idOf("goals", "bad", "parent_goal_id"), db.idOf("goals", "bad")); }},
      {"a payload naming none of its fields", recordOf("tasks", "known", R"({"tittle":"错键"})"), Outcome::Dropped, 0, {}},
      {"a tombstone naming none of its fields", recordOf("tasks", "known", "{}", true), Outcome::Applied, 0,
       [](DbAccess& db) {
         // The tombstone marks the row deleted but keeps the local title, because it names no
         // fields.
         EXPECT_EQ(db.one("tasks", "known")->value("sync_deleted").toLongLong(), 1);
         EXPECT_EQ(db.one("tasks", "known")->value("title").toString(), QStringLiteral("本机的"));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh device per case, so one case's rows and cursor cannot affect the next.
    auto d = device(QStringLiteral("malformed%1").arg(++n));
    d->signIn(fake, kEmail);
    // A local task, 'known', for the cases that target an existing row.
    d->db().exec("INSERT INTO tasks (uuid, updated_at, title) VALUES ('known', 1, '本机的')");
    // The case record sits between a good record before it and a good record after it, so the test
    // can tell whether the whole page was applied, skipped or rolled back.
    const std::string page = R"({"records":[)" + recordOf("governing_values", "before", R"({"name":"前"})") + "," + c.record + "," +
                             recordOf("goals", "after", R"({"title":"后"})") + R"(],"nextSeq":3,"hasMore":false})";
    // The pull is answered with this page instead of the service's own records.
    fake.injectFault("/api/sync/pull", fake_service::Fault{200, page, 0, 0, false, 1});
    const auto message = d->syncNow();
    DbAccess db = d->db();
    // A failing page stores nothing of itself, neither the good records around it nor the cursor.
    if (c.outcome == Outcome::FailsPage) {
      EXPECT_EQ(message, QStringLiteral("同步失败，请稍后再试"));
      EXPECT_FALSE(db.one("governing_values", "before"));
      EXPECT_FALSE(db.one("goals", "after"));
      EXPECT_FALSE(db.one("tasks", "bad"));
      EXPECT_FALSE(d->prefInt(SyncPrefs::kLastPulledSeq));
    } else {
      EXPECT_EQ(message, std::nullopt);
      EXPECT_TRUE(db.one("governing_values", "before"));
      EXPECT_TRUE(db.one("goals", "after"));
      // A page that is applied or dropped still moves the cursor to its nextSeq, 3.
      EXPECT_EQ(d->prefInt(SyncPrefs::kLastPulledSeq), 3);
    }
    // Cases that are not applied must leave the local 'known' row as it was.
    if (c.outcome != Outcome::Applied) {
      EXPECT_EQ(db.one("tasks", "known")->value("title").toString(), QStringLiteral("本机的"));
    }
    if (c.outcome == Outcome::Dropped) {
      EXPECT_FALSE(db.one("tasks", "bad"));
    }
    if (c.check) c.check(db);
    // Nothing blank: every row written holds the text it came with.
    EXPECT_EQ(db.select(QStringLiteral("SELECT uuid FROM tasks WHERE title = ''")).size(), 0);
    // The local 'known' task, plus before and after unless the page failed, plus the case's own
    // rows; for example, a missing field gives 1 + 2 + 1 = 4.
    EXPECT_EQ(db.count("governing_values") + db.count("goals") + db.count("appendix_pages") + db.count("tasks"),
              1 + (c.outcome == Outcome::FailsPage ? 0 : 2) + c.added);
    d.reset();
  }
}
