/*
 * Stores appendix pages and answers their queries, each call running one SQL step on the database
 * worker through db_->run and handing back a future, or for the page list a stream. Every edit,
 * soft delete and restore goes through setFields, so each one also moves updated_at. Lookups by
 * uuid, the list and the search skip pages marked sync_deleted, while pageById returns them too.
 */
#include "data/repos/appendix_repo.h"

#include "data/repos/repo_support.h"

using repo_support::id;

namespace {

// The companion is taken by value, so the stamp is added to a copy. The result is the number of
// rows changed, 0 when no page has this id.
int setFields(kit::SqlConnection& c, qint64 pageId, AppendixPagesCompanion companion) {
  companion.updatedAt = repo_support::stampNow();
  return c.update(tables::appendixPages(), companion.toColumns(), QStringLiteral("id = ?"), {id(pageId)});
}

// The row stays in the table with flag 1 or 0; only the reads that filter on sync_deleted stop or
// start returning it.
int setDeleted(kit::SqlConnection& c, qint64 pageId, qint64 flag) {
  AppendixPagesCompanion companion;
  companion.syncDeleted = kit::Value<qint64>(flag);
  return setFields(c, pageId, companion);
}

}  // namespace

AppendixRepo::AppendixRepo(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QFuture<AppendixPage> AppendixRepo::createPage(QDate journalDate, const QString& title) {
  return db_->run([journalDate, title](kit::SqlConnection& c) {
    // insert returns the new row id, and the page is read back by it so the caller sees the values
    // the insert form did not carry.
    const qint64 pageId =
        c.insert(tables::appendixPages(), AppendixPagesCompanion::insert(title, journalDate).toColumns());
    return AppendixPage::fromRow(
        c.selectSingle(QStringLiteral("SELECT * FROM appendix_pages WHERE id = ?"), {id(pageId)}));
  });
}

QFuture<std::optional<AppendixPage>> AppendixRepo::pageById(qint64 pageId) {
  return db_->run([pageId](kit::SqlConnection& c) {
    return repo_support::mapOptional<AppendixPage>(
        c.selectOptional(QStringLiteral("SELECT * FROM appendix_pages WHERE id = ?"), {id(pageId)}));
  });
}

QFuture<std::optional<AppendixPage>> AppendixRepo::pageByUuid(const QString& uuid) {
  return db_->run([uuid](kit::SqlConnection& c) {
    return repo_support::mapOptional<AppendixPage>(c.selectOptional(
        QStringLiteral("SELECT * FROM appendix_pages WHERE uuid = ? AND sync_deleted = 0"), {uuid}));
  });
}

QFuture<int> AppendixRepo::updateContent(qint64 pageId, const QString& content) {
  return db_->run([pageId, content](kit::SqlConnection& c) {
    AppendixPagesCompanion companion;
    companion.content = kit::Value<QString>(content);
    return setFields(c, pageId, companion);
  });
}

QFuture<int> AppendixRepo::rename(qint64 pageId, const QString& title) {
  return db_->run([pageId, title](kit::SqlConnection& c) {
    AppendixPagesCompanion companion;
    companion.title = kit::Value<QString>(title);
    return setFields(c, pageId, companion);
  });
}

QFuture<int> AppendixRepo::softDelete(qint64 pageId) {
  return db_->run([pageId](kit::SqlConnection& c) { return setDeleted(c, pageId, 1); });
}

QFuture<int> AppendixRepo::restore(qint64 pageId) {
  return db_->run([pageId](kit::SqlConnection& c) { return setDeleted(c, pageId, 0); });
}

kit::Stream<QList<AppendixPage>> AppendixRepo::watchAllPages() {
  return db_->watch<QList<AppendixPage>>({QStringLiteral("appendix_pages")}, [](kit::SqlConnection& c) {
    // Pages with the same created_at fall back to id order, so the later insert still comes first.
    return repo_support::mapRows<AppendixPage>(c.select(
        QStringLiteral("SELECT * FROM appendix_pages WHERE sync_deleted = 0 ORDER BY created_at DESC, id DESC")));
  });
}

QFuture<QList<AppendixPage>> AppendixRepo::search(const QString& text) {
  const QString trimmed = repo_support::trimSearch(text);
  // When trimming leaves nothing, the answer is an empty list at once, with no database call.
  if (trimmed.isEmpty()) return kit::readyFuture(QList<AppendixPage>());
  const QString pattern = repo_support::containsPattern(trimmed);
  return db_->run([pattern](kit::SqlConnection& c) {
    // The one pattern is bound twice, once for title and once for content. Results run newest
    // journal day first.
    return repo_support::mapRows<AppendixPage>(
        c.select(QStringLiteral("SELECT * FROM appendix_pages WHERE (title LIKE ? ESCAPE '\\' OR content LIKE ? "
                                "ESCAPE '\\') AND sync_deleted = 0 ORDER BY journal_date DESC, id DESC"),
                 {pattern, pattern}));
  });
}
