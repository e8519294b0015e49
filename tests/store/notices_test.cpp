// The table-update notice rule and the live queries built on it.
#include <QThread>
#include <atomic>

#include "store_fixture.h"

using namespace store_test;
using kit::TableUpdate;
using kit::UpdateKind;

namespace {

// One scenario: a job run against the connection it is handed, and the single batch of table
// updates the listener must receive for it.
struct NoticeCase {
  const char* name;
  std::function<void(kit::SqlConnection&)> job;
  // The expected list is compared as an ordered list, so both the kinds and their order must
  // match.
  QList<TableUpdate> expected;  // one delivery; empty = none
};

// Builds an insert companion that carries only a title, which every tasks insert below needs.
TasksCompanion titled(const char* title) { return TasksCompanion::insert(QString::fromUtf8(title)); }

}  // namespace

// The cases run in order against one database, so each case sees the rows left by the cases before
// it. That is why the rows with uuid 't' and 'j' are seeded first: later updates need a row to
// match.
TEST_F(StoreTest, NoticeRule) {
  // The row with uuid 't' is the one the "changed a row" case updates. Without it, that case would
  // match nothing and no notice would be sent.
  exec("INSERT INTO tasks (uuid, updated_at, title) VALUES ('t', 1, 'seed')");
  exec("INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES ('j', 1, 5, 'seed')");
  const std::vector<NoticeCase> cases = {
      {"descriptor insert", [](auto& c) { c.insert(tables::tasks(), titled("a").toColumns()); },
       {{"tasks", UpdateKind::Insert}}},
      {"descriptor update that changed a row",
       [](auto& c) {
         TasksCompanion u;
         u.title = kit::present(QStringLiteral("b"));
         // The filter matches the seeded row, so one row changes and the descriptor announces an
         // Update for tasks.
         c.update(tables::tasks(), u.toColumns(), "uuid = 't'");
       },
       {{"tasks", UpdateKind::Update}}},
      {"descriptor update matching no row",
       [](auto& c) {
         TasksCompanion u;
         u.title = kit::present(QStringLiteral("b"));
         // No row has id -1, so nothing changes. A descriptor update announces only when a row
         // actually changed, so the listener must stay silent.
         c.update(tables::tasks(), u.toColumns(), "id = -1");
       },
       {}},
      {"raw statement naming nothing", [](auto& c) { c.execute("UPDATE tasks SET title = 'c'"); }, {}},
      {"raw statement naming a table, even with no row changed",
       [](auto& c) { c.execute("UPDATE tasks SET title = 'c' WHERE id = -1", {}, {"tasks"}, UpdateKind::Update); },
       {{"tasks", UpdateKind::Update}}},
      {"raw journal write of no stated kind widens to the index",
       [](auto& c) { c.execute("UPDATE journal_entries SET content = 'x'", {}, {"journal_entries"}); },
       {{"journal_entries", UpdateKind::Unstated}, {"index_entries", UpdateKind::Delete}}},
      {"raw journal delete widens to the index",
       [](auto& c) { c.execute("UPDATE journal_entries SET content = 'x'", {}, {"journal_entries"}, UpdateKind::Delete); },
       {{"journal_entries", UpdateKind::Delete}, {"index_entries", UpdateKind::Delete}}},
      {"an index delete already announced is not added twice",
       [](auto& c) {
         // The index delete is announced first. When the journal delete widens to the index, the
         // pair is already listed, so it is neither added again nor moved, and the order stays
         // index then journal.
         c.announce("index_entries", UpdateKind::Delete);
         c.announce("journal_entries", UpdateKind::Delete);
       },
       {{"index_entries", UpdateKind::Delete}, {"journal_entries", UpdateKind::Delete}}},
      {"journal insert does not widen",
       [](auto& c) { c.insert(tables::journalEntries(), JournalEntriesCompanion::insert(QDate(2025, 1, 1), "n").toColumns()); },
       {{"journal_entries", UpdateKind::Insert}}},
      {"journal update through the descriptor does not widen",
       [](auto& c) {
         JournalEntriesCompanion u;
         u.content = kit::present(QStringLiteral("y"));
         c.update(tables::journalEntries(), u.toColumns(), "uuid = 'j'");
       },
       {{"journal_entries", UpdateKind::Update}}},
      {"a transaction delivers all its notices together",
       [](auto& outer) {
         // Both inserts commit together, and they must arrive as one delivery listing tasks before
         // goals, in the order they were made.
         outer.transaction([](kit::SqlConnection& c) {
           c.insert(tables::tasks(), titled("d").toColumns());
           c.insert(tables::goals(), GoalsCompanion::insert("g").toColumns());
         });
       },
       {{"tasks", UpdateKind::Insert}, {"goals", UpdateKind::Insert}}},
      {"a transaction of many rows announces each table and kind once, in order",
       [](auto& outer) {
         outer.transaction([](kit::SqlConnection& c) {
           // Three inserts into the same table and of the same kind fold into a single
           // tasks/Insert entry.
           for (int i = 0; i < 3; ++i) c.insert(tables::tasks(), titled("f").toColumns());
           // This raw statement states its table and kind. tasks/Update differs from tasks/Insert,
           // so it becomes a second entry.
           c.execute("UPDATE tasks SET title = 'g' WHERE uuid = 't'", {}, {"tasks"}, UpdateKind::Update);
           c.insert(tables::goals(), GoalsCompanion::insert("g").toColumns());
           // tasks/Insert is already listed first, so this insert adds nothing and the delivery
           // stays at three entries.
           c.insert(tables::tasks(), titled("h").toColumns());
         });
       },
       {{"tasks", UpdateKind::Insert}, {"tasks", UpdateKind::Update}, {"goals", UpdateKind::Insert}}},
      {"a rolled-back savepoint drops its notices, the outer ones stay",
       [](auto& outer) {
         outer.transaction([](kit::SqlConnection& c) {
           c.insert(tables::tasks(), titled("e").toColumns());
           try {
             // The nested transaction throws, which rolls back only its own part. The goals notice
             // is dropped with it, while the outer tasks insert still commits and is announced.
             c.transaction([](kit::SqlConnection& inner) {
               inner.insert(tables::goals(), GoalsCompanion::insert("g").toColumns());
               throw std::runtime_error("inner");
             });
           } catch (const std::runtime_error&) {
           }
         });
       },
       {{"tasks", UpdateKind::Insert}}},
  };

  // Each delivery is kept as its own list. This lets the test tell one batch naming two tables
  // apart from two batches naming one table each.
  QList<QList<TableUpdate>> deliveries;
  bool offThread = false;
  auto listening = db->listenTableUpdateDetails([&](const QList<TableUpdate>& n) {
    // Remembers whether any delivery, in any case, ran off the application's main thread. It is
    // checked once after all cases.
    offThread = offThread || QThread::currentThread() != qApp->thread();
    deliveries.append(n);
  });
  for (const NoticeCase& c : cases) {
    // Cleared for each case, so each expectation is judged only on what that case's job produced.
    deliveries.clear();
    sql(c.job);
    // The check comes after settle(), so an "expect nothing" case cannot pass merely because a
    // delivery had not yet arrived.
    settle();
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(deliveries.isEmpty()) << c.name;
    } else {
      // If the size is not one, the whole test ends here, before first() could be read from an
      // empty list.
      ASSERT_EQ(deliveries.size(), 1) << c.name;
      EXPECT_EQ(deliveries.first(), c.expected) << c.name;
    }
  }
  EXPECT_FALSE(offThread);
}

