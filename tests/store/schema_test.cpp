// The file on disk: fresh schema, upgrades from older versions, the
// full-text mirror, and what happens when opening or upgrading fails.
#include <QFile>
#include <QRegularExpression>

#include "store_fixture.h"

using namespace store_test;

namespace {

const QMap<QString, QString> kFreshColumns = {
    {"governing_values", "uuid updated_at sync_deleted id name statement rank"},
    {"goals", "uuid updated_at sync_deleted id value_id parent_goal_id title type deadline progress archived"},
    {"tasks",
     "uuid updated_at sync_deleted id goal_id date priority sort_order status forwarded_to_task_id title created_at "
     "completed_at rock_week"},
    {"appointments", "uuid updated_at sync_deleted id date start_minute end_minute title note goal_id rock_week"},
    {"journal_entries", "uuid updated_at sync_deleted id date content"},
    {"index_entries", "uuid updated_at sync_deleted id month date summary journal_entry_id"},
    {"weekly_items", "uuid updated_at sync_deleted id week_start title goal_id sort_order status"},
    {"weekly_notes", "uuid updated_at sync_deleted id week_start summary plan"},
    {"appendix_pages", "uuid updated_at sync_deleted id title content journal_date created_at"},
};

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  // Used only to compare the whole file before and after a failed upgrade.
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

}  // namespace

// A fresh file must be at version 6 and have every table's columns in the listed order. Its
// descriptors must match, each table needs a unique uuid index, journal_entries needs exactly
// three triggers, and the fts5 mirror must use unicode61.
TEST_F(StoreTest, FreshFileHasTheWholeSchemaAtVersionSix) {
  EXPECT_EQ(scalar("PRAGMA user_version"), 6);
  for (auto it = kFreshColumns.begin(); it != kFreshColumns.end(); ++it) {
    QStringList names;
    // The table name goes in by text substitution, not as a bound argument; the names come from
    // the fixed map above.
    for (const auto& row : select(QStringLiteral("PRAGMA table_info(%1)").arg(it.key())))
      names << row.text("name");
    EXPECT_EQ(names.join(' '), it.value()) << it.key().toStdString();
  }
  // Each descriptor must list its columns in file order. QMap::value yields an empty string for a
  // table missing from the map, so such a table fails here.
  for (const auto* table : tables::all()) {
    QStringList described;
    for (const auto& column : table->columns()) described << column.sqlName;
    EXPECT_EQ(described.join(' '), kFreshColumns.value(table->sqlName())) << table->sqlName().toStdString();
    // The index must be named idx_<table>_uuid and its stored SQL must contain UNIQUE; LIKE
    // compares ASCII without regard to case.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ? AND sql LIKE '%UNIQUE%'",
                     {QStringLiteral("idx_%1_uuid").arg(table->sqlName())}),
              1)
        << table->sqlName().toStdString();
  }
  QStringList triggers;
  for (const auto& row : select("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"))
    triggers << row.text("name");
  // ORDER BY name puts the after-delete, after-insert and after-update triggers in ad, ai, au
  // order.
  EXPECT_EQ(triggers, QStringList({"journal_entries_ad", "journal_entries_ai", "journal_entries_au"}));
  // The pattern needs "fts5" before "unicode61" in the stored CREATE statement.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'journal_fts' AND sql LIKE '%fts5%unicode61%'"), 1);
  // foreign_keys is set per connection, so this checks the store's own connection and not the
  // file.
  EXPECT_EQ(scalar("PRAGMA foreign_keys"), 1);
}

