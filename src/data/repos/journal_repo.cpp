/*
 * Implements the journal repository over the shared database. Each call wraps its SQL in a job
 * handed to the database, reads map rows into entry types, and live queries re-run whenever the
 * named table changes. Days are bound as their stored integer form. Deletions are soft: they flag
 * sync_deleted and stamp updated_at, so the reads here filter on sync_deleted = 0.
 */
#include "data/repos/journal_repo.h"

#include "common/date_ext.h"
#include "data/repos/repo_support.h"
#include "data/stored_time.h"

using repo_support::id;

namespace {

// Binds a day as the integer stored_time::ofDay produces, the form used by every date comparison
// in this file.
QVariant dayArg(QDate day) { return QVariant::fromValue<qint64>(stored_time::ofDay(day)); }

// Shared by the one-shot read and the live query so both answer the same row; a soft-deleted entry
// reads as nothing.
std::optional<JournalEntry> byDate(kit::SqlConnection& c, QDate date) {
  return repo_support::mapOptional<JournalEntry>(c.selectOptional(
      QStringLiteral("SELECT * FROM journal_entries WHERE date = ? AND sync_deleted = 0"), {dayArg(date)}));
}

}  // namespace

JournalRepo::JournalRepo(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QFuture<qint64> JournalRepo::upsertEntry(QDate date, const QString& content) {
  // Lookup and write in one transaction: two saves of one day close together
  // must not both try to insert the unique date.
  return db_->transaction([date, content](kit::SqlConnection& c) -> qint64 {
    // This lookup has no sync_deleted filter, so a deleted entry of the day is found and revived
    // instead of a second row being inserted for the same date.
    auto existing = c.selectOptional(QStringLiteral("SELECT id FROM journal_entries WHERE date = ?"), {dayArg(date)});
    if (!existing) return c.insert(tables::journalEntries(), JournalEntriesCompanion::insert(date, content).toColumns());
    const qint64 entryId = existing->integer(QStringLiteral("id"));
    // Only content, the deleted flag and the stamp are written; every other column of the existing
    // row keeps its value.
    JournalEntriesCompanion revive;
    revive.content = kit::Value<QString>(content);
    revive.syncDeleted = kit::Value<qint64>(0);
    revive.updatedAt = repo_support::stampNow();
    c.update(tables::journalEntries(), revive.toColumns(), QStringLiteral("id = ?"), {id(entryId)});
    return entryId;
  });
}

QFuture<std::optional<JournalEntry>> JournalRepo::entryByDate(QDate date) {
  return db_->run([date](kit::SqlConnection& c) { return byDate(c, date); });
}

kit::Stream<std::optional<JournalEntry>> JournalRepo::watchEntryByDate(QDate date) {
  return db_->watch<std::optional<JournalEntry>>({QStringLiteral("journal_entries")},
                                                 [date](kit::SqlConnection& c) { return byDate(c, date); });
}

QFuture<qint64> JournalRepo::addToIndex(qint64 journalEntryId, const QString& summary) {
  return db_->run([journalEntryId, summary](kit::SqlConnection& c) {
    // The entry is read first so that the index row copies its date and the month key derived from
    // that date.
    const JournalEntry entry = JournalEntry::fromRow(
        c.selectSingle(QStringLiteral("SELECT * FROM journal_entries WHERE id = ?"), {id(journalEntryId)}));
    return c.insert(tables::indexEntries(),
                    IndexEntriesCompanion::insert(OrvantaDateExt::monthKey(entry.date), entry.date, summary, entry.id)
                        .toColumns());
  });
}

QFuture<int> JournalRepo::deleteIndexEntry(qint64 indexEntryId) {
  return db_->run([indexEntryId](kit::SqlConnection& c) {
    // Soft delete: the row stays, flagged and stamped, and drops out of indexMonths and
    // watchIndexForMonth.
    IndexEntriesCompanion gone;
    gone.syncDeleted = kit::Value<qint64>(1);
    gone.updatedAt = repo_support::stampNow();
    return c.update(tables::indexEntries(), gone.toColumns(), QStringLiteral("id = ?"), {id(indexEntryId)});
  });
}

QFuture<QStringList> JournalRepo::indexMonths() {
  return db_->run([](kit::SqlConnection& c) {
    // DISTINCT gives one key per month, however many live index entries that month has.
    QStringList months;
    for (const kit::SqlRow& row :
         c.select(QStringLiteral("SELECT DISTINCT month FROM index_entries WHERE sync_deleted = 0 ORDER BY month DESC")))
      months << row.text(QStringLiteral("month"));
    return months;
  });
}

kit::Stream<QList<IndexEntry>> JournalRepo::watchIndexForMonth(const QString& monthKey) {
  return db_->watch<QList<IndexEntry>>({QStringLiteral("index_entries")}, [monthKey](kit::SqlConnection& c) {
    return repo_support::mapRows<IndexEntry>(c.select(
        QStringLiteral("SELECT * FROM index_entries WHERE month = ? AND sync_deleted = 0 ORDER BY date ASC"),
        {monthKey}));
  });
}

QFuture<QList<JournalEntry>> JournalRepo::search(const QString& text) {
  // Blank or white-space-only text answers an empty list at once, without a database job.
  const QString trimmed = repo_support::trimSearch(text);
  if (trimmed.isEmpty()) return kit::readyFuture(QList<JournalEntry>());
  const QString pattern = repo_support::containsPattern(trimmed);
  return db_->run([pattern](kit::SqlConnection& c) {
    return repo_support::mapRows<JournalEntry>(c.select(
        QStringLiteral(
            "SELECT * FROM journal_entries WHERE content LIKE ? ESCAPE '\\' AND sync_deleted = 0 ORDER BY date DESC"),
        {pattern}));
  });
}