TEST_F(StoreTest, RolledBackTransactionWritesNothingAndAnnouncesNothing) {
  int deliveries = 0;
  auto listening = db->listenTableUpdates([&](const QSet<QString>&) { ++deliveries; });
  auto failed = db->transaction([](kit::SqlConnection& c) {
    c.insert(tables::tasks(), titled("x").toColumns());
    // The throw makes the transaction fail. The failure is carried in the returned future, which
    // the test then inspects.
    throw kit::StateError("no");
  });
  // The test waits for the failure and then settles, so any notice the failed write might have
  // sent has had its chance to arrive before the count is checked.
  ASSERT_TRUE(testing_support::waitFor(failed));
  EXPECT_FALSE(kit::collect(failed).ok());
  settle();
  EXPECT_EQ(deliveries, 0);
  // Zero rows shows the insert was undone, not merely left unannounced.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 0);
}

TEST_F(StoreTest, NoticesArriveBeforeTheWritersContinuation) {
  // A screen that awaits its write and then reads the live value must see
  // the new one, so notices are dispatched before the future settles.
  bool noticed = false;
  // Set by the continuation to whatever the listener had recorded at the moment the write's future
  // settled.
  bool noticedFirst = false;
  auto listening = db->listenTableUpdates([&](const QSet<QString>&) { noticed = true; });
  auto write = db->run([](kit::SqlConnection& c) { return c.insert(tables::tasks(), titled("x").toColumns()); });
  QObject context;
  // If the future settled before the notices were dispatched, this would copy false and the check
  // below would fail.
  kit::onSettled(write, &context, [&](kit::Result<qint64>) { noticedFirst = noticed; });
  // The test waits for both the notice and the write, then settles, so the continuation on context
  // has run before noticedFirst is read.
  ASSERT_TRUE(testing_support::waitUntil([&] { return noticed && write.isFinished(); }));
  settle();
  EXPECT_TRUE(noticedFirst);
}

