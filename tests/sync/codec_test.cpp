// SyncCodec on a real database file: the payload forms, the merge rules and
// the references that arrive out of order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/date_ext.h"
#include "data/row_fields.h"
#include "services/sync/sync_codec.h"
#include "store/query_plans.h"
#include "sync_fixture.h"

using sync_test::Db;
using sync_test::DbAccess;

namespace {

// Collection and uuid go through fromLatin1, so they stay ASCII in every call here, while the
// payload text, Chinese included, goes straight to Json::parse; `deleted` makes the record a
// tombstone.
SyncRecord rec(const char* collection, const char* uuid, qint64 updatedAt, const char* payload, bool deleted = false) {
  SyncRecord r;
  r.collection = QString::fromLatin1(collection);
  r.uuid = QString::fromLatin1(uuid);
  r.updatedAt = updatedAt;
  r.deleted = deleted;
  r.payload = Json::parse(payload);
  return r;
}

// Stored dates are whole seconds, while payloads carry the same instant in milliseconds:
// 1710000000 in a row goes out as 1710000000000.
constexpr qint64 kDay = 1710000000;  // a stored date, whole seconds

// Each test gets a fresh database file and a codec over it; both helpers block on the codec's
// futures through await, so a failed page throws and fails the test.
class CodecTest : public ::testing::Test {
 protected:
  // Declared before the codec so that db.database() exists when the codec is built, and the codec
  // goes first on teardown.
  Db db;
  SyncCodec codec{db.database()};

  void apply(QList<SyncRecord> page) { testing_support::await(codec.applyRemote(std::move(page))); }
  // Only records stamped strictly after `since` come back, so the default 0 yields every row in
  // the store.
  QList<SyncRecord> changes(qint64 since = 0) { return testing_support::await(codec.changesSince(since)); }
};

}  // namespace