TEST_F(StoreTest, DescriptorsCarryNullabilityAndDefaultsLikeTheFile) {
  for (const auto* table : tables::all()) {
    for (const auto& row : select(QStringLiteral("PRAGMA table_info(%1)").arg(table->sqlName()))) {
      // Every column in the file must have a descriptor; a null result stops this test before the
      // dereference below.
      const kit::Column* column = table->columnByName(row.text("name"));
      ASSERT_NE(column, nullptr);
      // table_info reports notnull as 0 for a column that allows NULL, so the descriptor's
      // nullable flag must equal that.
      EXPECT_EQ(row.integer("notnull") == 0, column->nullable) << column->sqlName.toStdString();
      // A required column has nothing to fall back on.
      if (column->required) {
        EXPECT_TRUE(row.isNull("dflt_value")) << column->sqlName.toStdString();
      }
    }
  }
}

TEST_F(StoreTest, AnOlderFileGainsTheLookupIndexesAndNothingElse) {
  // "name" and "type, name, sql" of the schema, apart from the lookup
  // indexes (the uuid indexes belong to the version-6 schema itself).
  const QString lookup = QStringLiteral("type = 'index' AND name LIKE 'idx%' AND name NOT LIKE 'idx%uuid'");
  // Builds one "type name sql" string per matching schema row, sorted by name. IFNULL is needed
  // because automatic indexes have NULL sql, and concatenating NULL would make the whole string
  // NULL.
  auto names = [&](const QString& where) {
    QStringList out;
    for (const auto& row : select("SELECT type || ' ' || name || ' ' || IFNULL(sql, '') AS s FROM sqlite_master WHERE " +
                                  where + " ORDER BY name"))
      out << row.text("s");
    return out;
  };
  const QStringList indexes = names(lookup);
  // With nine tables, one updated_at index each plus at least five screen lookups gives a minimum
  // of 14.
  EXPECT_GE(indexes.size(), 9 + 5);  // updated_at of each table, and the screens' lookups
  // Everything else in the schema: tables, triggers, uuid indexes and automatic indexes. Reopening
  // must leave all of it untouched.
  const QStringList rest = names("NOT (" + lookup + ")");

  // A file as a build without them left it.
  for (const auto& row : select("SELECT name FROM sqlite_master WHERE " + lookup))
    exec(QStringLiteral("DROP INDEX %1").arg(row.text("name")));
  // The old store is released before a new one opens the same path, so the reopen sees the file
  // with its indexes dropped.
  db.reset();
  db = std::make_shared<AppDatabase>(path());
  // The version was already 6 and stays 6 while the indexes return, so recreating them does not
  // wait on a version step.
  EXPECT_EQ(scalar("PRAGMA user_version"), 6);
  // The strings include the SQL text, so each recreated index must be defined exactly as before.
  EXPECT_EQ(names(lookup), indexes);
  EXPECT_EQ(names("NOT (" + lookup + ")"), rest);

  // An upgraded file gets the same ones.
  db.reset();
  // The file is deleted first because writeVersion1 issues plain CREATE TABLE statements, which
  // would fail on tables that already exist.
  ASSERT_TRUE(QFile::remove(path()));
  writeVersion1(path());
  db = std::make_shared<AppDatabase>(path());
  QStringList upgraded;
  for (const auto& row : select("SELECT name FROM sqlite_master WHERE " + lookup + " ORDER BY name"))
    upgraded << row.text("name");
  QStringList fresh;
  // section(' ', 1, 1) takes the second space-separated field, the name: "index idx_x CREATE INDEX
  // ..." gives "idx_x".
  for (const QString& line : indexes) fresh << line.section(' ', 1, 1);
  // Only the names are compared on the upgrade path, not the SQL.
  EXPECT_EQ(upgraded, fresh);
}

TEST_F(StoreTest, ArchivedAcceptsOnlyZeroOrOne) {
  // Every column left out of the insert takes its default; the value 1 passes the check.
  exec("INSERT INTO goals (uuid, updated_at, title, archived) VALUES ('a', 1, 'g', 1)");
  EXPECT_THROW(exec("INSERT INTO goals (uuid, updated_at, title, archived) VALUES ('b', 1, 'g', 2)"), kit::SqlError);
}

