// Appointments, journal and index, week notes, appendix pages.
#include <QFutureSynchronizer>

#include "data/repos/appendix_repo.h"
#include "data/repos/appointment_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/week_repo.h"
#include "store_fixture.h"

using namespace store_test;

TEST_F(StoreTest, AppointmentsByDayRangeAndWeek) {
  AppointmentRepo repo(db);
  const QDate day(2025, 3, 12);
  // Start and end are minutes of the day, so 600 to 660 is 10:00 to 11:00.
  const qint64 late = await(repo.addAppointment(day, 600, 660, "late"));
  await(repo.addAppointment(day, 480, 540, "early", std::nullopt, QStringLiteral("2025-03-10")));
  await(repo.addAppointment(day.addDays(1), 0, 30, "next"));
  Follow<QList<Appointment>> sameDay(repo.watchAppointmentsBetween(day, day));
  Follow<QList<Appointment>> forDate(repo.watchAppointmentsForDate(day));
  // A one-day range includes both appointments on the 12th and excludes the one on the 13th.
  ASSERT_EQ(sameDay.waitFor(1).size(), 2);
  // The list is ordered by start minute, so "early" (480) comes before "late" (600).
  EXPECT_EQ(forDate.waitFor(1).first().title, "early");
  EXPECT_EQ(sameDay.values.last(), forDate.values.last());
  // 16 March falls in the week tagged "2025-03-10", and only "early" carries that rock_week.
  Follow<QList<Appointment>> rocks(repo.watchRocksForWeek(QDate(2025, 3, 16)));
  EXPECT_EQ(rocks.waitFor(1).size(), 1);

  // Update: date and note never change; absent goal stays, present NULL clears.
  exec("INSERT INTO goals (uuid, updated_at, title) VALUES ('g', 1, 'g')");
  exec("UPDATE appointments SET goal_id = 1, note = 'keep' WHERE id = ?", {late});
  // {} leaves goal_id absent, so it is kept. present() sets rock_week to the given week.
  await(repo.updateAppointment(late, 700, 720, "moved", {}, kit::present(QStringLiteral("2025-03-10"))));
  Appointment a = Appointment::fromRow(select("SELECT * FROM appointments WHERE id = ?", {late}).first());
  EXPECT_EQ(a.goalId, 1);
  EXPECT_EQ(a.note, "keep");
  EXPECT_EQ(a.date, day);
  EXPECT_EQ(a.startMinute, 700);
  // A present NULL clears goal_id, while an absent rock_week keeps the value set above.
  await(repo.updateAppointment(late, 700, 720, "moved", kit::Value<qint64>::null(), {}));
  a = Appointment::fromRow(select("SELECT * FROM appointments WHERE id = ?", {late}).first());
  EXPECT_EQ(a.goalId, std::nullopt);
  EXPECT_EQ(a.rockWeek, "2025-03-10");

  // The delete returns the number of rows it removed.
  EXPECT_EQ(await(repo.deleteAppointment(late)), 1);
  // The delete's own emission may land while the delete is awaited, or after
  // those of the updates before it: the list settles on the one row left.
  EXPECT_TRUE(testing_support::waitUntil([&] { return !forDate.values.isEmpty() && forDate.values.last().size() == 1; }))
      << forDate.values.size() << " values, the last with " << (forDate.values.isEmpty() ? -1 : forDate.values.last().size());
}

TEST_F(StoreTest, JournalUpsertRevivesTheDaysRow) {
  JournalRepo repo(db);
  const QDate day(2025, 3, 12);
  const qint64 id = await(repo.upsertEntry(day, "first"));
  const QString uuid = select("SELECT uuid FROM journal_entries").first().text("uuid");
  // Soft-deletes the day's row directly, as another device's sync might.
  exec("UPDATE journal_entries SET sync_deleted = 1");
  // entryByDate hides soft-deleted rows.
  EXPECT_FALSE(await(repo.entryByDate(day)).has_value());

  // The upsert revives the same row, keeping its id and uuid, instead of inserting a second one.
  EXPECT_EQ(await(repo.upsertEntry(day, "again")), id);
  const auto entry = await(repo.entryByDate(day));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->content, "again");
  EXPECT_EQ(entry->uuid, uuid);
  EXPECT_EQ(entry->syncDeleted, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM journal_entries"), 1);

  // Two saves of one day started together both land, the later text last.
  auto a = repo.upsertEntry(day.addDays(1), "draft");
  auto b = repo.upsertEntry(day.addDays(1), "final");
  await(a);
  await(b);
  EXPECT_EQ(await(repo.entryByDate(day.addDays(1)))->content, "final");
}

