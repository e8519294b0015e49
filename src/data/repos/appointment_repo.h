#pragma once
// Appointments of the calendar. Minutes are minutes after local midnight.
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "data/app_database.h"
#include "kit/core/stream.h"
#include "kit/sql/value.h"

class AppointmentRepo {
 public:
  explicit AppointmentRepo(std::shared_ptr<AppDatabase> db);

  QFuture<qint64> addAppointment(QDate date, int startMinute, int endMinute, const QString& title,
                                 std::optional<qint64> goalId = std::nullopt,
                                 std::optional<QString> rockWeek = std::nullopt);
  // Date and note never change; goal and rock week only where present.
  QFuture<void> updateAppointment(qint64 id, int startMinute, int endMinute, const QString& title,
                                  kit::Value<qint64> goalId, kit::Value<QString> rockWeek);
  QFuture<int> deleteAppointment(qint64 id);

  kit::Stream<QList<Appointment>> watchAppointmentsForDate(QDate date);           // by start minute
  kit::Stream<QList<Appointment>> watchAppointmentsBetween(QDate from, QDate to);  // both ends included
  kit::Stream<QList<Appointment>> watchRocksForWeek(QDate anyDayOfWeek);

 private:
  std::shared_ptr<AppDatabase> db_;
};

inline const auto appointmentRepoProvider = kit::provider<AppointmentRepo>([](kit::Ref& ref) {
  ref.watch(databaseProvider);
  return std::make_shared<AppointmentRepo>(ref.container().readShared(databaseProvider));
});
