#include "data/tables.h"

#include "common/uuid.h"

namespace tables {

namespace {

using kit::Column;
using kit::ColumnKind;

// Every table starts with the same four bookkeeping columns.
std::vector<Column> withCommon(std::vector<Column> own) {
  std::vector<Column> columns{
      {QStringLiteral("uuid"), QStringLiteral("uuid"), ColumnKind::Text, false, false,
       [] { return QVariant(uuid::generateUuidV4()); }},
      {QStringLiteral("updated_at"), QStringLiteral("updatedAt"), ColumnKind::Integer, false, false,
       [] { return QVariant::fromValue<qint64>(uuid::syncNowMs()); }},
      {QStringLiteral("sync_deleted"), QStringLiteral("syncDeleted"), ColumnKind::Integer, false, false},
      {QStringLiteral("id"), QStringLiteral("id"), ColumnKind::Integer, false, false},
  };
  for (Column& c : own) columns.push_back(std::move(c));
  return columns;
}

Column col(const char* sql, const char* member, ColumnKind kind, bool nullable, bool required) {
  return Column{QString::fromLatin1(sql), QString::fromLatin1(member), kind, nullable, required};
}

constexpr bool kNull = true;
constexpr bool kNotNull = false;
constexpr bool kRequired = true;
constexpr bool kOptional = false;

}  // namespace

const kit::TableDescriptor& governingValues() {
  static const kit::TableDescriptor t(QStringLiteral("governing_values"),
                                      withCommon({
                                          col("name", "name", ColumnKind::Text, kNotNull, kRequired),
                                          col("statement", "statement", ColumnKind::Text, kNotNull, kOptional),
                                          col("rank", "rank", ColumnKind::Integer, kNotNull, kOptional),
                                      }));
  return t;
}

const kit::TableDescriptor& goals() {
  static const kit::TableDescriptor t(QStringLiteral("goals"),
                                      withCommon({
                                          col("value_id", "valueId", ColumnKind::Integer, kNull, kOptional),
                                          col("parent_goal_id", "parentGoalId", ColumnKind::Integer, kNull, kOptional),
                                          col("title", "title", ColumnKind::Text, kNotNull, kRequired),
                                          col("type", "type", ColumnKind::Text, kNotNull, kOptional),
                                          col("deadline", "deadline", ColumnKind::DateTime, kNull, kOptional),
                                          col("progress", "progress", ColumnKind::Integer, kNotNull, kOptional),
                                          col("archived", "archived", ColumnKind::Boolean, kNotNull, kOptional),
                                      }));
  return t;
}

const kit::TableDescriptor& tasks() {
  static const kit::TableDescriptor t(
      QStringLiteral("tasks"),
      withCommon({
          col("goal_id", "goalId", ColumnKind::Integer, kNull, kOptional),
          col("date", "date", ColumnKind::DateTime, kNull, kOptional),
          col("priority", "priority", ColumnKind::Text, kNotNull, kOptional),
          col("sort_order", "sortOrder", ColumnKind::Integer, kNotNull, kOptional),
          col("status", "status", ColumnKind::Text, kNotNull, kOptional),
          col("forwarded_to_task_id", "forwardedToTaskId", ColumnKind::Integer, kNull, kOptional),
          col("title", "title", ColumnKind::Text, kNotNull, kRequired),
          col("created_at", "createdAt", ColumnKind::DateTime, kNotNull, kOptional),
          col("completed_at", "completedAt", ColumnKind::DateTime, kNull, kOptional),
          col("rock_week", "rockWeek", ColumnKind::Text, kNull, kOptional),
      }));
  return t;
}

const kit::TableDescriptor& appointments() {
  static const kit::TableDescriptor t(QStringLiteral("appointments"),
                                      withCommon({
                                          col("date", "date", ColumnKind::DateTime, kNotNull, kRequired),
                                          col("start_minute", "startMinute", ColumnKind::Integer, kNotNull, kRequired),
                                          col("end_minute", "endMinute", ColumnKind::Integer, kNotNull, kRequired),
                                          col("title", "title", ColumnKind::Text, kNotNull, kRequired),
                                          col("note", "note", ColumnKind::Text, kNotNull, kOptional),
                                          col("goal_id", "goalId", ColumnKind::Integer, kNull, kOptional),
                                          col("rock_week", "rockWeek", ColumnKind::Text, kNull, kOptional),
                                      }));
  return t;
}

const kit::TableDescriptor& journalEntries() {
  static const kit::TableDescriptor t(QStringLiteral("journal_entries"),
                                      withCommon({
                                          col("date", "date", ColumnKind::DateTime, kNotNull, kRequired),
                                          col("content", "content", ColumnKind::Text, kNotNull, kRequired),
                                      }));
  return t;
}

const kit::TableDescriptor& indexEntries() {
  static const kit::TableDescriptor t(
      QStringLiteral("index_entries"),
      withCommon({
          col("month", "month", ColumnKind::Text, kNotNull, kRequired),
          col("date", "date", ColumnKind::DateTime, kNotNull, kRequired),
          col("summary", "summary", ColumnKind::Text, kNotNull, kRequired),
          col("journal_entry_id", "journalEntryId", ColumnKind::Integer, kNotNull, kRequired),
      }));
  return t;
}

const kit::TableDescriptor& weeklyItems() {
  static const kit::TableDescriptor t(QStringLiteral("weekly_items"),
                                      withCommon({
                                          col("week_start", "weekStart", ColumnKind::DateTime, kNotNull, kRequired),
                                          col("title", "title", ColumnKind::Text, kNotNull, kRequired),
                                          col("goal_id", "goalId", ColumnKind::Integer, kNull, kOptional),
                                          col("sort_order", "sortOrder", ColumnKind::Integer, kNotNull, kOptional),
                                          col("status", "status", ColumnKind::Text, kNotNull, kOptional),
                                      }));
  return t;
}

const kit::TableDescriptor& weeklyNotes() {
  static const kit::TableDescriptor t(QStringLiteral("weekly_notes"),
                                      withCommon({
                                          col("week_start", "weekStart", ColumnKind::DateTime, kNotNull, kRequired),
                                          col("summary", "summary", ColumnKind::Text, kNotNull, kRequired),
                                          col("plan", "plan", ColumnKind::Text, kNotNull, kOptional),
                                      }));
  return t;
}

const kit::TableDescriptor& appendixPages() {
  static const kit::TableDescriptor t(QStringLiteral("appendix_pages"),
                                      withCommon({
                                          col("title", "title", ColumnKind::Text, kNotNull, kRequired),
                                          col("content", "content", ColumnKind::Text, kNotNull, kOptional),
                                          col("journal_date", "journalDate", ColumnKind::DateTime, kNotNull, kRequired),
                                          col("created_at", "createdAt", ColumnKind::DateTime, kNotNull, kOptional),
                                      }));
  return t;
}

const QList<const kit::TableDescriptor*>& all() {
  static const QList<const kit::TableDescriptor*> list{&governingValues(), &goals(),        &tasks(),
                                                       &appointments(),    &journalEntries(), &indexEntries(),
                                                       &weeklyItems(),     &weeklyNotes(),    &appendixPages()};
  return list;
}

const QStringList& allNames() {
  static const QStringList names = [] {
    QStringList out;
    for (const auto* t : all()) out << t->sqlName();
    return out;
  }();
  return names;
}

}  // namespace tables
