/*
 * Declares a specialization of fields::Table for each of the nine row types. Each names the SQL
 * table, gives the row and companion types as text, and holds a constexpr tuple of column
 * descriptors. Each tuple is the four shared bookkeeping columns followed by the table's own,
 * joined with std::tuple_cat, so tuple order is column order. Each column comes from column() and
 * is refined by chained calls that mark wire exclusion, client defaults, required input, wire
 * references or a fallback. The closing static_assert stops the build when covers finds a row or
 * companion member that no line names.
 */
#pragma once
// The field table of each row type: every column of the nine tables, once.
//
// Columns are listed in the order of a fresh file. Each line gives the row
// member, the companion member, the SQL name, the member name and the SQL
// definition; `reference` names the wire key and the table a foreign key
// points at (the payload carries the target's uuid, never a local id);
// `isRequired` marks the columns an insert must give. Adding a column means
// one line here, its member in the row and the companion, and an upgrade
// step for older files; the schema test compares these tables with what
// SQLite reports for fresh and upgraded files.
#include "data/companions.h"
#include "data/field_table.h"
#include "data/rows.h"

namespace fields {

// The four columns every table begins with. uuid, updated_at and
// sync_deleted travel in the record envelope; the id never leaves the device.
template <class Row, class Companion>
constexpr auto bookkeeping() {
  // uuid and updated_at carry client defaults, so an insert that omits them gets a fresh uuid or
  // the current milliseconds, while sync_deleted relies on its SQL DEFAULT 0. id comes fourth,
  // after the three envelope columns, and is the AUTOINCREMENT primary key marked by rowId().
  return std::tuple{
      column(&Row::uuid, &Companion::uuid, "uuid", "uuid", "TEXT NOT NULL")
          .offWire()
          .defaultsTo(ClientDefault::NewUuid),
      column(&Row::updatedAt, &Companion::updatedAt, "updated_at", "updatedAt", "INTEGER NOT NULL")
          .offWire()
          .defaultsTo(ClientDefault::NowMs),
      column(&Row::syncDeleted, &Companion::syncDeleted, "sync_deleted", "syncDeleted", "INTEGER NOT NULL DEFAULT 0")
          .offWire(),
      column(&Row::id, &Companion::id, "id", "id", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT").offWire().rowId(),
  };
}

// A creation time the database stamps when an insert does not give one.
inline constexpr const char* kCreatedNow =
    "INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";

// Only name must be given on insert; statement falls back to an empty text and rank to 0 through
// their SQL defaults.
template <>
struct Table<GoverningValue> {
  using R = GoverningValue;
  using Companion = GoverningValuesCompanion;
  using C = Companion;
  // name is the string that fields::table and tables::describe search by, so it must equal the
  // name each tables accessor passes. rowType and companionType hold the C++ type names as text.
  static constexpr const char* name = "governing_values";
  static constexpr const char* rowType = "GoverningValue";
  static constexpr const char* companionType = "GoverningValuesCompanion";
  // tuple_cat puts the bookkeeping columns first here, as in every table, so each table's own
  // columns start at the fifth position of its tuple.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::name, &C::name, "name", "name", "TEXT NOT NULL").isRequired(),
          column(&R::statement, &C::statement, "statement", "statement", "TEXT NOT NULL DEFAULT ''"),
          column(&R::rank, &C::rank, "rank", "rank", "INTEGER NOT NULL DEFAULT 0"),
      });
};

template <>
struct Table<Goal> {
  using R = Goal;
  using Companion = GoalsCompanion;
  using C = Companion;
  static constexpr const char* name = "goals";
  static constexpr const char* rowType = "Goal";
  static constexpr const char* companionType = "GoalsCompanion";
  // value_id is an SQL foreign key to governing_values, but parent_goal_id carries only a wire
  // reference, so SQLite does not check that the parent goal exists. On the wire both travel as
  // the target's uuid. The 'mid' default matches the row's GoalType::Mid initializer, and the
  // CHECK limits archived to the 0 or 1 that the bool member reads.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::valueId, &C::valueId, "value_id", "valueId", "INTEGER NULL REFERENCES governing_values (id)")
              .reference("valueUuid", "governing_values"),
          column(&R::parentGoalId, &C::parentGoalId, "parent_goal_id", "parentGoalId", "INTEGER NULL")
              .reference("parentGoalUuid", "goals"),
          column(&R::title, &C::title, "title", "title", "TEXT NOT NULL").isRequired(),
          column(&R::type, &C::type, "type", "type", "TEXT NOT NULL DEFAULT 'mid'"),
          column(&R::deadline, &C::deadline, "deadline", "deadline", "INTEGER NULL"),
          column(&R::progress, &C::progress, "progress", "progress", "INTEGER NOT NULL DEFAULT 0"),
          column(&R::archived, &C::archived, "archived", "archived",
                 "INTEGER NOT NULL DEFAULT 0 CHECK (\"archived\" IN (0, 1))"),
      });
};