// Rows go in raw with stamps 10 to 20, one or more per collection, and each must come out in its
// payload form: seconds become milliseconds, local ids become the uuid of the row they point at,
// and sync_deleted becomes the record's deleted flag.
TEST_F(CodecTest, EveryCollectionGoesOutInItsPayloadForm) {
  db.exec("INSERT INTO governing_values (uuid, updated_at, name, statement, rank, sync_deleted) VALUES ('v1', 10, '家人', '陪伴', 2, 1)");
  db.exec("INSERT INTO goals (uuid, updated_at, value_id, parent_goal_id, title, type, deadline, progress, archived) "
          "VALUES ('g1', 11, (SELECT id FROM governing_values WHERE uuid='v1'), NULL, '读书', 'long', 1710000000, 40, 1)");
  // g2 sets only a few columns, so its payload shows the schema defaults: type "mid", progress 0,
  // archived false, deadline null.
  db.exec("INSERT INTO goals (uuid, updated_at, value_id, parent_goal_id, title) VALUES ('g2', 12, NULL, (SELECT id FROM goals WHERE uuid='g1'), '子目标')");
  // forwarded_to_task_id 999 names no row, and the expected payload sends that reference as null.
  db.exec("INSERT INTO tasks (uuid, updated_at, goal_id, date, priority, sort_order, status, forwarded_to_task_id, title, created_at, completed_at, rock_week) "
          "VALUES ('t2', 14, NULL, NULL, 'C', 0, 'open', 999, '后来', 1700000000, NULL, NULL)");
  // t1 points at g1 and at t2 and is itself a tombstone, so the reference columns of a deleted row
  // are still translated to uuids.
  db.exec("INSERT INTO tasks (uuid, updated_at, goal_id, date, priority, sort_order, status, forwarded_to_task_id, title, created_at, completed_at, rock_week, sync_deleted) "
          "VALUES ('t1', 13, (SELECT id FROM goals WHERE uuid='g1'), 1710000000, 'A', 3, 'forwarded', (SELECT id FROM tasks WHERE uuid='t2'), '跑步', 1700000000, 1700000100, '2024-03-11', 1)");
  db.exec("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, note, goal_id, rock_week) "
          "VALUES ('a1', 15, 1710000000, 540, 600, '会', '带电脑', NULL, NULL)");
  db.exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('j1', 16, 1710000000, '今天')");
  db.exec("INSERT INTO index_entries (uuid, updated_at, month, date, summary, journal_entry_id) "
          "VALUES ('i1', 17, '2024-03', 1710000000, '要点', (SELECT id FROM journal_entries WHERE uuid='j1'))");
  db.exec("INSERT INTO weekly_items (uuid, updated_at, week_start, title, goal_id, sort_order, status) VALUES ('w1', 18, 1709827200, '旧', NULL, 1, 'done')");
  db.exec("INSERT INTO weekly_notes (uuid, updated_at, week_start, summary, plan) VALUES ('n1', 19, 1709827200, '回顾', '计划')");
  db.exec("INSERT INTO appendix_pages (uuid, updated_at, title, content, journal_date, created_at) VALUES ('p1', 20, '附', '正文', 1710000000, 1700000000)");

  // Payloads are compared as dumped text, so key order and formatting are checked along with the
  // values.
  const std::map<std::string, std::string> expected = {
      {"v1", R"({"name":"家人","statement":"陪伴","rank":2})"},
      {"g1", R"({"valueUuid":"v1","parentGoalUuid":null,"title":"读书","type":"long","deadline":1710000000000,"progress":40,"archived":true})"},
      {"g2", R"({"valueUuid":null,"parentGoalUuid":"g1","title":"子目标","type":"mid","deadline":null,"progress":0,"archived":false})"},
      {"t1", R"({"goalUuid":"g1","date":1710000000000,"priority":"A","sortOrder":3,"status":"forwarded","forwardedToTaskUuid":"t2","title":"跑步","createdAt":1700000000000,"completedAt":1700000100000,"rockWeek":"2024-03-11"})"},
      {"t2", R"({"goalUuid":null,"date":null,"priority":"C","sortOrder":0,"status":"open","forwardedToTaskUuid":null,"title":"后来","createdAt":1700000000000,"completedAt":null,"rockWeek":null})"},
      {"a1", R"({"date":1710000000000,"startMinute":540,"endMinute":600,"title":"会","note":"带电脑","goalUuid":null,"rockWeek":null})"},
      {"j1", R"({"date":1710000000000,"content":"今天"})"},
      {"i1", R"({"month":"2024-03","date":1710000000000,"summary":"要点","journalEntryUuid":"j1"})"},
      {"w1", R"({"weekStart":1709827200000,"title":"旧","goalUuid":null,"sortOrder":1,"status":"done"})"},
      {"n1", R"({"weekStart":1709827200000,"summary":"回顾","plan":"计划"})"},
      {"p1", R"({"title":"附","content":"正文","journalDate":1710000000000,"createdAt":1700000000000})"},
  };
  const auto out = changes();
  ASSERT_EQ(out.size(), 11);
  qint64 last = 0;
  // Records must arrive in ascending stamp order, which the running `last` checks record by
  // record.
  for (const auto& r : out) {
    SCOPED_TRACE(r.uuid.toStdString());
    EXPECT_GE(r.updatedAt, last);
    last = r.updatedAt;
    EXPECT_EQ(r.payload.dump(), expected.at(r.uuid.toStdString()));
    // Only v1 and t1 were inserted with sync_deleted = 1.
    EXPECT_EQ(r.deleted, r.uuid == "v1" || r.uuid == "t1");
  }
  EXPECT_EQ(out.first().collection, QStringLiteral("governing_values"));
  // With the watermark at 17, only w1, n1 and p1 (stamps 18, 19, 20) qualify; i1 at exactly 17 is
  // left out.
  EXPECT_EQ(changes(17).size(), 3);  // strictly after the watermark
}

