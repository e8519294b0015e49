#pragma once
// The daily journal and its month index.
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "data/app_database.h"
#include "kit/core/stream.h"

class JournalRepo {
 public:
  explicit JournalRepo(std::shared_ptr<AppDatabase> db);

  // Writes the day's text, reviving a deleted entry of that day; answers its id.
  QFuture<qint64> upsertEntry(QDate date, const QString& content);
  QFuture<std::optional<JournalEntry>> entryByDate(QDate date);
  kit::Stream<std::optional<JournalEntry>> watchEntryByDate(QDate date);

  // Fails with "记录不存在" when no journal entry has the id.
  QFuture<qint64> addToIndex(qint64 journalEntryId, const QString& summary);
  QFuture<int> deleteIndexEntry(qint64 id);
  QFuture<QStringList> indexMonths();  // month keys with live entries, newest first
  kit::Stream<QList<IndexEntry>> watchIndexForMonth(const QString& monthKey);  // by date

  QFuture<QList<JournalEntry>> search(const QString& text);  // content contains, newest day first

 private:
  std::shared_ptr<AppDatabase> db_;
};

inline const auto journalRepoProvider = kit::provider<JournalRepo>([](kit::Ref& ref) {
  ref.watch(databaseProvider);
  return std::make_shared<JournalRepo>(ref.container().readShared(databaseProvider));
});