TEST_F(StoreTest, JournalIndexMonths) {
  JournalRepo repo(db);
  const qint64 march = await(repo.upsertEntry(QDate(2025, 3, 12), "m"));
  const qint64 april = await(repo.upsertEntry(QDate(2025, 4, 2), "a"));
  const qint64 may = await(repo.upsertEntry(QDate(2025, 5, 2), "y"));
  await(repo.addToIndex(march, "one"));
  await(repo.addToIndex(march, "two"));
  await(repo.addToIndex(april, "four"));
  const qint64 mayIndex = await(repo.addToIndex(may, "five"));
  await(repo.deleteIndexEntry(mayIndex));
  // Months come newest first. May is missing because its only index entry was deleted.
  EXPECT_EQ(await(repo.indexMonths()), QStringList({"2025-04", "2025-03"}));

  Follow<QList<IndexEntry>> marchIndex(repo.watchIndexForMonth("2025-03"));
  const auto entries = marchIndex.waitFor(1);
  ASSERT_EQ(entries.size(), 2);
  // Each index entry carries the date of its journal entry and links back to that entry's id.
  EXPECT_EQ(entries.first().date, QDate(2025, 3, 12));
  EXPECT_EQ(entries.first().journalEntryId, march);

  // A raw delete of a journal entry (as sync may do) wakes index watchers too.
  sql([](kit::SqlConnection& c) { c.execute("UPDATE journal_entries SET content = 'z'", {}, {"journal_entries"}); });
  marchIndex.waitFor(2);

  const qint64 before = scalar("SELECT COUNT(*) FROM index_entries");
  // 404 is an id with no journal entry behind it.
  auto missing = repo.addToIndex(404, "x");
  ASSERT_TRUE(testing_support::waitFor(missing));
  auto result = kit::collect(missing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, QStringLiteral("记录不存在"));
  // The failed add inserts nothing.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM index_entries"), before);
}

TEST_F(StoreTest, WeekNotesShareOneRowPerWeek) {
  WeekRepo repo(db);
  const QDate wednesday(2025, 3, 12);
  const QDate sunday(2025, 3, 16);
  await(repo.upsertPlan(wednesday, "plan"));
  auto note = await(repo.noteForWeek(sunday));
  ASSERT_TRUE(note.has_value());
  // Wednesday the 12th and Sunday the 16th share the week starting Monday the 10th; Monday the
  // 17th belongs to the next week.
  EXPECT_EQ(note->weekStart, QDate(2025, 3, 10));
  EXPECT_EQ(note->summary, "");
  EXPECT_EQ(note->plan, "plan");
  EXPECT_FALSE(await(repo.noteForWeek(sunday.addDays(1))).has_value());

  Follow<std::optional<WeeklyNote>> watched(repo.watchNoteForWeek(wednesday));
  watched.waitFor(1);
  await(repo.upsertNote(sunday, "review"));
  // upsertNote changes only the summary, leaving the plan set earlier as it was.
  EXPECT_EQ(watched.waitFor(2)->plan, "plan");
  EXPECT_EQ(watched.values.last()->summary, "review");

  // A week deleted elsewhere comes back with the new text and its old identity.
  const QString uuid = note->uuid;
  exec("UPDATE weekly_notes SET sync_deleted = 1");
  // Revives the soft-deleted week, keeping its uuid and the summary it had before.
  await(repo.upsertPlan(wednesday, "plan 2"));
  note = await(repo.noteForWeek(wednesday));
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->uuid, uuid);
  EXPECT_EQ(note->summary, "review");
  EXPECT_EQ(note->plan, "plan 2");

  // Overlapping first saves of a new week: one row, neither fails.
  const QDate next(2025, 3, 19);
  auto a = repo.upsertPlan(next, "p");
  auto b = repo.upsertNote(next, "r");
  await(a);
  await(b);
  // Two rows: the earlier week and this one. The overlapping saves merged into a single row.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM weekly_notes"), 2);
  note = await(repo.noteForWeek(next));
  EXPECT_EQ(note->plan, "p");
  EXPECT_EQ(note->summary, "r");
}

TEST_F(StoreTest, AppendixPages) {
  AppendixRepo repo(db);
  const AppendixPage page = await(repo.createPage(QDate(2025, 3, 12), "title"));
  // 36 characters is the textual UUID form with hyphens.
  EXPECT_EQ(page.uuid.size(), 36);
  EXPECT_EQ(page.content, "");
  EXPECT_EQ(page.journalDate, QDate(2025, 3, 12));
  EXPECT_TRUE(page.createdAt.isValid());

  const AppendixPage second = await(repo.createPage(QDate(2025, 3, 12), "other"));
  await(repo.rename(second.id, "needle in title"));
  await(repo.updateContent(page.id, "needle in content"));
  // The search matches the title of one page and the content of the other.
  const auto found = await(repo.search("needle"));
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found.first().id, second.id);  // same journal day: newest id first

  Follow<QList<AppendixPage>> all(repo.watchAllPages());
  EXPECT_EQ(all.waitFor(1).size(), 2);
  EXPECT_EQ(await(repo.softDelete(page.id)), 1);
  // The soft-deleted page drops out of the live list.
  EXPECT_EQ(all.waitFor(2).size(), 1);
  // Lookup by id still finds a deleted page; lookup by uuid does not.
  EXPECT_TRUE(await(repo.pageById(page.id)).has_value());
  EXPECT_FALSE(await(repo.pageByUuid(page.uuid)).has_value());
  EXPECT_EQ(await(repo.restore(page.id)), 1);
  EXPECT_TRUE(await(repo.pageByUuid(page.uuid)).has_value());
  EXPECT_FALSE(await(repo.pageById(999)).has_value());
  // Renaming a missing id changes no rows and returns 0.
  EXPECT_EQ(await(repo.rename(999, "x")), 0);
}