// Export from one file and import into an empty second one, then compare every non-key column; a
// column added to the schema without a fields entry stops the test at the ASSERT below.
TEST_F(CodecTest, EveryColumnOfEveryTableSurvivesATripOverTheWire) {
  // One row per table with every column off its default, references pointing
  // at the other rows (and at themselves where a table points at itself).
  auto uuidOf = [](const QString& table) { return QStringLiteral("u-") + table; };
  auto columnsOf = [&](DbAccess& d, const QString& table) {
    QStringList names;
    for (const auto& row : d.select(QStringLiteral("PRAGMA table_info(%1)").arg(table))) names << row.value("name").toString();
    return names;
  };
  // n counts non-key columns across all tables, so each column gets a distinct value; the third
  // column would get kDay + 3 * 86400 = 1710259200, or 1003 if it is numeric.
  int n = 0;
  for (const fields::TableInfo& t : fields::all()) {
    QStringList names, values;
    QStringList selfReferences;
    for (const QString& column : columnsOf(db, t.name)) {
      const fields::ColumnInfo* field = t.column(column);
      ASSERT_NE(field, nullptr) << t.name.toStdString() << "." << column.toStdString();
      // Key columns are local ids and never travel, so they are neither filled nor compared.
      if (field->key) continue;
      ++n;
      QString value;
      // Each table's row has the uuid "u-" plus the table name, which lets references name their
      // target with a subquery.
      if (column == "uuid") {
        value = QStringLiteral("'%1'").arg(uuidOf(t.name));
      } else if (column == "sync_deleted") {
        value = QStringLiteral("0");
      } else if (!field->target.isEmpty()) {
        // A self-reference cannot name a row that is still being inserted, so it gets NULL here
        // and the UPDATE after the insert points it at the row's own id.
        if (field->target == t.name) selfReferences << column;
        value = QStringLiteral("(SELECT id FROM %1 WHERE uuid = '%2')").arg(field->target, uuidOf(field->target));
      } else if (field->kind == fields::Kind::Flag) {
        value = QStringLiteral("1");
      } else if (field->kind == fields::Kind::Day || field->kind == fields::Kind::Time) {
        value = QString::number(kDay + n * 86400);
      } else if (field->kind == fields::Kind::Text || field->kind == fields::Kind::Code) {
        value = QStringLiteral("'%1.%2'").arg(t.name, column);  // codes too: they go out as stored
      } else {
        value = QString::number(1000 + n);
      }
      names << column;
      values << value;
    }
    // The values are SQL text spliced in as they stand, which is why text and uuids carry their
    // own quotes.
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, names.join(", "), values.join(", ")));
    for (const QString& column : selfReferences)
      db.exec(QStringLiteral("UPDATE %1 SET %2 = id").arg(t.name, column));
  }

  // A second, empty database; the receiver gets the whole export as a single page.
  Db other;
  SyncCodec receiver{other.database()};
  testing_support::await(receiver.applyRemote(changes()));

  for (const fields::TableInfo& t : fields::all()) {
    const auto sent = db.one(t.name.toLatin1().constData(), uuidOf(t.name).toLatin1().constData());
    const auto got = other.one(t.name.toLatin1().constData(), uuidOf(t.name).toLatin1().constData());
    ASSERT_TRUE(sent && got) << t.name.toStdString();
    // The receiver's columns are walked, so any column it has must have come across.
    for (const QString& column : columnsOf(other, t.name)) {
      const fields::ColumnInfo* field = t.column(column);
      if (field->key) continue;
      SCOPED_TRACE(t.name.toStdString() + "." + column.toStdString());
      // Plain columns must match exactly; references only need to name the same row, since local
      // ids differ between the two files.
      if (field->target.isEmpty()) {
        EXPECT_EQ(got->value(column), sent->value(column));
        continue;
      }
      // A reference arrives as the same row, whatever its local id.
      auto target = [&](DbAccess& d, const kit::SqlRow& row) {
        // Maps a local id back to its row's uuid; a NULL or dangling id yields an empty string and
        // fails the comparison.
        const auto rows = d.select(QStringLiteral("SELECT uuid FROM %1 WHERE id = ?").arg(field->target), {row.value(column)});
        return rows.isEmpty() ? QString() : rows.first().value("uuid").toString();
      };
      EXPECT_EQ(target(other, *got), uuidOf(field->target));
      // The sender side is checked too, which shows that the fixture itself linked every
      // reference.
      EXPECT_EQ(target(db, *sent), uuidOf(field->target));
    }
  }
}

// Statements are recorded during two pulls and one push, and each is explained against the
// database; none may scan a whole table, except the two statement shapes skipped below.
TEST_F(CodecTest, PushAndPullFindRowsThroughIndexes) {
  // A page of every collection, its references out of order, applied onto
  // rows that exist and rows that do not.
  const QList<SyncRecord> page = {
      rec("tasks", "t", 30, R"({"title":"任务","goalUuid":"g","forwardedToTaskUuid":"t2","date":1710000000000})"),
      rec("governing_values", "v", 10, R"({"name":"值"})"),
      rec("goals", "g", 20, R"({"title":"目标","valueUuid":"v","parentGoalUuid":"g0"})"),
      rec("appointments", "a", 30, R"({"date":1710000000000,"title":"会","goalUuid":"g"})"),
      rec("journal_entries", "j", 30, R"({"date":1710000000000,"content":"日记"})"),
      rec("index_entries", "i", 30, R"({"month":"2024-03","date":1710000000000,"summary":"要点","journalEntryUuid":"j"})"),
      rec("weekly_items", "w", 30, R"({"weekStart":1709827200000,"title":"旧","goalUuid":"g"})"),
      rec("weekly_notes", "n", 30, R"({"weekStart":1709827200000,"summary":"回顾"})"),
      rec("appendix_pages", "p", 30, R"({"title":"附","journalDate":1710000000000})"),
  };
  // An existing appointment 'a' makes the pull update a row instead of inserting it, and a journal
  // entry on the same date as 'j' sends that record down the merge-by-day path.
  db.exec("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, rock_week) "
          "VALUES ('a', 1, 1710000000, 0, 1, '旧', '2024-03-11')");
  db.exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('other', 1, 1710000000, '旧')");
  // Each take() hands over what was recorded since the previous one, which splits the statements
  // into pulled and pushed.
  query_plans::Capture capture(db.database());
  apply(page);
  // g0 and t2 are targets the first page named but did not carry, so this second apply resolves
  // links that were left waiting.
  apply({rec("goals", "g0", 40, R"({"title":"迟到的父目标"})"), rec("tasks", "t2", 40, R"({"title":"副本"})")});
  const QStringList pulled = capture.take();
  // Stamps 30 and 40 lie after 25, so the push reads rows as well as the maps.
  changes(25);
  const QStringList pushed = capture.take();
  ASSERT_FALSE(pulled.isEmpty());
  ASSERT_FALSE(pushed.isEmpty());
  // Proves the waiting-link path ran; without it the plan check would cover none of those queries.
  ASSERT_TRUE(std::any_of(pulled.begin(), pulled.end(), [](const QString& s) { return s.contains("sync_waiting_links"); }));
  for (const QString& statement : pulled + pushed) {
    // The id-to-uuid maps of a push read their tables whole, by design, and
    // so do the reads of the links still waiting, which hold only those.
    if (statement.startsWith(QLatin1String("SELECT id, uuid FROM "))) continue;
    if (statement.startsWith(QLatin1String("SELECT table_name, uuid, column_name"))) continue;
    const QStringList plan = query_plans::plan(*db.database(), statement);
    EXPECT_TRUE(query_plans::fullScans(*db.database(), plan).isEmpty())
        << statement.toStdString() << "\n  " << plan.join("\n  ").toStdString();
  }
}

