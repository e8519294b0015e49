/*
 * Gives each of the nine companion types its column writer and its text form by handing both to
 * the field tables in row_fields. It then defines the insert factories. Each factory starts from a
 * default-built companion, wraps its plain arguments in kit::Value, and moves the kit::Value
 * arguments in unchanged. Whatever the caller passed is exactly what toColumns later sees.
 */
#include "data/companions.h"

#include "data/row_fields.h"

// The columns a companion writes and its text form come from its field table.
#define TAVRIN_COMPANION_FROM_FIELDS(Companion)                                       \
  kit::ColumnValues Companion::toColumns() const { return fields::toColumns(*this); } \
  QString Companion::toString() const { return fields::companionText(*this); }

// Each line expands to two out-of-line member definitions, so a companion's columns and its text
// cannot drift from its field table.
TAVRIN_COMPANION_FROM_FIELDS(GoverningValuesCompanion)
TAVRIN_COMPANION_FROM_FIELDS(GoalsCompanion)
TAVRIN_COMPANION_FROM_FIELDS(TasksCompanion)
TAVRIN_COMPANION_FROM_FIELDS(AppointmentsCompanion)
TAVRIN_COMPANION_FROM_FIELDS(JournalEntriesCompanion)
TAVRIN_COMPANION_FROM_FIELDS(IndexEntriesCompanion)
TAVRIN_COMPANION_FROM_FIELDS(WeeklyItemsCompanion)
TAVRIN_COMPANION_FROM_FIELDS(WeeklyNotesCompanion)
TAVRIN_COMPANION_FROM_FIELDS(AppendixPagesCompanion)

#undef TAVRIN_COMPANION_FROM_FIELDS

// The insert forms.

GoverningValuesCompanion GoverningValuesCompanion::insert(QString name, kit::Value<QString> statement,
                                                          kit::Value<qint64> rank) {
  // Only name is always set here; statement and rank stay exactly as the caller passed them.
  GoverningValuesCompanion c;
  c.name = kit::Value<QString>(std::move(name));
  c.statement = std::move(statement);
  c.rank = std::move(rank);
  return c;
}

GoalsCompanion GoalsCompanion::insert(QString title, kit::Value<qint64> valueId, kit::Value<qint64> parentGoalId,
                                      kit::Value<GoalType> type, kit::Value<QDate> deadline) {
  // type holds the enum itself; its stored text ("mid" or "long") is spelled only by codes::code,
  // which the companions' binding converts through.
  GoalsCompanion c;
  c.title = kit::Value<QString>(std::move(title));
  c.valueId = std::move(valueId);
  c.parentGoalId = std::move(parentGoalId);
  c.type = std::move(type);
  c.deadline = std::move(deadline);
  return c;
}

TasksCompanion TasksCompanion::insert(QString title, kit::Value<qint64> goalId, kit::Value<QDate> date,
                                      kit::Value<TaskPriority> priority, kit::Value<qint64> sortOrder,
                                      kit::Value<QString> rockWeek) {
  // Only title is wrapped here; goalId, date, priority, sortOrder and rockWeek are whatever
  // kit::Value the caller built.
  TasksCompanion c;
  c.title = kit::Value<QString>(std::move(title));
  c.goalId = std::move(goalId);
  c.date = std::move(date);
  c.priority = std::move(priority);
  c.sortOrder = std::move(sortOrder);
  c.rockWeek = std::move(rockWeek);
  return c;
}

AppointmentsCompanion AppointmentsCompanion::insert(QDate date, qint64 startMinute, qint64 endMinute, QString title,
                                                    kit::Value<QString> note, kit::Value<qint64> goalId,
                                                    kit::Value<QString> rockWeek) {
  // Date, both minutes and title are plain arguments, so every insert sets them. The minutes go in
  // exactly as passed, with no range check in this factory.
  AppointmentsCompanion c;
  c.date = kit::Value<QDate>(date);
  c.startMinute = kit::Value<qint64>(startMinute);
  c.endMinute = kit::Value<qint64>(endMinute);
  c.title = kit::Value<QString>(std::move(title));
  c.note = std::move(note);
  c.goalId = std::move(goalId);
  c.rockWeek = std::move(rockWeek);
  return c;
}

JournalEntriesCompanion JournalEntriesCompanion::insert(QDate date, QString content) {
  // The content set here is what the journal_fts insert trigger copies into the search table, as
  // long as the row is not sync-deleted.
  JournalEntriesCompanion c;
  c.date = kit::Value<QDate>(date);
  c.content = kit::Value<QString>(std::move(content));
  return c;
}

IndexEntriesCompanion IndexEntriesCompanion::insert(QString month, QDate date, QString summary, qint64 journalEntryId) {
  // journalEntryId is always set; deleting that journal entry later cascades to this row through
  // the database's registered cascade.
  IndexEntriesCompanion c;
  c.month = kit::Value<QString>(std::move(month));
  c.date = kit::Value<QDate>(date);
  c.summary = kit::Value<QString>(std::move(summary));
  c.journalEntryId = kit::Value<qint64>(journalEntryId);
  return c;
}

WeeklyNotesCompanion WeeklyNotesCompanion::insert(QDate weekStart, QString summary, kit::Value<QString> plan) {
  // summary is always set, possibly to an empty text; plan is passed through as given.
  WeeklyNotesCompanion c;
  c.weekStart = kit::Value<QDate>(weekStart);
  c.summary = kit::Value<QString>(std::move(summary));
  c.plan = std::move(plan);
  return c;
}

AppendixPagesCompanion AppendixPagesCompanion::insert(QString title, QDate journalDate) {
  // Both title and journalDate are always set by this factory.
  AppendixPagesCompanion c;
  c.title = kit::Value<QString>(std::move(title));
  c.journalDate = kit::Value<QDate>(journalDate);
  return c;
}
