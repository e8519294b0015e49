#include "data/companions.h"

#include "data/stored_time.h"

namespace {

QVariant b(const QString& v) { return v; }
QVariant b(qint64 v) { return QVariant::fromValue<qint64>(v); }
QVariant b(bool v) { return QVariant::fromValue<qint64>(v ? 1 : 0); }
QVariant b(const QDate& v) { return QVariant::fromValue<qint64>(stored_time::ofDay(v)); }
QVariant b(const QDateTime& v) { return QVariant::fromValue<qint64>(stored_time::ofTime(v)); }

QString t(const QString& v) { return v; }
QString t(qint64 v) { return QString::number(v); }
QString t(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString t(const QDate& v) { return v.toString(Qt::ISODate); }
QString t(const QDateTime& v) { return v.toString(Qt::ISODate); }

// Collects the present fields (never id) under their SQL names.
struct Columns {
  kit::ColumnValues out;
  template <class T>
  Columns& f(const char* column, const kit::Value<T>& v) {
    if (v.present()) out.append(kit::ColumnValue{QString::fromLatin1(column), v.get() ? b(*v.get()) : QVariant()});
    return *this;
  }
};

struct Text {
  QString out;
  bool first = true;
  explicit Text(const char* type) : out(QString::fromLatin1(type) + QLatin1Char('(')) {}
  template <class T>
  Text& f(const char* name, const kit::Value<T>& v) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    QString shown;
    if (!v.present())
      shown = QStringLiteral("Value.absent()");
    else if (!v.get())
      shown = QStringLiteral("Value(NULL)");
    else
      shown = QStringLiteral("Value(%1)").arg(t(*v.get()));
    out += QLatin1String(name) + QStringLiteral(": ") + shown;
    return *this;
  }
  QString done() { return out + QLatin1Char(')'); }
};

template <class C>
Text& common(Text& text, const C& c) {
  return text.f("uuid", c.uuid).f("updatedAt", c.updatedAt).f("syncDeleted", c.syncDeleted).f("id", c.id);
}
template <class C>
Columns& common(Columns& cols, const C& c) {
  return cols.f("uuid", c.uuid).f("updated_at", c.updatedAt).f("sync_deleted", c.syncDeleted);
}

}  // namespace

// ---- GoverningValuesCompanion

GoverningValuesCompanion GoverningValuesCompanion::insert(QString name, kit::Value<QString> statement,
                                                          kit::Value<qint64> rank) {
  GoverningValuesCompanion c;
  c.name = kit::Value<QString>(std::move(name));
  c.statement = std::move(statement);
  c.rank = std::move(rank);
  return c;
}
kit::ColumnValues GoverningValuesCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this).f("name", name).f("statement", statement).f("rank", rank).out;
}
QString GoverningValuesCompanion::toString() const {
  Text text("GoverningValuesCompanion");
  return common(text, *this).f("name", name).f("statement", statement).f("rank", rank).done();
}

// ---- GoalsCompanion

GoalsCompanion GoalsCompanion::insert(QString title, kit::Value<qint64> valueId, kit::Value<qint64> parentGoalId,
                                      kit::Value<QString> type, kit::Value<QDate> deadline) {
  GoalsCompanion c;
  c.title = kit::Value<QString>(std::move(title));
  c.valueId = std::move(valueId);
  c.parentGoalId = std::move(parentGoalId);
  c.type = std::move(type);
  c.deadline = std::move(deadline);
  return c;
}
kit::ColumnValues GoalsCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this)
      .f("value_id", valueId).f("parent_goal_id", parentGoalId).f("title", title).f("type", type)
      .f("deadline", deadline).f("progress", progress).f("archived", archived).out;
}
QString GoalsCompanion::toString() const {
  Text text("GoalsCompanion");
  return common(text, *this)
      .f("valueId", valueId).f("parentGoalId", parentGoalId).f("title", title).f("type", type)
      .f("deadline", deadline).f("progress", progress).f("archived", archived).done();
}

// ---- TasksCompanion

TasksCompanion TasksCompanion::insert(QString title, kit::Value<qint64> goalId, kit::Value<QDate> date,
                                      kit::Value<QString> priority, kit::Value<qint64> sortOrder,
                                      kit::Value<QString> rockWeek) {
  TasksCompanion c;
  c.title = kit::Value<QString>(std::move(title));
  c.goalId = std::move(goalId);
  c.date = std::move(date);
  c.priority = std::move(priority);
  c.sortOrder = std::move(sortOrder);
  c.rockWeek = std::move(rockWeek);
  return c;
}
kit::ColumnValues TasksCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this)
      .f("goal_id", goalId).f("date", date).f("priority", priority).f("sort_order", sortOrder)
      .f("status", status).f("forwarded_to_task_id", forwardedToTaskId).f("title", title)
      .f("created_at", createdAt).f("completed_at", completedAt).f("rock_week", rockWeek).out;
}
QString TasksCompanion::toString() const {
  Text text("TasksCompanion");
  return common(text, *this)
      .f("goalId", goalId).f("date", date).f("priority", priority).f("sortOrder", sortOrder)
      .f("status", status).f("forwardedToTaskId", forwardedToTaskId).f("title", title)
      .f("createdAt", createdAt).f("completedAt", completedAt).f("rockWeek", rockWeek).done();
}