// Only a strictly newer remote stamp overwrites the row; a tombstone on either side follows the
// same rule.
TEST_F(CodecTest, NewerStampWinsEqualOrOlderNeverOverwrites) {
  struct Case {
    qint64 local;
    qint64 remote;
    bool localDeleted;
    bool remoteDeleted;
    bool overwritten;
  };
  // For example, {100, 100, true, false, false}: the stamps are equal, so the local tombstone
  // stays deleted and keeps its local name.
  const Case cases[] = {
      {100, 101, false, false, true}, {100, 100, false, false, false}, {100, 99, false, false, false},
      {100, 101, true, false, true},  {100, 101, false, true, true},   {100, 100, true, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A separate uuid per case (v0 to v5) keeps the cases apart in the one database.
    const std::string uuid = "v" + std::to_string(n++);
    SCOPED_TRACE(uuid);
    db.exec(QString::fromStdString("INSERT INTO governing_values (uuid, updated_at, name, sync_deleted) VALUES ('" + uuid +
                                   "', " + std::to_string(c.local) + ", '本地', " + (c.localDeleted ? "1" : "0") + ")"));
    apply({rec("governing_values", uuid.c_str(), c.remote, R"({"name":"远端","statement":"s","rank":1})", c.remoteDeleted)});
    auto row = db.one("governing_values", uuid.c_str());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("name").toString(), c.overwritten ? QStringLiteral("远端") : QStringLiteral("本地"));
    EXPECT_EQ(row->value("updated_at").toLongLong(), c.overwritten ? c.remote : c.local);
    // The expected bool compares as 0 or 1 against the stored flag.
    EXPECT_EQ(row->value("sync_deleted").toLongLong(), c.overwritten ? c.remoteDeleted : c.localDeleted);
  }
}

// One page mixes tombstones, records that lack a part their table needs, and an unknown
// collection; the page must still apply, keeping what can stand.
TEST_F(CodecTest, TombstonesAndRecordsThatCannotStandAlone) {
  apply({
      rec("tasks", "gone", 5, R"({"title":"删了","goalUuid":"deleted-goal"})", true),
      rec("goals", "deleted-goal", 4, R"({"title":"删了的目标"})", true),
      rec("appointments", "a-nodate", 5, R"({"title":"无日期","date":null})"),
      rec("weekly_items", "w-noweek", 5, R"({"title":"无周"})"),
      rec("index_entries", "i-nojournal", 5, R"({"month":"2024-03","date":1710000000000,"summary":"x","journalEntryUuid":"nowhere"})"),
      rec("appendix_pages", "p-nodate", 5, R"({"title":"无日"})"),
      rec("unknown_things", "u1", 5, R"({"name":"?"})"),
      rec("governing_values", "kept", 5, R"({"name":"留下"})"),
  });
  // Nothing is written for an appointment with a null date, a weekly item without weekStart, an
  // index entry whose journal uuid is unknown, or an appendix page without journalDate.
  for (const char* table : {"appointments", "weekly_items", "index_entries", "appendix_pages"}) {
    EXPECT_EQ(db.count(table), 0) << table;
  }
  // A tombstone never seen alive is kept deleted, links and all, so a later
  // restore of either row finds the other.
  EXPECT_EQ(db.one("tasks", "gone")->value("sync_deleted").toLongLong(), 1);
  // The task tombstone comes ahead of its goal's tombstone in the page and is still linked to it.
  EXPECT_EQ(db.idOf("tasks", "gone", "goal_id"), db.idOf("goals", "deleted-goal"));
  // Only "kept" is stored: the unknown collection is passed over without failing the page.
  EXPECT_EQ(db.count("governing_values"), 1);
  // A tombstone for a local row carries its fields in too.
  apply({rec("governing_values", "kept", 6, R"({"name":"最后的名字"})", true)});
  auto row = db.one("governing_values", "kept");
  EXPECT_EQ(row->value("sync_deleted").toLongLong(), 1);
  EXPECT_EQ(row->value("name").toString(), QStringLiteral("最后的名字"));
}

