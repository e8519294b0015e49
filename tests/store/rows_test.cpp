// Rows and companions: export form, partial writes, equality.
#include "store_fixture.h"

using namespace store_test;

namespace {

// ordered_json keeps insertion order, so the returned list shows the exact order toJson wrote its
// keys.
QStringList keysOf(const nlohmann::ordered_json& json) {
  QStringList keys;
  for (const auto& [key, value] : json.items()) keys << QString::fromStdString(key);
  return keys;
}

}  // namespace

TEST_F(StoreTest, ExportFormKeepsKeyOrderNullsAndMilliseconds) {
  // created_at is stored in seconds and updated_at in milliseconds. Both export as milliseconds:
  // 1700000000 becomes 1700000000000, and 1700000000123 passes through unchanged.
  exec("INSERT INTO tasks (uuid, updated_at, title, created_at) VALUES ('u', 1700000000123, 't', 1700000000)");
  const Task task = Task::fromRow(select("SELECT * FROM tasks").first());
  const auto json = task.toJson();
  EXPECT_EQ(keysOf(json).join(' '),
            "uuid updatedAt syncDeleted id goalId date priority sortOrder status forwardedToTaskId title createdAt "
            "completedAt rockWeek");
  EXPECT_TRUE(json["date"].is_null());
  EXPECT_TRUE(json["completedAt"].is_null());
  EXPECT_TRUE(json["rockWeek"].is_null());
  EXPECT_TRUE(json["createdAt"].is_number_integer());
  EXPECT_EQ(json["createdAt"].get<qint64>(), 1'700'000'000'000);
  EXPECT_EQ(json["updatedAt"].get<qint64>(), 1'700'000'000'123);
  // Priority was not written; the stored default reads back as "B".
  EXPECT_EQ(json["priority"], "B");

  exec("INSERT INTO goals (uuid, updated_at, sync_deleted, title, archived) VALUES ('g', 1, 1, 'g', 0)");
  const auto goal = Goal::fromRow(select("SELECT * FROM goals").first()).toJson();
  EXPECT_EQ(keysOf(goal).join(' '),
            "uuid updatedAt syncDeleted id valueId parentGoalId title type deadline progress archived");
  // archived exports as a JSON boolean, while syncDeleted stays the number 1.
  EXPECT_TRUE(goal["archived"].is_boolean());
  EXPECT_EQ(goal["archived"], false);
  EXPECT_EQ(goal["syncDeleted"], 1);

  // A stored day comes back as the same instant in milliseconds.
  const qint64 seconds = date_ext::toStoredSeconds(QDate(2025, 3, 12));
  // The day is stored as seconds; its export below is the same instant times 1000.
  exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('j', 1, ?, 'c')", {seconds});
  const auto entry = JournalEntry::fromRow(select("SELECT * FROM journal_entries").first());
  EXPECT_EQ(entry.date, QDate(2025, 3, 12));
  EXPECT_EQ(entry.toJson()["date"].get<qint64>(), seconds * 1000);

  // The other seven keep their orders too.
  exec("INSERT INTO appendix_pages (uuid, updated_at, title, journal_date) VALUES ('p', 1, 't', 0)");
  EXPECT_EQ(keysOf(AppendixPage::fromRow(select("SELECT * FROM appendix_pages").first()).toJson()).join(' '),
            "uuid updatedAt syncDeleted id title content journalDate createdAt");
  // Default-constructed rows still export every key, in their fixed order.
  EXPECT_EQ(keysOf(WeeklyItem{}.toJson()).join(' '), "uuid updatedAt syncDeleted id weekStart title goalId sortOrder status");
  EXPECT_EQ(keysOf(IndexEntry{}.toJson()).join(' '), "uuid updatedAt syncDeleted id month date summary journalEntryId");
  EXPECT_EQ(keysOf(Appointment{}.toJson()).join(' '),
            "uuid updatedAt syncDeleted id date startMinute endMinute title note goalId rockWeek");
  EXPECT_EQ(keysOf(WeeklyNote{}.toJson()).join(' '), "uuid updatedAt syncDeleted id weekStart summary plan");
  EXPECT_EQ(keysOf(GoverningValue{}.toJson()).join(' '), "uuid updatedAt syncDeleted id name statement rank");
}

