#include "data/rows.h"

#include <QHashFunctions>

#include "data/stored_time.h"

namespace {

// Reads by name, with "prefix." in front when a prefix is given; NOT NULL
// columns must be present (SqlRow refuses a missing one).
struct Reader {
  const kit::SqlRow& row;
  const QString& prefix;

  QString name(const char* column) const {
    return prefix.isEmpty() ? QString::fromLatin1(column) : prefix + QLatin1Char('.') + QLatin1String(column);
  }
  qint64 integer(const char* c) const { return row.integer(name(c)); }
  QString text(const char* c) const { return row.text(name(c)); }
  std::optional<qint64> optInteger(const char* c) const { return row.optInteger(name(c)); }
  std::optional<QString> optText(const char* c) const { return row.optText(name(c)); }
  QDate day(const char* c) const { return stored_time::toDay(integer(c)); }
  std::optional<QDate> optDay(const char* c) const {
    auto s = optInteger(c);
    return s ? std::optional<QDate>(stored_time::toDay(*s)) : std::nullopt;
  }
  QDateTime time(const char* c) const { return stored_time::toTime(integer(c)); }
  std::optional<QDateTime> optTime(const char* c) const {
    auto s = optInteger(c);
    return s ? std::optional<QDateTime>(stored_time::toTime(*s)) : std::nullopt;
  }
  bool flag(const char* c) const { return integer(c) != 0; }
};

using Json = nlohmann::ordered_json;

Json j(const QString& s) { return s.toStdString(); }
Json j(qint64 v) { return v; }
Json j(bool v) { return v; }
// A day outside what a date-time can hold exports as null rather than
// aborting the whole export.
Json j(const QDate& d) { return d.isValid() ? Json(stored_time::ofDay(d) * 1000) : Json(nullptr); }
Json j(const QDateTime& t) { return t.isValid() ? Json(stored_time::ofTime(t) * 1000) : Json(nullptr); }
template <class T>
Json j(const std::optional<T>& v) {
  return v ? j(*v) : Json(nullptr);
}

QString t(const QString& s) { return s; }
QString t(qint64 v) { return QString::number(v); }
QString t(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString t(const QDate& d) { return d.toString(Qt::ISODate); }
QString t(const QDateTime& d) { return d.toString(Qt::ISODate); }
template <class T>
QString t(const std::optional<T>& v) {
  return v ? t(*v) : QStringLiteral("null");
}

// "Name(a: 1, b: x)".
struct Text {
  QString out;
  bool first = true;
  explicit Text(const char* type) : out(QString::fromLatin1(type) + QLatin1Char('(')) {}
  template <class T>
  Text& f(const char* name, const T& value) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += QLatin1String(name) + QStringLiteral(": ") + t(value);
    return *this;
  }
  QString done() { return out + QLatin1Char(')'); }
};

size_t h(const QString& v, size_t seed) { return qHash(v, seed); }
size_t h(qint64 v, size_t seed) { return qHash(v, seed); }
size_t h(bool v, size_t seed) { return qHash(v, seed); }
size_t h(const QDate& v, size_t seed) { return qHash(v, seed); }
size_t h(const QDateTime& v, size_t seed) { return qHash(v.toMSecsSinceEpoch(), seed); }  // instants
template <class T>
size_t h(const std::optional<T>& v, size_t seed) {
  return v ? h(*v, qHash(1, seed)) : qHash(0, seed);
}

template <class... Fields>
size_t hashAll(size_t seed, const Fields&... fields) {
  size_t result = seed;
  ((result = QtPrivate::QHashCombine()(result, h(fields, 0))), ...);
  return result;
}

}  // namespace

// ---- GoverningValue

GoverningValue GoverningValue::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return GoverningValue{r.text("uuid"), r.integer("updated_at"), r.integer("sync_deleted"), r.integer("id"),
                        r.text("name"), r.text("statement"),     r.integer("rank")};
}
nlohmann::ordered_json GoverningValue::toJson() const {
  return Json{{"uuid", j(uuid)}, {"updatedAt", j(updatedAt)}, {"syncDeleted", j(syncDeleted)}, {"id", j(id)},
              {"name", j(name)}, {"statement", j(statement)}, {"rank", j(rank)}};
}
QString GoverningValue::toString() const {
  return Text("GoverningValue")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("name", name).f("statement", statement).f("rank", rank).done();
}
size_t qHash(const GoverningValue& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.name, r.statement, r.rank);
}