// Every dependent here precedes its target, so the links must be filled in after the targets of
// the same page are written.
TEST_F(CodecTest, ReferencesResolveWhateverOrderTheyArriveIn) {
  // Server order puts every dependent before its target.
  apply({
      rec("tasks", "t-fwd", 30, R"({"title":"原","forwardedToTaskUuid":"t-copy","goalUuid":"g-child"})"),
      rec("goals", "g-child", 20, R"({"title":"子","parentGoalUuid":"g-parent","valueUuid":"v"})"),
      rec("tasks", "t-lost", 30, R"({"title":"孤","goalUuid":"no-such-goal"})"),
      rec("goals", "g-parent", 21, R"({"title":"父"})"),
      rec("tasks", "t-copy", 31, R"({"title":"副本"})"),
      rec("governing_values", "v", 10, R"({"name":"值"})"),
  });
  EXPECT_EQ(db.idOf("goals", "g-child", "value_id"), db.idOf("governing_values", "v"));
  EXPECT_EQ(db.idOf("goals", "g-child", "parent_goal_id"), db.idOf("goals", "g-parent"));
  EXPECT_EQ(db.idOf("tasks", "t-fwd", "forwarded_to_task_id"), db.idOf("tasks", "t-copy"));
  EXPECT_EQ(db.idOf("tasks", "t-fwd", "goal_id"), db.idOf("goals", "g-child"));
  // no-such-goal is not in the page, so the task is stored with no goal for now.
  EXPECT_FALSE(db.idOf("tasks", "t-lost", "goal_id"));
  // Linking is not a change of its own: the row keeps the stamp it came with.
  EXPECT_EQ(db.one("tasks", "t-fwd")->value("updated_at").toLongLong(), 30);

  // The target arrives on a later page of the same pull.
  apply({rec("goals", "no-such-goal", 40, R"({"title":"迟到"})")});
  // The late target links the waiting task, and the task's stamp stays 30 even though the goal
  // arrives with stamp 40.
  EXPECT_EQ(db.idOf("tasks", "t-lost", "goal_id"), db.idOf("goals", "no-such-goal"));
  EXPECT_EQ(db.one("tasks", "t-lost")->value("updated_at").toLongLong(), 30);
}

// Unlike a task, an index entry is not stored at all until its journal entry exists, and then it
// is written even though the entry's stamp (40) is older than its own (50).
TEST_F(CodecTest, IndexEntryWaitsForAJournalEntryOnALaterPage) {
  apply({rec("index_entries", "i1", 50, R"({"month":"2024-03","date":1710000000000,"summary":"要点","journalEntryUuid":"j1"})")});
  EXPECT_EQ(db.count("index_entries"), 0);
  apply({rec("journal_entries", "j1", 40, R"({"date":1710000000000,"content":"日记"})")});
  ASSERT_TRUE(db.one("index_entries", "i1"));
  EXPECT_EQ(db.idOf("index_entries", "i1", "journal_entry_id"), db.idOf("journal_entries", "j1"));
}