TEST_F(StoreTest, CompanionWritesExactlyItsPresentFields) {
  exec("INSERT INTO tasks (uuid, updated_at, title, goal_id, rock_week, priority) VALUES ('u', 1, 't', NULL, "
       "'2025-03-10', 'A')");
  exec("INSERT INTO goals (uuid, updated_at, title) VALUES ('g', 1, 'g')");
  exec("UPDATE tasks SET goal_id = 1");

  TasksCompanion stamp;
  stamp.updatedAt = kit::present(qint64(99));
  stamp.syncDeleted = kit::present(qint64(1));
  // Only the two present fields become columns, in the order checked below.
  const auto columns = stamp.toColumns();
  ASSERT_EQ(columns.size(), 2);
  EXPECT_EQ(columns.at(0).column, "updated_at");
  EXPECT_EQ(columns.at(1).column, "sync_deleted");

  TasksCompanion clearRock;
  clearRock.rockWeek = kit::Value<QString>::null();  // present NULL clears; absent goal stays
  sql([=](kit::SqlConnection& c) {
    // Two separate updates of one row. Each writes only the columns its own companion carries.
    c.update(tables::tasks(), stamp.toColumns(), "id = 1");
    c.update(tables::tasks(), clearRock.toColumns(), "id = 1");
  });
  const Task task = Task::fromRow(select("SELECT * FROM tasks").first());
  EXPECT_EQ(task.updatedAt, 99);
  EXPECT_EQ(task.syncDeleted, 1);
  EXPECT_EQ(task.rockWeek, std::nullopt);
  // goal_id came from the raw update. clearRock did not carry it, so it survives.
  EXPECT_EQ(task.goalId, 1);
  // Priority 'A' from the seeding insert is carried by neither companion, so it is unchanged.
  EXPECT_EQ(task.priority, TaskPriority::A);

  // id is never written, even when carried.
  TasksCompanion withId = TasksCompanion::insert("x");
  // id is carried here, yet it is filtered out of the column list.
  withId.id = kit::present(qint64(500));
  for (const auto& c : withId.toColumns()) EXPECT_NE(c.column, "id");
}

TEST_F(StoreTest, InsertFormFillsDefaults) {
  // Set one second back so that created_at stored in whole seconds still compares as not earlier.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const qint64 id = sql([](kit::SqlConnection& c) { return c.insert(tables::tasks(), TasksCompanion::insert("only").toColumns()); });
  const Task task = Task::fromRow(select("SELECT * FROM tasks WHERE id = ?", {id}).first());
  EXPECT_EQ(task.priority, TaskPriority::B);
  EXPECT_EQ(task.sortOrder, 0);
  EXPECT_EQ(task.status, TaskStatus::Open);
  // The uuid is filled with a 36-character value.
  EXPECT_EQ(task.uuid.size(), 36);
  EXPECT_GT(task.updatedAt, 0);
  EXPECT_GE(task.createdAt, before);
  EXPECT_EQ(task.date, std::nullopt);
}

