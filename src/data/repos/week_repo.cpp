/*
 * Implements the weekly notes repository. Any day maps to its week's start, and the week_start
 * lookup in upsert finds that week's weekly_notes row. The review and plan texts are both written
 * into that row through one upsert helper. Reads skip soft-deleted rows, and the live query
 * re-runs whenever weekly_notes changes.
 */
#include "data/repos/week_repo.h"

#include "common/date_ext.h"
#include "data/repos/repo_support.h"
#include "data/stored_time.h"

using repo_support::id;

namespace {

// Every day of one week binds the same value, the stored form of that week's start.
QVariant weekArg(QDate anyDay) {
  return QVariant::fromValue<qint64>(stored_time::ofDay(OrvantaDateExt::weekStart(anyDay)));
}

enum class Text { Review, Plan };

// Lookup and write in one transaction, so overlapping saves of one week
// never race for the unique week_start; a deleted row comes back to life.
void upsert(kit::SqlConnection& connection, QDate anyDay, const QString& text, Text which) {
  connection.transaction([&](kit::SqlConnection& c) {
    const QDate monday = OrvantaDateExt::weekStart(anyDay);
    auto existing = c.selectOptional(QStringLiteral("SELECT id FROM weekly_notes WHERE week_start = ?"), {weekArg(anyDay)});
    if (!existing) {
      // A new row gets the review as its summary, or, when the plan is being written, an empty
      // summary plus the plan.
      const auto insert = which == Text::Review
                              ? WeeklyNotesCompanion::insert(monday, text)
                              : WeeklyNotesCompanion::insert(monday, QString(), kit::Value<QString>(text));
      c.insert(tables::weeklyNotes(), insert.toColumns());
      return;
    }
    // Only the written text, the deleted flag and the stamp change; the other text keeps what the
    // row held, even when the row was deleted.
    WeeklyNotesCompanion revive;
    (which == Text::Review ? revive.summary : revive.plan) = kit::Value<QString>(text);
    revive.syncDeleted = kit::Value<qint64>(0);
    revive.updatedAt = repo_support::stampNow();
    c.update(tables::weeklyNotes(), revive.toColumns(), QStringLiteral("id = ?"),
             {existing->value(QStringLiteral("id"))});
  });
}

std::optional<WeeklyNote> forWeek(kit::SqlConnection& c, QDate anyDay) {
  return repo_support::mapOptional<WeeklyNote>(c.selectOptional(
      QStringLiteral("SELECT * FROM weekly_notes WHERE week_start = ? AND sync_deleted = 0"), {weekArg(anyDay)}));
}

}  // namespace

WeekRepo::WeekRepo(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QFuture<void> WeekRepo::upsertNote(QDate anyDayOfWeek, const QString& review) {
  // run hands over a connection, and upsert opens its own transaction on it.
  return db_->run([anyDayOfWeek, review](kit::SqlConnection& c) { upsert(c, anyDayOfWeek, review, Text::Review); });
}

QFuture<void> WeekRepo::upsertPlan(QDate anyDayOfWeek, const QString& plan) {
  return db_->run([anyDayOfWeek, plan](kit::SqlConnection& c) { upsert(c, anyDayOfWeek, plan, Text::Plan); });
}

QFuture<std::optional<WeeklyNote>> WeekRepo::noteForWeek(QDate anyDayOfWeek) {
  return db_->run([anyDayOfWeek](kit::SqlConnection& c) { return forWeek(c, anyDayOfWeek); });
}

kit::Stream<std::optional<WeeklyNote>> WeekRepo::watchNoteForWeek(QDate anyDayOfWeek) {
  return db_->watch<std::optional<WeeklyNote>>(
      {QStringLiteral("weekly_notes")}, [anyDayOfWeek](kit::SqlConnection& c) { return forWeek(c, anyDayOfWeek); });
}