template <>
struct Table<Task> {
  using R = Task;
  using Companion = TasksCompanion;
  using C = Companion;
  static constexpr const char* name = "tasks";
  static constexpr const char* rowType = "Task";
  static constexpr const char* companionType = "TasksCompanion";
  // The 'B' and 'open' defaults match the row's TaskPriority::B and TaskStatus::Open initializers.
  // created_at uses kCreatedNow, so an insert without it is stamped with the current whole second.
  // forwarded_to_task_id refers to another task only on the wire, with no SQL foreign key.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::goalId, &C::goalId, "goal_id", "goalId", "INTEGER NULL REFERENCES goals (id)")
              .reference("goalUuid", "goals"),
          column(&R::date, &C::date, "date", "date", "INTEGER NULL"),
          column(&R::priority, &C::priority, "priority", "priority", "TEXT NOT NULL DEFAULT 'B'"),
          column(&R::sortOrder, &C::sortOrder, "sort_order", "sortOrder", "INTEGER NOT NULL DEFAULT 0"),
          column(&R::status, &C::status, "status", "status", "TEXT NOT NULL DEFAULT 'open'"),
          column(&R::forwardedToTaskId, &C::forwardedToTaskId, "forwarded_to_task_id", "forwardedToTaskId",
                 "INTEGER NULL")
              .reference("forwardedToTaskUuid", "tasks"),
          column(&R::title, &C::title, "title", "title", "TEXT NOT NULL").isRequired(),
          column(&R::createdAt, &C::createdAt, "created_at", "createdAt", kCreatedNow),
          column(&R::completedAt, &C::completedAt, "completed_at", "completedAt", "INTEGER NULL"),
          column(&R::rockWeek, &C::rockWeek, "rock_week", "rockWeek", "TEXT NULL"),
      });
};

template <>
struct Table<Appointment> {
  using R = Appointment;
  using Companion = AppointmentsCompanion;
  using C = Companion;
  static constexpr const char* name = "appointments";
  static constexpr const char* rowType = "Appointment";
  static constexpr const char* companionType = "AppointmentsCompanion";
  // Date, both minute bounds and title have no SQL default, so an insert lacking any of them fails
  // its NOT NULL constraint. note defaults to empty, and goal_id is an SQL foreign key to goals.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::date, &C::date, "date", "date", "INTEGER NOT NULL").isRequired(),
          column(&R::startMinute, &C::startMinute, "start_minute", "startMinute", "INTEGER NOT NULL").isRequired(),
          column(&R::endMinute, &C::endMinute, "end_minute", "endMinute", "INTEGER NOT NULL").isRequired(),
          column(&R::title, &C::title, "title", "title", "TEXT NOT NULL").isRequired(),
          column(&R::note, &C::note, "note", "note", "TEXT NOT NULL DEFAULT ''"),
          column(&R::goalId, &C::goalId, "goal_id", "goalId", "INTEGER NULL REFERENCES goals (id)")
              .reference("goalUuid", "goals"),
          column(&R::rockWeek, &C::rockWeek, "rock_week", "rockWeek", "TEXT NULL"),
      });
};

template <>
struct Table<JournalEntry> {
  using R = JournalEntry;
  using Companion = JournalEntriesCompanion;
  using C = Companion;
  static constexpr const char* name = "journal_entries";
  static constexpr const char* rowType = "JournalEntry";
  static constexpr const char* companionType = "JournalEntriesCompanion";
  // date is UNIQUE, so the table holds at most one entry per calendar day; a second insert with
  // the same stored day seconds fails the constraint.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::date, &C::date, "date", "date", "INTEGER NOT NULL UNIQUE").isRequired(),
          column(&R::content, &C::content, "content", "content", "TEXT NOT NULL").isRequired(),
      });
};