// Inserts that write different sets of columns into one table, interleaved
// and repeated, each keep exactly what they carried: a prepared insert is
// never reused for another set of columns, and its bindings are all new.
TEST_F(StoreTest, InterleavedInsertsOfDifferentColumnsKeepTheirOwnValues) {
  const QDate day(2025, 3, 12);
  const QList<qint64> ids = sql([day](kit::SqlConnection& c) {
    QList<qint64> out;
    // Three rounds, each inserting three different column sets, so that differently shaped inserts
    // alternate.
    for (int round = 0; round < 3; ++round) {
      TasksCompanion dated = TasksCompanion::insert(QStringLiteral("dated %1").arg(round));
      dated.date = kit::present(day);
      dated.priority = kit::present(TaskPriority::A);
      out << c.insert(tables::tasks(), dated.toColumns());
      out << c.insert(tables::tasks(), TasksCompanion::insert(QStringLiteral("bare %1").arg(round)).toColumns());
      TasksCompanion ranked = TasksCompanion::insert(QStringLiteral("ranked %1").arg(round));
      ranked.sortOrder = kit::present(qint64(10 + round));
      ranked.rockWeek = kit::present(QStringLiteral("2025-W11"));
      out << c.insert(tables::tasks(), ranked.toColumns());
    }
    return out;
  });
  // Three rounds of three inserts make 9 ids, stored round by round.
  ASSERT_EQ(ids.size(), 9);
  for (int round = 0; round < 3; ++round) {
    // In each round, the dated row is first, the bare row second and the ranked row third. For
    // example, round 1 uses ids[3], ids[4] and ids[5].
    const Task dated = Task::fromRow(select("SELECT * FROM tasks WHERE id = ?", {ids[round * 3]}).first());
    EXPECT_EQ(dated.title, QStringLiteral("dated %1").arg(round));
    EXPECT_EQ(dated.date, day);
    EXPECT_EQ(dated.priority, TaskPriority::A);
    // The dated insert did not carry sortOrder, so it keeps the default 0 even though ranked
    // inserts bind 10 + round.
    EXPECT_EQ(dated.sortOrder, 0);
    const Task bare = Task::fromRow(select("SELECT * FROM tasks WHERE id = ?", {ids[round * 3 + 1]}).first());
    EXPECT_EQ(bare.title, QStringLiteral("bare %1").arg(round));
    EXPECT_EQ(bare.date, std::nullopt);
    EXPECT_EQ(bare.priority, TaskPriority::B);
    EXPECT_EQ(bare.rockWeek, std::nullopt);
    const Task ranked = Task::fromRow(select("SELECT * FROM tasks WHERE id = ?", {ids[round * 3 + 2]}).first());
    EXPECT_EQ(ranked.sortOrder, 10 + round);
    EXPECT_EQ(ranked.rockWeek, QStringLiteral("2025-W11"));
    EXPECT_EQ(ranked.date, std::nullopt);
  }
  // Every row got a uuid of its own (the client default is asked per row).
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT uuid) FROM tasks"), 9);
}

TEST_F(StoreTest, RowsReadTwiceAreEqualAndHashAlike) {
  // Row 'a' has a date and a completion time; row 'b' has neither.
  exec("INSERT INTO tasks (uuid, updated_at, title, date, completed_at) VALUES ('a', 1, 't', 1700000000, 1700000100)");
  exec("INSERT INTO tasks (uuid, updated_at, title) VALUES ('b', 1, 't')");
  const auto first = select("SELECT * FROM tasks ORDER BY id");
  const auto second = select("SELECT * FROM tasks ORDER BY id");
  const Task a1 = Task::fromRow(first.at(0)), a2 = Task::fromRow(second.at(0));
  const Task b1 = Task::fromRow(first.at(1));
  EXPECT_EQ(a1, a2);
  // Equal rows must hash alike for use as keys in hashed containers.
  EXPECT_EQ(qHash(a1), qHash(a2));
  EXPECT_NE(a1, b1);
  EXPECT_TRUE(a1.toString().startsWith("Task(uuid: a"));
  EXPECT_TRUE(a1.toString().endsWith("rockWeek: null)"));
}

TEST(RowReader, RefusesAMissingNotNullColumnAndHonoursAPrefix) {
  // A hand-built row whose column names all carry the "j." prefix.
  auto index = std::make_shared<kit::SqlRow::Index>();
  const QStringList names = {"j.uuid", "j.updated_at", "j.sync_deleted", "j.id", "j.date", "j.content"};
  for (int i = 0; i < names.size(); ++i) index->insert(names[i], i);
  const kit::SqlRow row(index, {QString("u"), qint64(1), qint64(0), qint64(3), qint64(0), QString("text")});
  // With prefix "j", the reader looks up "j.content" and finds it.
  EXPECT_EQ(JournalEntry::fromRow(row, "j").content, "text");
  // Without the prefix, the unprefixed names are missing, so reading a NOT NULL column throws.
  EXPECT_THROW(JournalEntry::fromRow(row), kit::SqlError);

  // content is NULL here, and content is required, so reading throws even with the right prefix.
  const kit::SqlRow nullContent(index, {QString("u"), qint64(1), qint64(0), qint64(3), qint64(0), QVariant()});
  EXPECT_THROW(JournalEntry::fromRow(nullContent, "j"), kit::SqlError);
}

