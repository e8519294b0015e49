// The providers share one database per container; closing ends its use.
#include "data/repos/appendix_repo.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/goal_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "data/repos/week_repo.h"
#include "kit/state/provider.h"
#include "store_fixture.h"

using namespace store_test;

// The fixture's database is released, and the container builds its own on the same file. Every
// repository read from the container must then write through that one instance.
TEST_F(StoreTest, RepositoryProvidersShareTheContainersDatabase) {
  std::weak_ptr<AppDatabase> seen;
  const QString file = path();
  db.reset();
  {
    // The override keeps only a weak_ptr to the instance, so the test can later tell whether it
    // was freed. It registers a close for when the container disposes the provider.
    kit::ProviderContainer container({databaseProvider.overrideWith([file, &seen](kit::Ref& ref) {
      auto made = std::make_shared<AppDatabase>(file);
      seen = made;
      // The dispose callback holds a weak_ptr, so it does not itself keep the database alive.
      std::weak_ptr<AppDatabase> weak = made;
      ref.onDispose([weak] {
        if (auto d = weak.lock()) d->close();
      });
      return made;
    })});
    const qint64 id = await(container.read(taskRepoProvider).addTask("t"));
    EXPECT_EQ(await(container.read(taskRepoProvider).getTask(id)).title, "t");
    await(container.read(goalRepoProvider).addValue("v", 0, ""));
    await(container.read(journalRepoProvider).upsertEntry(QDate(2025, 1, 1), "j"));
    await(container.read(weekRepoProvider).upsertPlan(QDate(2025, 1, 1), "p"));
    await(container.read(appendixRepoProvider).createPage(QDate(2025, 1, 1), "a"));
    await(container.read(appointmentRepoProvider).addAppointment(QDate(2025, 1, 1), 0, 10, "m"));
    // Same address: the provider hands out the very instance the override made.
    EXPECT_EQ(&container.read(databaseProvider), seen.lock().get());
  }
  // Expired: destroying the container released every holder of the database.
  EXPECT_TRUE(seen.expired());
  // Reopens the same file. Each of the six tables gained one row from one repository call, so the
  // sum is 6; getTask only reads.
  db = std::make_shared<AppDatabase>(file);
  EXPECT_EQ(scalar("SELECT (SELECT COUNT(*) FROM tasks) + (SELECT COUNT(*) FROM governing_values) + "
                   "(SELECT COUNT(*) FROM journal_entries) + (SELECT COUNT(*) FROM weekly_notes) + "
                   "(SELECT COUNT(*) FROM appendix_pages) + (SELECT COUNT(*) FROM appointments)"),
            6);
}

TEST_F(StoreTest, ClosedDatabaseRefusesLaterJobs) {
  await(db->close());
  // Submitted after close has completed. The job fails through its future instead of running.
  auto late = db->run([](kit::SqlConnection& c) { return c.userVersion(); });
  ASSERT_TRUE(testing_support::waitFor(late));
  auto result = kit::collect(late);
  ASSERT_FALSE(result.ok());
  // The message is compared verbatim.
  EXPECT_EQ(result.error().message, QStringLiteral("数据库已关闭"));
}

TEST_F(StoreTest, BadArgumentsFailTheCallNotTheCaller) {
  TaskRepo tasks(db);
  AppointmentRepo appointments(db);

  // An invalid day never reaches a column as 1970-01-01.
  auto undatable = tasks.addTask("t", {.date = QDate()});
  ASSERT_TRUE(testing_support::waitFor(undatable));
  EXPECT_FALSE(kit::collect(undatable).ok());
  // A watch for an invalid day reports an error through its stream instead of throwing in the
  // caller.
  Follow<QList<Appointment>> broken(appointments.watchAppointmentsForDate(QDate()));
  EXPECT_TRUE(testing_support::waitUntil([&] { return !broken.errors.isEmpty(); }));
  // Zero rows confirms the failed addTask wrote nothing.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks"), 0);

}