// The waiting links live in the database, so a new codec over the same file can finish them.
TEST_F(CodecTest, ALinkWaitsInTheStoreUntilItsTargetArrivesInALaterRun) {
  apply({
      rec("tasks", "t", 30, R"({"title":"任务","goalUuid":"g"})"),
      rec("goals", "child", 31, R"({"title":"子","parentGoalUuid":"parent"})"),
      rec("appointments", "a", 32, R"({"date":1710000000000,"title":"会","goalUuid":"g"})"),
      rec("index_entries", "i", 33, R"({"month":"2024-03","date":1710000000000,"summary":"要点","journalEntryUuid":"j"})"),
  });
  // Sent back before the targets arrive, the rows still name them: an echo
  // of a pulled row erases no link on the service. A restamp for a
  // re-upload keeps that.
  auto named = [&](const char* uuid, const char* key) {
    // Gives the dumped value of `key` in the row's outgoing payload, or "absent" when the row is
    // not sent at all.
    for (const auto& r : changes())
      if (r.uuid == QLatin1String(uuid)) return r.payload.value(key, Json()).dump();
    return std::string("absent");
  };
  // The checks run twice: as pulled, then after every row is restamped to 500.
  for (bool restamped : {false, true}) {
    SCOPED_TRACE(restamped ? "after a restamp" : "as pulled");
    if (restamped) testing_support::await(codec.bumpAllUpdatedAt(500));
    EXPECT_EQ(named("t", "goalUuid"), "\"g\"");
    EXPECT_EQ(named("child", "parentGoalUuid"), "\"parent\"");
    EXPECT_EQ(named("a", "goalUuid"), "\"g\"");
    // The index entry waits unwritten, so it has no row to send.
    EXPECT_EQ(named("i", "journalEntryUuid"), "absent");  // not written until its entry is here
  }

  // Another codec over the same file, as after a restart.
  SyncCodec later{db.database()};
  testing_support::await(later.applyRemote({rec("goals", "g", 40, R"({"title":"目标"})"),
                                            rec("goals", "parent", 41, R"({"title":"父"})"),
                                            rec("journal_entries", "j", 42, R"({"date":1710000000000,"content":"日记"})")}));
  EXPECT_EQ(db.idOf("tasks", "t", "goal_id"), db.idOf("goals", "g"));
  EXPECT_EQ(db.idOf("goals", "child", "parent_goal_id"), db.idOf("goals", "parent"));
  EXPECT_EQ(db.idOf("appointments", "a", "goal_id"), db.idOf("goals", "g"));
  EXPECT_EQ(db.idOf("index_entries", "i", "journal_entry_id"), db.idOf("journal_entries", "j"));
  // The task keeps the 500 from the restamp; filling in a link does not stamp the row.
  EXPECT_EQ(db.one("tasks", "t")->value("updated_at").toLongLong(), 500);
  // Every waiting link found its target, so none is left behind.
  EXPECT_EQ(db.count("sync_waiting_links"), 0);
}

// The incoming stamps equal the stored ones, so no row is overwritten, yet links the rows lack are
// still filled in.
TEST_F(CodecTest, APageAppliedAgainLinksWhatItsRowsLack) {
  // Rows as an earlier pass left them, with the stamp the record carries.
  db.exec("INSERT INTO goals (uuid, updated_at, title) VALUES ('g', 1, '目标'), ('other', 1, '别的')");
  db.exec("INSERT INTO tasks (uuid, updated_at, title, goal_id) VALUES ('lacks', 30, '缺', NULL), "
          "('missing', 30, '目标未到', NULL), ('has', 30, '已有', (SELECT id FROM goals WHERE uuid = 'other'))");
  apply({rec("tasks", "lacks", 30, R"({"title":"缺","goalUuid":"g"})"),
         rec("tasks", "missing", 30, R"({"title":"目标未到","goalUuid":"late"})"),
         rec("tasks", "has", 30, R"({"title":"已有","goalUuid":"g"})")});
  // 'lacks' had no goal and gets g; 'missing' waits for a goal that is not yet here; 'has' keeps
  // the goal it already had rather than taking g.
  EXPECT_EQ(db.idOf("tasks", "lacks", "goal_id"), db.idOf("goals", "g"));
  EXPECT_FALSE(db.idOf("tasks", "missing", "goal_id"));
  EXPECT_EQ(db.idOf("tasks", "has", "goal_id"), db.idOf("goals", "other"));
  apply({rec("goals", "late", 40, R"({"title":"迟到"})")});
  EXPECT_EQ(db.idOf("tasks", "missing", "goal_id"), db.idOf("goals", "late"));
  // Filling in links left every stamp at 30.
  for (const char* uuid : {"lacks", "missing", "has"}) EXPECT_EQ(db.one("tasks", uuid)->value("updated_at").toLongLong(), 30) << uuid;
}

// Journal entries merge by day, so an entry from elsewhere for an occupied day loses to the newer
// local one (stamp 90 against 40).
TEST_F(CodecTest, AnIndexEntryFindsTheEntryItsDayWasMergedInto) {
  // The entry made elsewhere for a day this device already wrote arrives
  // after the index entry that points at it, and loses to the local one.
  db.exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('mine', 90, 1710000000, '本机')");
  // The index entry arrives first and waits for "theirs".
  apply({rec("index_entries", "i", 50, R"({"month":"2024-03","date":1710000000000,"summary":"要点","journalEntryUuid":"theirs"})")});
  apply({rec("journal_entries", "theirs", 40, R"({"date":1710000000000,"content":"别处"})")});
  // The losing entry leaves no row under its own uuid.
  EXPECT_FALSE(db.one("journal_entries", "theirs"));
  EXPECT_EQ(db.idOf("index_entries", "i", "journal_entry_id"), db.idOf("journal_entries", "mine"));
  // Later references to the merged uuid find it too.
  apply({rec("index_entries", "i2", 60, R"({"month":"2024-03","date":1710000000000,"summary":"又一条","journalEntryUuid":"theirs"})")});
  EXPECT_EQ(db.idOf("index_entries", "i2", "journal_entry_id"), db.idOf("journal_entries", "mine"));
}