template <>
struct Table<IndexEntry> {
  using R = IndexEntry;
  using Companion = IndexEntriesCompanion;
  using C = Companion;
  static constexpr const char* name = "index_entries";
  static constexpr const char* rowType = "IndexEntry";
  static constexpr const char* companionType = "IndexEntriesCompanion";
  // journal_entry_id is required and has ON DELETE CASCADE, so with SQLite foreign key enforcement
  // on, deleting a journal entry also deletes the index entries pointing at it.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::month, &C::month, "month", "month", "TEXT NOT NULL").isRequired(),
          column(&R::date, &C::date, "date", "date", "INTEGER NOT NULL").isRequired(),
          column(&R::summary, &C::summary, "summary", "summary", "TEXT NOT NULL").isRequired(),
          column(&R::journalEntryId, &C::journalEntryId, "journal_entry_id", "journalEntryId",
                 "INTEGER NOT NULL REFERENCES journal_entries (id) ON DELETE CASCADE")
              .isRequired()
              .reference("journalEntryUuid", "journal_entries"),
      });
};

// A legacy table: no screen uses it, but it is synced and exported.
template <>
struct Table<WeeklyItem> {
  using R = WeeklyItem;
  using Companion = WeeklyItemsCompanion;
  using C = Companion;
  static constexpr const char* name = "weekly_items";
  static constexpr const char* rowType = "WeeklyItem";
  static constexpr const char* companionType = "WeeklyItemsCompanion";
  // goal_id has a wire reference but no SQL REFERENCES clause. status is the only column in these
  // tables with withFallback, and the row keeps it as a plain QString rather than a stored code.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::weekStart, &C::weekStart, "week_start", "weekStart", "INTEGER NOT NULL").isRequired(),
          column(&R::title, &C::title, "title", "title", "TEXT NOT NULL").isRequired(),
          column(&R::goalId, &C::goalId, "goal_id", "goalId", "INTEGER NULL").reference("goalUuid", "goals"),
          column(&R::sortOrder, &C::sortOrder, "sort_order", "sortOrder", "INTEGER NOT NULL DEFAULT 0"),
          column(&R::status, &C::status, "status", "status", "TEXT NOT NULL DEFAULT 'open'").withFallback("open"),
      });
};

template <>
struct Table<WeeklyNote> {
  using R = WeeklyNote;
  using Companion = WeeklyNotesCompanion;
  using C = Companion;
  static constexpr const char* name = "weekly_notes";
  static constexpr const char* rowType = "WeeklyNote";
  static constexpr const char* companionType = "WeeklyNotesCompanion";
  // week_start is UNIQUE, which gives one row per week. summary has no SQL default, so an insert
  // must give it even when it is empty, while plan may be omitted and becomes ''.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::weekStart, &C::weekStart, "week_start", "weekStart", "INTEGER NOT NULL UNIQUE").isRequired(),
          column(&R::summary, &C::summary, "summary", "summary", "TEXT NOT NULL").isRequired(),
          column(&R::plan, &C::plan, "plan", "plan", "TEXT NOT NULL DEFAULT ''"),
      });
};

template <>
struct Table<AppendixPage> {
  using R = AppendixPage;
  using Companion = AppendixPagesCompanion;
  using C = Companion;
  static constexpr const char* name = "appendix_pages";
  static constexpr const char* rowType = "AppendixPage";
  static constexpr const char* companionType = "AppendixPagesCompanion";
  // journal_date ties the page to a calendar day and must be given; when created_at is omitted,
  // the database stamps it through kCreatedNow.
  static constexpr auto fields = std::tuple_cat(
      bookkeeping<R, C>(),
      std::tuple{
          column(&R::title, &C::title, "title", "title", "TEXT NOT NULL").isRequired(),
          column(&R::content, &C::content, "content", "content", "TEXT NOT NULL DEFAULT ''"),
          column(&R::journalDate, &C::journalDate, "journal_date", "journalDate", "INTEGER NOT NULL").isRequired(),
          column(&R::createdAt, &C::createdAt, "created_at", "createdAt", kCreatedNow),
      });
};

// A member added to a row or a companion without a line in its table would
// be silently skipped by every derived operation.
static_assert(covers<GoverningValue>() && covers<Goal>() && covers<Task>() && covers<Appointment>() &&
                  covers<JournalEntry>() && covers<IndexEntry>() && covers<WeeklyItem>() && covers<WeeklyNote>() &&
                  covers<AppendixPage>(),
              "every member of a row type and its companion has a line in the field table");

}  // namespace fields