// ---- Goal

Goal Goal::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return Goal{r.text("uuid"),          r.integer("updated_at"),   r.integer("sync_deleted"), r.integer("id"),
              r.optInteger("value_id"), r.optInteger("parent_goal_id"), r.text("title"),     r.text("type"),
              r.optDay("deadline"),    r.integer("progress"),     r.flag("archived")};
}
nlohmann::ordered_json Goal::toJson() const {
  return Json{{"uuid", j(uuid)},         {"updatedAt", j(updatedAt)},       {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},             {"valueId", j(valueId)},           {"parentGoalId", j(parentGoalId)},
              {"title", j(title)},       {"type", j(type)},                 {"deadline", j(deadline)},
              {"progress", j(progress)}, {"archived", j(archived)}};
}
QString Goal::toString() const {
  return Text("Goal")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("valueId", valueId).f("parentGoalId", parentGoalId).f("title", title).f("type", type)
      .f("deadline", deadline).f("progress", progress).f("archived", archived).done();
}
size_t qHash(const Goal& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.valueId, r.parentGoalId, r.title, r.type,
                 r.deadline, r.progress, r.archived);
}

// ---- Task

Task Task::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return Task{r.text("uuid"),
              r.integer("updated_at"),
              r.integer("sync_deleted"),
              r.integer("id"),
              r.optInteger("goal_id"),
              r.optDay("date"),
              r.text("priority"),
              r.integer("sort_order"),
              r.text("status"),
              r.optInteger("forwarded_to_task_id"),
              r.text("title"),
              r.time("created_at"),
              r.optTime("completed_at"),
              r.optText("rock_week")};
}
nlohmann::ordered_json Task::toJson() const {
  return Json{{"uuid", j(uuid)},
              {"updatedAt", j(updatedAt)},
              {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},
              {"goalId", j(goalId)},
              {"date", j(date)},
              {"priority", j(priority)},
              {"sortOrder", j(sortOrder)},
              {"status", j(status)},
              {"forwardedToTaskId", j(forwardedToTaskId)},
              {"title", j(title)},
              {"createdAt", j(createdAt)},
              {"completedAt", j(completedAt)},
              {"rockWeek", j(rockWeek)}};
}
QString Task::toString() const {
  return Text("Task")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("goalId", goalId).f("date", date).f("priority", priority).f("sortOrder", sortOrder)
      .f("status", status).f("forwardedToTaskId", forwardedToTaskId).f("title", title)
      .f("createdAt", createdAt).f("completedAt", completedAt).f("rockWeek", rockWeek).done();
}
size_t qHash(const Task& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.goalId, r.date, r.priority, r.sortOrder, r.status,
                 r.forwardedToTaskId, r.title, r.createdAt, r.completedAt, r.rockWeek);
}

// ---- Appointment

Appointment Appointment::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return Appointment{r.text("uuid"),          r.integer("updated_at"), r.integer("sync_deleted"), r.integer("id"),
                     r.day("date"),           r.integer("start_minute"), r.integer("end_minute"), r.text("title"),
                     r.text("note"),          r.optInteger("goal_id"), r.optText("rock_week")};
}
nlohmann::ordered_json Appointment::toJson() const {
  return Json{{"uuid", j(uuid)},   {"updatedAt", j(updatedAt)},     {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},       {"date", j(date)},               {"startMinute", j(startMinute)},
              {"endMinute", j(endMinute)}, {"title", j(title)},     {"note", j(note)},
              {"goalId", j(goalId)}, {"rockWeek", j(rockWeek)}};
}
QString Appointment::toString() const {
  return Text("Appointment")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("date", date).f("startMinute", startMinute).f("endMinute", endMinute).f("title", title)
      .f("note", note).f("goalId", goalId).f("rockWeek", rockWeek).done();
}
size_t qHash(const Appointment& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.date, r.startMinute, r.endMinute, r.title, r.note,
                 r.goalId, r.rockWeek);
}

// ---- JournalEntry