// ---- AppointmentsCompanion

AppointmentsCompanion AppointmentsCompanion::insert(QDate date, qint64 startMinute, qint64 endMinute, QString title,
                                                    kit::Value<QString> note, kit::Value<qint64> goalId,
                                                    kit::Value<QString> rockWeek) {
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
kit::ColumnValues AppointmentsCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this)
      .f("date", date).f("start_minute", startMinute).f("end_minute", endMinute).f("title", title)
      .f("note", note).f("goal_id", goalId).f("rock_week", rockWeek).out;
}
QString AppointmentsCompanion::toString() const {
  Text text("AppointmentsCompanion");
  return common(text, *this)
      .f("date", date).f("startMinute", startMinute).f("endMinute", endMinute).f("title", title)
      .f("note", note).f("goalId", goalId).f("rockWeek", rockWeek).done();
}

// ---- JournalEntriesCompanion

JournalEntriesCompanion JournalEntriesCompanion::insert(QDate date, QString content) {
  JournalEntriesCompanion c;
  c.date = kit::Value<QDate>(date);
  c.content = kit::Value<QString>(std::move(content));
  return c;
}
kit::ColumnValues JournalEntriesCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this).f("date", date).f("content", content).out;
}
QString JournalEntriesCompanion::toString() const {
  Text text("JournalEntriesCompanion");
  return common(text, *this).f("date", date).f("content", content).done();
}

// ---- IndexEntriesCompanion

IndexEntriesCompanion IndexEntriesCompanion::insert(QString month, QDate date, QString summary, qint64 journalEntryId) {
  IndexEntriesCompanion c;
  c.month = kit::Value<QString>(std::move(month));
  c.date = kit::Value<QDate>(date);
  c.summary = kit::Value<QString>(std::move(summary));
  c.journalEntryId = kit::Value<qint64>(journalEntryId);
  return c;
}
kit::ColumnValues IndexEntriesCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this)
      .f("month", month).f("date", date).f("summary", summary).f("journal_entry_id", journalEntryId).out;
}
QString IndexEntriesCompanion::toString() const {
  Text text("IndexEntriesCompanion");
  return common(text, *this)
      .f("month", month).f("date", date).f("summary", summary).f("journalEntryId", journalEntryId).done();
}

// ---- WeeklyItemsCompanion

kit::ColumnValues WeeklyItemsCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this)
      .f("week_start", weekStart).f("title", title).f("goal_id", goalId).f("sort_order", sortOrder)
      .f("status", status).out;
}
QString WeeklyItemsCompanion::toString() const {
  Text text("WeeklyItemsCompanion");
  return common(text, *this)
      .f("weekStart", weekStart).f("title", title).f("goalId", goalId).f("sortOrder", sortOrder)
      .f("status", status).done();
}

// ---- WeeklyNotesCompanion

WeeklyNotesCompanion WeeklyNotesCompanion::insert(QDate weekStart, QString summary, kit::Value<QString> plan) {
  WeeklyNotesCompanion c;
  c.weekStart = kit::Value<QDate>(weekStart);
  c.summary = kit::Value<QString>(std::move(summary));
  c.plan = std::move(plan);
  return c;
}
kit::ColumnValues WeeklyNotesCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this).f("week_start", weekStart).f("summary", summary).f("plan", plan).out;
}
QString WeeklyNotesCompanion::toString() const {
  Text text("WeeklyNotesCompanion");
  return common(text, *this).f("weekStart", weekStart).f("summary", summary).f("plan", plan).done();
}

// ---- AppendixPagesCompanion

AppendixPagesCompanion AppendixPagesCompanion::insert(QString title, QDate journalDate) {
  AppendixPagesCompanion c;
  c.title = kit::Value<QString>(std::move(title));
  c.journalDate = kit::Value<QDate>(journalDate);
  return c;
}
kit::ColumnValues AppendixPagesCompanion::toColumns() const {
  Columns cols;
  return common(cols, *this)
      .f("title", title).f("content", content).f("journal_date", journalDate).f("created_at", createdAt).out;
}
QString AppendixPagesCompanion::toString() const {
  Text text("AppendixPagesCompanion");
  return common(text, *this)
      .f("title", title).f("content", content).f("journalDate", journalDate).f("createdAt", createdAt).done();
}