TEST_F(StoreTest, IntegrityCheckRefusesBeforeAnySql) {
  int deliveries = 0;
  auto listening = db->listenTableUpdates([&](const QSet<QString>&) { ++deliveries; });
  // Carries a priority but no title. The insert is refused for the missing required member before
  // any SQL runs.
  TasksCompanion noTitle;
  noTitle.priority = kit::present(TaskPriority::A);
  auto missing = db->run([noTitle](kit::SqlConnection& c) { return c.insert(tables::tasks(), noTitle.toColumns()); });
  ASSERT_TRUE(testing_support::waitFor(missing));
  auto result = kit::collect(missing);
  ASSERT_FALSE(result.ok());
  // as<InvalidDataError>() gives null for any other error type, so the assertion stops the test
  // before members() is called on it.
  const auto* invalid = result.error().as<kit::InvalidDataError>();
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->members(), QStringList{"title"});

  // A present NULL into a NOT NULL column names it by member name.
  TasksCompanion nullPriority = TasksCompanion::insert("t");
  // A present NULL for a NOT NULL column. The error names the member sortOrder, not the column
  // name.
  nullPriority.sortOrder = kit::Value<qint64>::null();
  auto nulled = db->run([nullPriority](kit::SqlConnection& c) { return c.insert(tables::tasks(), nullPriority.toColumns()); });
  ASSERT_TRUE(testing_support::waitFor(nulled));
  auto nullResult = kit::collect(nulled);
  ASSERT_FALSE(nullResult.ok());
  ASSERT_NE(nullResult.error().as<kit::InvalidDataError>(), nullptr);
  EXPECT_EQ(nullResult.error().as<kit::InvalidDataError>()->members(), QStringList{"sortOrder"});

  // Nullable columns accept NULL; an update need not carry required columns.
  TasksCompanion clear;
  // A NULL into a nullable column is accepted. The filter matches no row, so nothing changes and
  // nothing is announced.
  clear.goalId = kit::Value<qint64>::null();
  EXPECT_NO_THROW(sql([clear](kit::SqlConnection& c) { c.update(tables::tasks(), clear.toColumns(), "id = -1"); }));
  settle();
  // Zero covers all three writes: the two refused inserts never reached SQL, and the update
  // changed no row.
  EXPECT_EQ(deliveries, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 0);
}

TEST_F(StoreTest, LiveQueryRerunsOnItsTablesCoalescesAndStops) {
  // Counts how often the query body ran. It is atomic because the body increments it wherever the
  // watch runs it, while the test reads it here.
  std::atomic<int> runs{0};
  auto count = db->watch<qint64>({"tasks"}, [&](kit::SqlConnection& c) {
    ++runs;
    return c.selectSingle("SELECT COUNT(*) AS n FROM tasks").integer("n");
  });
  {
    // Scoped to this block, so its destruction at the closing brace drops the subscription.
    Follow<qint64> follow(count);
    // The first answer is the count of the still-empty table.
    EXPECT_EQ(follow.waitFor(1), 0);

    // A write to another table does not wake it.
    sql([](kit::SqlConnection& c) { c.insert(tables::goals(), GoalsCompanion::insert("g").toColumns()); });
    settle();
    // Still one value: goals is not among the tables this watch names.
    EXPECT_EQ(follow.values.size(), 1);

    // Five writes queued at once: the notices that arrive while the re-run
    // is under way fold into one more run, not five.
    QList<QFuture<qint64>> writes;
    // All five writes are queued without waiting, so their notices can arrive while a re-run is
    // still in progress.
    for (int i = 0; i < 5; ++i)
      writes << db->run([](kit::SqlConnection& c) { return c.insert(tables::tasks(), titled("t").toColumns()); });
    ASSERT_TRUE(testing_support::waitUntil([&] { return !follow.values.isEmpty() && follow.values.last() == 5; }));
    settle();
    // At most three values: the initial 0, one run woken by an early write (say it reads 1), and
    // one folded run for the rest that reads 5.
    EXPECT_LE(follow.values.size(), 3);
    EXPECT_EQ(follow.values.last(), 5);
  }
  // Dropped: further writes no longer run the query.
  const int before = runs;
  sql([](kit::SqlConnection& c) { c.insert(tables::tasks(), titled("late").toColumns()); });
  settle();
  EXPECT_EQ(runs, before);
}

TEST_F(StoreTest, LiveQueryReportsItsErrorsAndKeepsListening) {
  Follow<qint64> follow(db->watch<qint64>({"tasks"}, [](kit::SqlConnection& c) {
    const qint64 n = c.selectSingle("SELECT COUNT(*) AS n FROM tasks").integer("n");
    // The query fails only when the table holds exactly one row, that is, after the first insert.
    // The error is reported through follow.errors instead of ending the watch.
    if (n == 1) throw kit::StateError("一条不行");
    return n;
  }));
  EXPECT_EQ(follow.waitFor(1), 0);
  sql([](kit::SqlConnection& c) { c.insert(tables::tasks(), titled("a").toColumns()); });
  ASSERT_TRUE(testing_support::waitUntil([&] { return !follow.errors.isEmpty(); }));
  // The thrown message arrives unchanged.
  EXPECT_EQ(follow.errors.first(), QStringLiteral("一条不行"));
  sql([](kit::SqlConnection& c) { c.insert(tables::tasks(), titled("b").toColumns()); });
  // Two values (0, then 2) show that the watch kept listening after the error and that the error
  // did not add a value.
  ASSERT_TRUE(testing_support::waitUntil([&] { return follow.values.size() == 2; }));
  EXPECT_EQ(follow.values.last(), 2);
}