JournalEntry JournalEntry::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return JournalEntry{r.text("uuid"), r.integer("updated_at"), r.integer("sync_deleted"),
                      r.integer("id"), r.day("date"),          r.text("content")};
}
nlohmann::ordered_json JournalEntry::toJson() const {
  return Json{{"uuid", j(uuid)}, {"updatedAt", j(updatedAt)}, {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},     {"date", j(date)},           {"content", j(content)}};
}
QString JournalEntry::toString() const {
  return Text("JournalEntry")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("date", date).f("content", content).done();
}
size_t qHash(const JournalEntry& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.date, r.content);
}

// ---- IndexEntry

IndexEntry IndexEntry::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return IndexEntry{r.text("uuid"), r.integer("updated_at"), r.integer("sync_deleted"), r.integer("id"),
                    r.text("month"), r.day("date"),          r.text("summary"),         r.integer("journal_entry_id")};
}
nlohmann::ordered_json IndexEntry::toJson() const {
  return Json{{"uuid", j(uuid)},   {"updatedAt", j(updatedAt)}, {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},       {"month", j(month)},         {"date", j(date)},
              {"summary", j(summary)}, {"journalEntryId", j(journalEntryId)}};
}
QString IndexEntry::toString() const {
  return Text("IndexEntry")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("month", month).f("date", date).f("summary", summary).f("journalEntryId", journalEntryId).done();
}
size_t qHash(const IndexEntry& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.month, r.date, r.summary, r.journalEntryId);
}

// ---- WeeklyItem

WeeklyItem WeeklyItem::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return WeeklyItem{r.text("uuid"),        r.integer("updated_at"), r.integer("sync_deleted"),
                    r.integer("id"),       r.day("week_start"),     r.text("title"),
                    r.optInteger("goal_id"), r.integer("sort_order"), r.text("status")};
}
nlohmann::ordered_json WeeklyItem::toJson() const {
  return Json{{"uuid", j(uuid)},       {"updatedAt", j(updatedAt)}, {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},           {"weekStart", j(weekStart)}, {"title", j(title)},
              {"goalId", j(goalId)},   {"sortOrder", j(sortOrder)}, {"status", j(status)}};
}
QString WeeklyItem::toString() const {
  return Text("WeeklyItem")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("weekStart", weekStart).f("title", title).f("goalId", goalId).f("sortOrder", sortOrder)
      .f("status", status).done();
}
size_t qHash(const WeeklyItem& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.weekStart, r.title, r.goalId, r.sortOrder,
                 r.status);
}

// ---- WeeklyNote

WeeklyNote WeeklyNote::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return WeeklyNote{r.text("uuid"),      r.integer("updated_at"), r.integer("sync_deleted"), r.integer("id"),
                    r.day("week_start"), r.text("summary"),       r.text("plan")};
}
nlohmann::ordered_json WeeklyNote::toJson() const {
  return Json{{"uuid", j(uuid)},           {"updatedAt", j(updatedAt)}, {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},               {"weekStart", j(weekStart)}, {"summary", j(summary)},
              {"plan", j(plan)}};
}
QString WeeklyNote::toString() const {
  return Text("WeeklyNote")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("weekStart", weekStart).f("summary", summary).f("plan", plan).done();
}
size_t qHash(const WeeklyNote& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.weekStart, r.summary, r.plan);
}

// ---- AppendixPage

AppendixPage AppendixPage::fromRow(const kit::SqlRow& row, const QString& prefix) {
  Reader r{row, prefix};
  return AppendixPage{r.text("uuid"),  r.integer("updated_at"), r.integer("sync_deleted"), r.integer("id"),
                      r.text("title"), r.text("content"),       r.day("journal_date"),     r.time("created_at")};
}
nlohmann::ordered_json AppendixPage::toJson() const {
  return Json{{"uuid", j(uuid)},   {"updatedAt", j(updatedAt)},     {"syncDeleted", j(syncDeleted)},
              {"id", j(id)},       {"title", j(title)},             {"content", j(content)},
              {"journalDate", j(journalDate)}, {"createdAt", j(createdAt)}};
}
QString AppendixPage::toString() const {
  return Text("AppendixPage")
      .f("uuid", uuid).f("updatedAt", updatedAt).f("syncDeleted", syncDeleted).f("id", id)
      .f("title", title).f("content", content).f("journalDate", journalDate).f("createdAt", createdAt).done();
}
size_t qHash(const AppendixPage& r, size_t seed) {
  return hashAll(seed, r.uuid, r.updatedAt, r.syncDeleted, r.id, r.title, r.content, r.journalDate, r.createdAt);
}