// A waiting link that resolves after a local edit must keep that edit's fields and stamp.
TEST_F(CodecTest, ALaterFixUpNeverUndoesALocalEdit) {
  db.exec("INSERT INTO goals (uuid, updated_at, title) VALUES ('mine', 1, '本机目标')");
  apply({rec("tasks", "t", 30, R"({"title":"任务","goalUuid":"g"})"),
         rec("tasks", "chosen", 30, R"({"title":"任务","goalUuid":"g"})")});
  // Edited here with stamp 99 while its goal is still missing.
  db.exec("UPDATE tasks SET updated_at = 99, title = '本地改过' WHERE uuid = 't'");
  // Here the user picked a local goal while the link to g was still waiting.
  db.exec("UPDATE tasks SET updated_at = 99, goal_id = (SELECT id FROM goals WHERE uuid = 'mine') WHERE uuid = 'chosen'");
  // The edit goes out still naming the goal it waits for, or the one chosen here.
  std::map<QString, Json> goalOf;
  for (const auto& r : changes()) goalOf[r.uuid] = r.payload.value("goalUuid", Json());
  // The goal_id of 't' is still NULL, yet its payload keeps naming g so the link survives on the
  // service.
  EXPECT_EQ(goalOf["t"], "g");
  EXPECT_EQ(goalOf["chosen"], "mine");
  apply({rec("goals", "g", 40, R"({"title":"目标"})")});
  EXPECT_EQ(db.idOf("tasks", "t", "goal_id"), db.idOf("goals", "g"));
  EXPECT_EQ(db.one("tasks", "t")->value("title").toString(), QStringLiteral("本地改过"));
  EXPECT_EQ(db.one("tasks", "t")->value("updated_at").toLongLong(), 99);
  // The waiting link of 'chosen' is dropped instead of overriding the goal chosen here.
  EXPECT_EQ(db.idOf("tasks", "chosen", "goal_id"), db.idOf("goals", "mine"));
  // The link of 't' resolved and the link of 'chosen' was dropped, so the waiting table is empty.
  EXPECT_EQ(db.count("sync_waiting_links"), 0);
}

TEST_F(CodecTest, JournalAndWeekNotesMergeByTheirDay) {
  // The two entries sit a day apart (kDay and kDay + 86400); the older local entry (10) will face
  // a newer remote one (50), and the newer local entry (90) an older remote one.
  db.exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('local-old', 10, 1710000000, '旧')");
  db.exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('local-new', 90, 1710086400, '新')");
  db.exec("INSERT INTO weekly_notes (uuid, updated_at, week_start, summary) VALUES ('wn-local', 10, 1709827200, '本地')");
  apply({
      rec("journal_entries", "remote-a", 50, R"({"date":1710000000000,"content":"远端A"})"),
      rec("journal_entries", "remote-b", 50, R"({"date":1710086400000,"content":"远端B"})"),
      rec("weekly_notes", "wn-remote", 50, R"({"weekStart":1709827200000,"summary":"远端","plan":"p"})"),
  });
  // There is still one entry per day: remote-a took the first day and local-new kept the second.
  EXPECT_EQ(db.count("journal_entries"), 2);
  // The winner's uuid holds the day, so the local loser's uuid is gone.
  EXPECT_FALSE(db.one("journal_entries", "local-old"));
  EXPECT_EQ(db.one("journal_entries", "remote-a")->value("content").toString(), QStringLiteral("远端A"));
  EXPECT_EQ(db.one("journal_entries", "local-new")->value("content").toString(), QStringLiteral("新"));
  EXPECT_FALSE(db.one("journal_entries", "remote-b"));
  // The remote week note is newer (50 against 10), so it brings its plan.
  EXPECT_EQ(db.one("weekly_notes", "wn-remote")->value("plan").toString(), QStringLiteral("p"));

  // Moving an entry onto a day another entry holds keeps its own day rather
  // than failing the page (and every sync after it).
  apply({rec("journal_entries", "remote-a", 60, R"({"date":1710086400000,"content":"搬家"})")});
  EXPECT_EQ(db.one("journal_entries", "remote-a")->value("content").toString(), QStringLiteral("搬家"));
  // The content updates but the date stays on the original day, 1710000000.
  EXPECT_EQ(db.one("journal_entries", "remote-a")->value("date").toLongLong(), 1710000000);
}

