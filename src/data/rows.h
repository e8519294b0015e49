#pragma once
// The immutable records the store hands out, one per table row, fields in
// column order.
//
// Calendar days are QDate (stored as the seconds of the day's local start);
// creation and completion times are local QDateTime (whole seconds).
// updatedAt is milliseconds and syncDeleted 0/1, plain integers.
// fromRow reads a result row by column name (with "prefix." in front when a
// prefix is given) and refuses a missing NOT NULL column.
// toJson is the export form: keys in field order, every date and time as
// milliseconds since the epoch, absent fields as null, codes as stored.
// All of it is derived from the field tables in data/row_fields.h, which
// list each member once.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/codes.h"
#include "kit/sql/sql_row.h"

struct GoverningValue {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  QString name;
  QString statement;
  qint64 rank = 0;

  static GoverningValue fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const GoverningValue& other) const;  // field by field, times as instants
};

struct Goal {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  std::optional<qint64> valueId;
  std::optional<qint64> parentGoalId;
  QString title;
  codes::Stored<GoalType> type{GoalType::Mid};
  std::optional<QDate> deadline;
  qint64 progress = 0;  // per cent
  bool archived = false;

  static Goal fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const Goal& other) const;
};

struct Task {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  std::optional<qint64> goalId;
  std::optional<QDate> date;  // absent: undated (master list)
  codes::Stored<TaskPriority> priority{TaskPriority::B};
  qint64 sortOrder = 0;
  codes::Stored<TaskStatus> status{TaskStatus::Open};
  std::optional<qint64> forwardedToTaskId;
  QString title;
  QDateTime createdAt;
  std::optional<QDateTime> completedAt;
  std::optional<QString> rockWeek;  // week key when a big rock of that week

  static Task fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const Task& other) const;
};

struct Appointment {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  QDate date;
  qint64 startMinute = 0;  // minutes after local midnight
  qint64 endMinute = 0;
  QString title;
  QString note;
  std::optional<qint64> goalId;
  std::optional<QString> rockWeek;

  static Appointment fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const Appointment& other) const;
};

struct JournalEntry {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  QDate date;
  QString content;

  static JournalEntry fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const JournalEntry& other) const;
};

struct IndexEntry {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  QString month;  // month key
  QDate date;
  QString summary;
  qint64 journalEntryId = 0;

  static IndexEntry fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const IndexEntry& other) const;
};

struct WeeklyItem {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  QDate weekStart;
  QString title;
  std::optional<qint64> goalId;
  qint64 sortOrder = 0;
  QString status;

  static WeeklyItem fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const WeeklyItem& other) const;
};

struct WeeklyNote {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  QDate weekStart;  // the week's Monday
  QString summary;  // review text
  QString plan;

  static WeeklyNote fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const WeeklyNote& other) const;
};

struct AppendixPage {
  QString uuid;
  qint64 updatedAt = 0;
  qint64 syncDeleted = 0;
  qint64 id = 0;
  QString title;
  QString content;
  QDate journalDate;
  QDateTime createdAt;

  static AppendixPage fromRow(const kit::SqlRow& row, const QString& prefix = {});
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const AppendixPage& other) const;
};

// One ordered hash over all fields, so equal rows hash alike.
size_t qHash(const GoverningValue& row, size_t seed = 0);
size_t qHash(const Goal& row, size_t seed = 0);
size_t qHash(const Task& row, size_t seed = 0);
size_t qHash(const Appointment& row, size_t seed = 0);
size_t qHash(const JournalEntry& row, size_t seed = 0);
size_t qHash(const IndexEntry& row, size_t seed = 0);
size_t qHash(const WeeklyItem& row, size_t seed = 0);
size_t qHash(const WeeklyNote& row, size_t seed = 0);
size_t qHash(const AppendixPage& row, size_t seed = 0);
