#pragma once
// The plan and review notes of a week (one row per week, keyed by its Monday).
#include <QDate>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

#include "data/app_database.h"
#include "kit/core/stream.h"

class WeekRepo {
 public:
  explicit WeekRepo(std::shared_ptr<AppDatabase> db);

  // Each writes one text of the week of `anyDayOfWeek`, leaving the other.
  QFuture<void> upsertNote(QDate anyDayOfWeek, const QString& review);
  QFuture<void> upsertPlan(QDate anyDayOfWeek, const QString& plan);
  QFuture<std::optional<WeeklyNote>> noteForWeek(QDate anyDayOfWeek);
  kit::Stream<std::optional<WeeklyNote>> watchNoteForWeek(QDate anyDayOfWeek);

 private:
  std::shared_ptr<AppDatabase> db_;
};

inline const auto weekRepoProvider = kit::provider<WeekRepo>([](kit::Ref& ref) {
  ref.watch(databaseProvider);
  return std::make_shared<WeekRepo>(ref.container().readShared(databaseProvider));
});