TEST_F(CodecTest, AMovedBigRockFollowsItsAppointmentIntoTheNewWeek) {
  // 2024-03-13 (Wednesday, week of 03-11) local time.
  const qint64 wed = date_ext::toStoredSeconds(QDate(2024, 3, 13));
  const qint64 nextWed = date_ext::toStoredSeconds(QDate(2024, 3, 20));
  db.exec(QStringLiteral("INSERT INTO goals (uuid, updated_at, title) VALUES ('g', 1, '目标')"));
  db.exec(QStringLiteral("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, goal_id, rock_week) "
                         "VALUES ('a', 10, %1, 0, 60, '大石头', (SELECT id FROM goals WHERE uuid='g'), '2024-03-11')").arg(wed));
  db.exec(QStringLiteral("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, rock_week) "
                         "VALUES ('same', 10, %1, 0, 60, '不动', '2024-03-11')").arg(wed));
  // The record for 'a' names neither goalUuid nor rockWeek, yet the row keeps its goal and takes
  // the week of its new date: Wednesday 03-20 lies in the week that starts on Monday 03-18.
  apply({rec("appointments", "a", 20, QString(R"({"date":%1,"startMinute":0,"endMinute":60,"title":"大石头","note":"来自订阅日历"})").arg(nextWed * 1000).toUtf8().constData()),
         rec("appointments", "same", 20, QString(R"({"date":%1,"title":"改名"})").arg(wed * 1000).toUtf8().constData())});
  EXPECT_EQ(db.one("appointments", "a")->value("rock_week").toString(), QStringLiteral("2024-03-18"));
  EXPECT_EQ(db.idOf("appointments", "a", "goal_id"), db.idOf("goals", "g"));
  // The date of 'same' did not change, so its week stays 03-11.
  EXPECT_EQ(db.one("appointments", "same")->value("rock_week").toString(), QStringLiteral("2024-03-11"));
}

// A record with a wrong type fails its whole page: the valid value ahead of it is not kept either.
TEST_F(CodecTest, AWrongTypeFailsTheWholePage) {
  auto failed = codec.applyRemote({rec("governing_values", "ok", 5, R"({"name":"好"})"),
                                   rec("tasks", "bad", 5, R"({"title":12})")});
  // waitFor is used instead of await because a failure is expected; waitForFinished then rethrows
  // it.
  ASSERT_TRUE(testing_support::waitFor(failed));
  EXPECT_THROW(failed.waitForFinished(), std::exception);
  EXPECT_EQ(db.count("governing_values"), 0);
  // A date sent as text instead of milliseconds is refused too.
  auto failedDate = codec.applyRemote({rec("tasks", "bad", 5, R"({"title":"x","date":"2024-03-01"})")});
  ASSERT_TRUE(testing_support::waitFor(failedDate));
  EXPECT_THROW(failedDate.waitForFinished(), std::exception);
}

// The restamp reaches every row, tombstones included, except appointments whose note carries an
// outside-calendar marker, even after other text.
TEST_F(CodecTest, RestampLeavesOutsideCalendarAppointmentsAlone) {
  db.exec("INSERT INTO governing_values (uuid, updated_at, name, sync_deleted) VALUES ('v', 1, 'x', 1)");
  db.exec("INSERT INTO tasks (uuid, updated_at, title) VALUES ('t', 1, 'x')");
  db.exec("INSERT INTO appointments (uuid, updated_at, date, start_minute, end_minute, title, note) VALUES "
          "('mine', 1, 1710000000, 0, 1, 'a', '自己'), ('feishu', 1, 1710000000, 0, 1, 'b', '会议 来自飞书日历'), "
          "('ics', 1, 1710000000, 0, 1, 'c', '来自订阅日历')");
  testing_support::await(codec.bumpAllUpdatedAt(777));
  EXPECT_EQ(db.one("governing_values", "v")->value("updated_at").toLongLong(), 777);
  EXPECT_EQ(db.one("tasks", "t")->value("updated_at").toLongLong(), 777);
  EXPECT_EQ(db.one("appointments", "mine")->value("updated_at").toLongLong(), 777);
  EXPECT_EQ(db.one("appointments", "feishu")->value("updated_at").toLongLong(), 1);
  EXPECT_EQ(db.one("appointments", "ics")->value("updated_at").toLongLong(), 1);
}

// A lower rank means the collection is a parent that is applied first; unknown names go last at
// 99.
TEST(CodecRanks, ParentsBeforeChildrenUnknownLast) {
  EXPECT_LT(SyncCodec::collectionRank("governing_values"), SyncCodec::collectionRank("goals"));
  EXPECT_LT(SyncCodec::collectionRank("goals"), SyncCodec::collectionRank("tasks"));
  EXPECT_LT(SyncCodec::collectionRank("journal_entries"), SyncCodec::collectionRank("index_entries"));
  // The rank of appendix_pages is pinned at exactly 8, not only by its order.
  EXPECT_EQ(SyncCodec::collectionRank("appendix_pages"), 8);
  EXPECT_EQ(SyncCodec::collectionRank("whatever"), 99);
}