TEST(ValueWrapper, AbsentAndNullAreDistinct) {
  // A default-constructed Value is absent: not even NULL, so it writes nothing.
  const kit::Value<qint64> absent;
  const auto null = kit::Value<qint64>::null();
  const auto five = kit::present(qint64(5));
  EXPECT_FALSE(absent.present());
  EXPECT_TRUE(null.present());
  EXPECT_TRUE(null.isNull());
  EXPECT_NE(absent, null);
  EXPECT_EQ(five.value(), 5);
  EXPECT_EQ(kit::Value<qint64>::ofNullable(std::nullopt), null);
  // Checked at compile time: plain values and nullopt must be wrapped on purpose.
  static_assert(!std::is_convertible_v<qint64, kit::Value<qint64>>, "a value must be made present explicitly");
  static_assert(!std::is_convertible_v<std::nullopt_t, kit::Value<qint64>>, "NULL must be spelled out");
}

TEST_F(StoreTest, CodesAreTypedInsideAndTheirStoredTextOutside) {
  // Each code reads back as itself; the texts are the stored ones.
  QStringList texts;
  for (TaskStatus s : codes::all<TaskStatus>()) {
    // Round trip: the stored text of each status parses back to the same status.
    EXPECT_EQ(codes::parse<TaskStatus>(codes::text(s)), s);
    texts << codes::text(s);
  }
  for (TaskPriority p : codes::all<TaskPriority>()) texts << codes::text(p);
  for (GoalType t : codes::all<GoalType>()) texts << codes::text(t);
  // The texts follow the order that codes::all gives for each type.
  EXPECT_EQ(texts.join(' '), "open done forwarded cancelled undone A B C mid long");
  // Parsing is case-sensitive: lowercase "a" is not a priority.
  EXPECT_EQ(codes::parse<TaskPriority>(u"a"), std::nullopt);

  TasksCompanion write = TasksCompanion::insert("t", {}, {}, kit::present(TaskPriority::C));
  write.status = kit::present(TaskStatus::Forwarded);
  const qint64 id = sql([write](kit::SqlConnection& c) { return c.insert(tables::tasks(), write.toColumns()); });
  // The stored texts are concatenated, so one string shows both codes.
  EXPECT_EQ(select("SELECT priority || status AS s FROM tasks WHERE id = ?", {id}).first().text("s"), "Cforwarded");

  // A text this build does not know survives reading, comparing and export.
  exec("UPDATE tasks SET status = 'paused', priority = 'D' WHERE id = ?", {id});
  const Task odd = Task::fromRow(select("SELECT * FROM tasks WHERE id = ?", {id}).first());
  // An unknown status equals none of the known ones.
  for (TaskStatus s : codes::all<TaskStatus>()) EXPECT_NE(odd.status, s);
  EXPECT_FALSE(odd.priority.known().has_value());
  // orDefault falls back to Open for a text it does not know.
  EXPECT_EQ(odd.status.orDefault(), TaskStatus::Open);
  // Export keeps the stored text as it was.
  EXPECT_EQ(odd.toJson()["status"], "paused");
  EXPECT_EQ(odd.toJson()["priority"], "D");
  const Task same = Task::fromRow(select("SELECT * FROM tasks WHERE id = ?", {id}).first());
  // Equal, because both rows hold the same raw text.
  EXPECT_EQ(odd, same);
  exec("UPDATE tasks SET status = 'stopped' WHERE id = ?", {id});
  // The rows differ once the raw text differs, even though neither text is known.
  EXPECT_NE(Task::fromRow(select("SELECT * FROM tasks WHERE id = ?", {id}).first()), odd);
}
