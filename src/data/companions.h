/*
 * Declares one partial-row struct per table, each tied to its row type through the Row alias,
 * which fields::toColumns and fields::companionText use to find that table's field list and SQL
 * names. Every member is a kit::Value, so a repository fills in only the columns it means to
 * change. The static insert builders take the columns a new row needs as plain parameters.
 * fields::covers compares each companion's member count with its row's field count, so a member
 * added here needs its entry in the field table too.
 */
#pragma once
// Partial rows for inserts and updates.
//
// Each field is a kit::Value: absent (column not written) or present with a
// value, where a present NULL writes SQL NULL. Build the full form with
// designated initialisers, e.g.
//   TasksCompanion{.updatedAt = kit::present(now), .syncDeleted = kit::present(qint64(1))}
// or the insert form with TasksCompanion::insert(title, ...). id is carried
// for symmetry with the row but never written: row ids come from the database.
// toColumns() gives the present fields under their SQL names, days as the
// seconds of their local start, times as whole seconds, flags as 0/1 and
// codes as their text (derived from the field tables in data/row_fields.h).
#include <QDate>
#include <QDateTime>
#include <QString>

#include "data/codes.h"
#include "data/rows.h"
#include "kit/sql/table.h"
#include "kit/sql/value.h"

struct GoverningValuesCompanion {
  using Row = GoverningValue;

  // The three bookkeeping columns and the id come first in every companion. Designated
  // initialisers must follow declaration order, so .uuid, .updatedAt and .syncDeleted go before
  // any table column in an initialiser.
  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<QString> name;
  kit::Value<QString> statement;
  kit::Value<qint64> rank;

  // Only name is required. statement and rank default to {} and stay unwritten unless given;
  // GoalRepo's insertValue always passes both.
  static GoverningValuesCompanion insert(QString name, kit::Value<QString> statement = {}, kit::Value<qint64> rank = {});
  kit::ColumnValues toColumns() const;
  QString toString() const;
  // Defaulted, so it compares member by member in declaration order. The memberCount probe in
  // field_table.h also relies on these structs staying aggregates, which a user-declared
  // constructor would end.
  bool operator==(const GoverningValuesCompanion&) const = default;
};

struct GoalsCompanion {
  using Row = Goal;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<qint64> valueId;
  kit::Value<qint64> parentGoalId;
  kit::Value<QString> title;
  kit::Value<GoalType> type;
  kit::Value<QDate> deadline;
  kit::Value<qint64> progress;
  kit::Value<bool> archived;

  // progress and archived are not parameters, so an insert built here never writes them; only
  // title is required.
  static GoalsCompanion insert(QString title, kit::Value<qint64> valueId = {}, kit::Value<qint64> parentGoalId = {},
                               kit::Value<GoalType> type = {}, kit::Value<QDate> deadline = {});
  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const GoalsCompanion&) const = default;
};

struct TasksCompanion {
  using Row = Task;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<qint64> goalId;
  kit::Value<QDate> date;
  kit::Value<TaskPriority> priority;
  kit::Value<qint64> sortOrder;
  kit::Value<TaskStatus> status;
  kit::Value<qint64> forwardedToTaskId;
  kit::Value<QString> title;
  kit::Value<QDateTime> createdAt;
  kit::Value<QDateTime> completedAt;
  kit::Value<QString> rockWeek;

  // status, forwardedToTaskId, createdAt and completedAt are not parameters of the insert form;
  // only the full form sets them.
  static TasksCompanion insert(QString title, kit::Value<qint64> goalId = {}, kit::Value<QDate> date = {},
                               kit::Value<TaskPriority> priority = {}, kit::Value<qint64> sortOrder = {},
                               kit::Value<QString> rockWeek = {});
  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const TasksCompanion&) const = default;
};

struct AppointmentsCompanion {
  using Row = Appointment;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<QDate> date;
  kit::Value<qint64> startMinute;
  kit::Value<qint64> endMinute;
  kit::Value<QString> title;
  kit::Value<QString> note;
  kit::Value<qint64> goalId;
  kit::Value<QString> rockWeek;

  // Date, both minutes and title are plain parameters and so always present; AppointmentRepo
  // passes its int minutes, which become qint64 here.
  static AppointmentsCompanion insert(QDate date, qint64 startMinute, qint64 endMinute, QString title,
                                      kit::Value<QString> note = {}, kit::Value<qint64> goalId = {},
                                      kit::Value<QString> rockWeek = {});
  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const AppointmentsCompanion&) const = default;
};

struct JournalEntriesCompanion {
  using Row = JournalEntry;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<QDate> date;
  kit::Value<QString> content;

  // Both columns are required, so this form has no optional parameters.
  static JournalEntriesCompanion insert(QDate date, QString content);
  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const JournalEntriesCompanion&) const = default;
};

struct IndexEntriesCompanion {
  using Row = IndexEntry;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<QString> month;
  kit::Value<QDate> date;
  kit::Value<QString> summary;
  kit::Value<qint64> journalEntryId;

  // Every column is required, journalEntryId included as a plain qint64, so an index entry built
  // here always carries a journal entry id.
  static IndexEntriesCompanion insert(QString month, QDate date, QString summary, qint64 journalEntryId);
  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const IndexEntriesCompanion&) const = default;
};

// Legacy table: full form only.
struct WeeklyItemsCompanion {
  using Row = WeeklyItem;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<QDate> weekStart;
  kit::Value<QString> title;
  kit::Value<qint64> goalId;
  kit::Value<qint64> sortOrder;
  // status is plain text here, not a code enum, so toColumns writes whatever string it holds.
  kit::Value<QString> status;

  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const WeeklyItemsCompanion&) const = default;
};

struct WeeklyNotesCompanion {
  using Row = WeeklyNote;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<QDate> weekStart;
  kit::Value<QString> summary;
  kit::Value<QString> plan;

  // plan defaults to {}, so a note inserted without it does not write that column.
  static WeeklyNotesCompanion insert(QDate weekStart, QString summary, kit::Value<QString> plan = {});
  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const WeeklyNotesCompanion&) const = default;
};

struct AppendixPagesCompanion {
  using Row = AppendixPage;

  kit::Value<QString> uuid;
  kit::Value<qint64> updatedAt;
  kit::Value<qint64> syncDeleted;
  kit::Value<qint64> id;
  kit::Value<QString> title;
  kit::Value<QString> content;
  kit::Value<QDate> journalDate;
  kit::Value<QDateTime> createdAt;

  // content and createdAt are not parameters. AppendixRepo::createPage builds a page from title
  // and day alone and reads the row back to see what was stored.
  static AppendixPagesCompanion insert(QString title, QDate journalDate);
  kit::ColumnValues toColumns() const;
  QString toString() const;
  bool operator==(const AppendixPagesCompanion&) const = default;
};