TEST_F(StoreTest, FullTextMirrorHoldsOnlyLiveEntries) {
  auto ftsCount = [&] { return scalar("SELECT COUNT(*) FROM journal_fts"); };
  // A row inserted already soft-deleted must never reach the mirror.
  exec("INSERT INTO journal_entries (uuid, updated_at, sync_deleted, date, content) VALUES ('d', 1, 1, 10, 'gone')");
  EXPECT_EQ(ftsCount(), 0);
  exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('l', 1, 20, 'first')");
  EXPECT_EQ(ftsCount(), 1);
  // A soft delete removes the row from the mirror even though the row stays in the table.
  exec("UPDATE journal_entries SET sync_deleted = 1 WHERE uuid = 'l'");
  EXPECT_EQ(ftsCount(), 0);
  // One update that both revives the row and changes its text must leave the new text in the
  // mirror.
  exec("UPDATE journal_entries SET content = 'second', sync_deleted = 0 WHERE uuid = 'l'");
  EXPECT_EQ(select("SELECT content FROM journal_fts").value(0).text("content"), "second");
  // A hard delete of a live row also removes its mirror entry.
  exec("DELETE FROM journal_entries WHERE uuid = 'l'");
  EXPECT_EQ(ftsCount(), 0);
}

TEST_F(StoreTest, VersionOneFileIsUpgradedStepByStep) {
  db.reset();
  writeVersion1(path());
  {
    RawFile f(path());
    // These inserts rely on the version-1 defaults, because the file has no uuid, updated_at or
    // sync_deleted columns yet.
    f.exec("INSERT INTO governing_values (name) VALUES ('v1'), ('v2');"
           "INSERT INTO goals (title) VALUES ('g');"
           "INSERT INTO tasks (title) VALUES ('t1'), ('t2'), ('t3');"
           "INSERT INTO journal_entries (date, content) VALUES (100, 'old entry');"
           "INSERT INTO weekly_items (week_start, title, status, sort_order) VALUES (500, 'A', 'done', 0), "
           "(500, 'B', 'open', 1);");
  }
  db = std::make_shared<AppDatabase>(path());
  // Taken after the open has finished, so the upgrade's timestamp cannot be later than this; the
  // check below allows a minute of slack.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  EXPECT_EQ(scalar("PRAGMA user_version"), 6);

  QSet<QString> uuids;
  QSet<qint64> stamps;
  int rows = 0;
  // A version-4 UUID in lower-case hex: version digit 4 and variant digit 8, 9, a or b.
  const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (const char* table : {"governing_values", "goals", "tasks", "journal_entries", "weekly_items"}) {
    for (const auto& row : select(QStringLiteral("SELECT uuid, updated_at, sync_deleted FROM %1").arg(table))) {
      ++rows;
      EXPECT_TRUE(v4.match(row.text("uuid")).hasMatch()) << row.text("uuid").toStdString();
      uuids.insert(row.text("uuid"));
      stamps.insert(row.integer("updated_at"));
      EXPECT_EQ(row.integer("sync_deleted"), 0);
    }
  }
  // The set size equals the row count only if every backfilled row received a distinct uuid.
  EXPECT_EQ(uuids.size(), rows);
  // All rows in every table share one updated_at, so the upgrade stamps everything with a single
  // time.
  EXPECT_EQ(stamps.size(), 1);
  EXPECT_GE(*stamps.begin(), before - 60'000);

  // The later columns sit at the end of their tables.
  QStringList taskColumns;
  for (const auto& row : select("PRAGMA table_info(tasks)")) taskColumns << row.text("name");
  // mid takes the last four names. Their order shows the sync columns were appended before
  // rock_week.
  EXPECT_EQ(taskColumns.mid(taskColumns.size() - 4).join(' '), "uuid updated_at sync_deleted rock_week");
  // The upgrade creates appendix_pages but puts no rows in it.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM appendix_pages"), 0);
  // One uuid index per table, nine tables in all.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%_uuid'"), 9);

  // The week's items became its plan.
  EXPECT_EQ(select("SELECT plan FROM weekly_notes WHERE week_start = 500").value(0).text("plan"),
            QString::fromUtf8("✓ · A\n· B"));

  // The rewritten triggers skip deleted entries.
  const qint64 fts = scalar("SELECT COUNT(*) FROM journal_fts");
  // The row is inserted already soft-deleted, so the rewritten insert trigger must leave the
  // mirror count unchanged.
  exec("INSERT INTO journal_entries (uuid, updated_at, sync_deleted, date, content) VALUES ('x', 1, 1, 200, 'del')");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM journal_fts"), fts);
  // This soft-deletes the version-1 entry dated 100. The unconditional version-1 update trigger
  // would have put it straight back into the mirror.
  exec("UPDATE journal_entries SET sync_deleted = 1 WHERE date = 100");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM journal_fts"), fts - 1);

  // And the store works on the upgraded layout, reading by name.
  const auto tasks = select("SELECT * FROM tasks ORDER BY id");
  // fromRow reads columns by name, so columns appended at the end do not shift fields. The
  // backfilled rock_week is NULL, which reads as nullopt.
  EXPECT_EQ(Task::fromRow(tasks.at(0)).title, "t1");
  EXPECT_EQ(Task::fromRow(tasks.at(0)).rockWeek, std::nullopt);
}

TEST_F(StoreTest, WeeklyItemsFoldIntoPlansWithoutOverwriting) {
  // sync_deleted is given explicitly for every item, so a deleted item can be checked to add
  // nothing to a plan.
  exec("INSERT INTO weekly_items (uuid, updated_at, week_start, title, status, sort_order, sync_deleted) VALUES "
       // Week 1000: no note yet; the deleted item contributes nothing.
       "('i1', 1, 1000, 'B', 'open', 2, 0), ('i2', 1, 1000, 'A', 'done', 1, 0), ('i3', 1, 1000, 'D', 'done', 0, 1), "
       // Week 2000: its note already has a plan. Week 3000: a deleted note with an empty plan.
       "('i4', 1, 2000, 'X', 'open', 0, 0), ('i5', 1, 3000, 'Y', 'open', 0, 0), "
       // Week 4000: only deleted items.
       "('i6', 1, 4000, 'Z', 'open', 0, 1)");
  exec("INSERT INTO weekly_notes (uuid, updated_at, sync_deleted, week_start, summary, plan) VALUES "
       "('n2', 7, 0, 2000, 'r', 'mine'), ('n3', 7, 1, 3000, '', '')");
  // Runs the fold on its own through a connection, outside any upgrade.
  sql([](kit::SqlConnection& c) { AppDatabase::foldWeeklyItemsIntoPlans(c); });

  const auto notes = select("SELECT * FROM weekly_notes ORDER BY week_start");
  // Week 1000 gains a note, and weeks 2000 and 3000 keep theirs. Week 4000 gets none because all
  // of its items are deleted.
  ASSERT_EQ(notes.size(), 3);
  const WeeklyNote inserted = WeeklyNote::fromRow(notes.at(0));
  EXPECT_EQ(inserted.weekStart, date_ext::fromStoredSeconds(1000));
  EXPECT_EQ(inserted.summary, "");
  // Deleted item D is left out. A (sort_order 1, done) comes before B (sort_order 2, open). A done
  // item gets "✓ · ", an open one "· ", and the lines are joined by newlines.
  EXPECT_EQ(inserted.plan, QString::fromUtf8("\u2713 \u00b7 A\n\u00b7 B"));
  EXPECT_EQ(inserted.syncDeleted, 0);
  EXPECT_EQ(inserted.uuid.size(), 36);
  // An existing non-empty plan is kept, and its updated_at stays at 7.
  EXPECT_EQ(notes.at(1).text("plan"), "mine");
  EXPECT_EQ(notes.at(1).integer("updated_at"), 7);
  // An empty plan is filled even on a deleted note. The note stays deleted, but its updated_at
  // moves past 7.
  EXPECT_EQ(notes.at(2).text("plan"), QString::fromUtf8("\u00b7 Y"));
  EXPECT_EQ(notes.at(2).integer("sync_deleted"), 1);
  EXPECT_GT(notes.at(2).integer("updated_at"), 7);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM weekly_items"), 6);  // the items themselves stay
}

TEST_F(StoreTest, VersionAboveSixRunsNoStepAndIsStampedSix) {
  // Stamps the file with a version the store does not know before reopening it.
  exec("PRAGMA user_version = 9");
  db.reset();
  db = std::make_shared<AppDatabase>(path());
  EXPECT_EQ(scalar("PRAGMA user_version"), 6);
  EXPECT_EQ(scalar("PRAGMA foreign_keys"), 1);
}

TEST_F(StoreTest, FailedUpgradeLeavesTheFileAsItWasAndTheNextJobRetries) {
  db.reset();
  writeVersion1(path());
  {
    // A stray plan column makes the version-3 step fail after version 2 ran.
    RawFile f(path());
    // The stray column exists before the step that adds it. The task row shows that existing data
    // survives the rollback.
    f.exec("ALTER TABLE weekly_notes ADD COLUMN plan TEXT NOT NULL DEFAULT '';"
           "INSERT INTO tasks (title) VALUES ('kept');");
  }
  const QByteArray before = fileBytes(path());
  db = std::make_shared<AppDatabase>(path());
  // The upgrade failure is raised by the first statement, not by the constructor.
  EXPECT_THROW(scalar("SELECT COUNT(*) FROM tasks"), kit::SqlError);
  // The file is byte-for-byte unchanged, so the version-2 step that had already run was rolled
  // back too.
  EXPECT_EQ(fileBytes(path()), before);

  {
    RawFile f(path());
    // Removes the stray column through a separate raw connection while the store object still
    // exists.
    f.exec("ALTER TABLE weekly_notes DROP COLUMN plan;");
  }
  // Same database object: the next statement opens again and succeeds.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 1);
  // The retry runs the whole upgrade through to version 6, and the task row is still there.
  EXPECT_EQ(scalar("PRAGMA user_version"), 6);
}

TEST_F(StoreTest, UnopenableFilesFailTheCallWithAClearError) {
  QFile notDb(dir.filePath("garbage.sqlite"));
  ASSERT_TRUE(notDb.open(QIODevice::WriteOnly));
  notDb.write(QByteArray(4096, 'x'));
  notDb.close();
  QFile blocker(dir.filePath("a-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  // Three paths that cannot be opened: a file full of non-SQLite bytes, a path beneath a regular
  // file, and a directory.
  for (const QString& bad : {dir.filePath("garbage.sqlite"), dir.filePath("a-file/sub/orvanta.sqlite"), dir.path()}) {
    AppDatabase broken(bad);
    auto future = broken.run([](kit::SqlConnection& c) { return c.userVersion(); });
    ASSERT_TRUE(testing_support::waitFor(future)) << bad.toStdString();
    // The failure arrives as a failed result on the future, not as an exception.
    kit::Result<int> result = kit::collect(future);
    ASSERT_FALSE(result.ok()) << bad.toStdString();
    EXPECT_FALSE(result.error().message.isEmpty());
    // as<kit::SqlError>() is non-null only when the error carries that type.
    EXPECT_NE(result.error().as<kit::SqlError>(), nullptr) << result.error().message.toStdString();

    // A live query on it reports the failure instead of hanging.
    Follow<int> follow(broken.watch<int>({"tasks"}, [](kit::SqlConnection& c) { return c.userVersion(); }));
    // The watch's error callback must be called, so errors fills instead of staying empty.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !follow.errors.isEmpty(); }));
  }
}
