/*
 * Writes and watches calendar appointments. Inserts and edits build a companion on the caller's
 * thread and apply it on the database worker. Deletion only sets sync_deleted, and the three
 * watches filter such rows out and re-run whenever the appointments table changes. Days go into
 * queries as the integer stored_time::ofDay gives, the same form the date column holds.
 */
#include "data/repos/appointment_repo.h"

#include "common/date_ext.h"
#include "data/repos/repo_support.h"
#include "data/stored_time.h"

using repo_support::id;

namespace {

const QString kAppointments = QStringLiteral("appointments");

QVariant dayArg(QDate day) { return QVariant::fromValue<qint64>(stored_time::ofDay(day)); }

// The arguments are made on the worker too: a day that cannot be stored
// then reaches the listener as an error instead of throwing at the caller.
kit::Stream<QList<Appointment>> watchWhere(const AppDatabase& db, QString where, std::function<QVariantList()> args) {
  // where carries its own ORDER BY, so each caller's clause is appended whole after the WHERE.
  const QString sql = QStringLiteral("SELECT * FROM appointments WHERE ") + where;
  return db.watch<QList<Appointment>>({kAppointments}, [sql, args](kit::SqlConnection& c) {
    return repo_support::mapRows<Appointment>(c.select(sql, args()));
  });
}

}  // namespace

AppointmentRepo::AppointmentRepo(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QFuture<qint64> AppointmentRepo::addAppointment(QDate date, int startMinute, int endMinute, const QString& title,
                                                std::optional<qint64> goalId, std::optional<QString> rockWeek) {
  // note is written as a present empty string rather than left absent.
  const auto companion = AppointmentsCompanion::insert(
      date, startMinute, endMinute, title, kit::Value<QString>(QString()), kit::Value<qint64>::ofNullable(goalId),
      kit::Value<QString>::ofNullable(rockWeek));
  return db_->run(
      [companion](kit::SqlConnection& c) { return c.insert(tables::appointments(), companion.toColumns()); });
}

QFuture<void> AppointmentRepo::updateAppointment(qint64 appointmentId, int startMinute, int endMinute,
                                                 const QString& title, kit::Value<qint64> goalId,
                                                 kit::Value<QString> rockWeek) {
  AppointmentsCompanion companion;
  companion.startMinute = kit::Value<qint64>(startMinute);
  companion.endMinute = kit::Value<qint64>(endMinute);
  companion.title = kit::Value<QString>(title);
  companion.goalId = goalId;
  companion.rockWeek = rockWeek;
  // The stamp is taken inside the transaction on the worker. The row count that update returns is
  // dropped, so the future carries no result.
  return db_->transaction([appointmentId, companion](kit::SqlConnection& c) mutable {
    companion.updatedAt = repo_support::stampNow();
    c.update(tables::appointments(), companion.toColumns(), QStringLiteral("id = ?"), {id(appointmentId)});
  });
}

// The flag and a fresh updated_at go out in one update; the answer is the number of rows changed.
QFuture<int> AppointmentRepo::deleteAppointment(qint64 appointmentId) {
  return db_->run([appointmentId](kit::SqlConnection& c) {
    AppointmentsCompanion gone;
    gone.syncDeleted = kit::Value<qint64>(1);
    gone.updatedAt = repo_support::stampNow();
    return c.update(tables::appointments(), gone.toColumns(), QStringLiteral("id = ?"), {id(appointmentId)});
  });
}

kit::Stream<QList<Appointment>> AppointmentRepo::watchAppointmentsForDate(QDate date) {
  return watchWhere(*db_, QStringLiteral("date = ? AND sync_deleted = 0 ORDER BY start_minute ASC"), [date] { return QVariantList{dayArg(date)}; });
}

kit::Stream<QList<Appointment>> AppointmentRepo::watchAppointmentsBetween(QDate from, QDate to) {
  // BETWEEN includes both stored day values, so from == to lists that one day, and from after to
  // lists nothing.
  return watchWhere(*db_,
                    QStringLiteral("date BETWEEN ? AND ? AND sync_deleted = 0 ORDER BY date ASC, start_minute ASC"),
                    [from, to] { return QVariantList{dayArg(from), dayArg(to)}; });
}

kit::Stream<QList<Appointment>> AppointmentRepo::watchRocksForWeek(QDate anyDayOfWeek) {
  return watchWhere(*db_,
                    QStringLiteral("rock_week = ? AND sync_deleted = 0 ORDER BY date ASC, start_minute ASC"),
                    [anyDayOfWeek] {
                      // Any day of a week maps through weekStart to the same dayKey, so the week's
                      // rocks are found by that one key.
                      return QVariantList{OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(anyDayOfWeek))};
                    });
}
