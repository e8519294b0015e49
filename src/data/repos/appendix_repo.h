#pragma once
// Appendix pages attached to journal days.
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "data/app_database.h"
#include "kit/core/stream.h"

class AppendixRepo {
 public:
  explicit AppendixRepo(std::shared_ptr<AppDatabase> db);

  // Answers the page as stored (its fresh uuid goes into the journal link).
  QFuture<AppendixPage> createPage(QDate journalDate, const QString& title);
  QFuture<std::optional<AppendixPage>> pageById(qint64 id);           // deleted pages included
  QFuture<std::optional<AppendixPage>> pageByUuid(const QString& uuid);  // live pages only
  QFuture<int> updateContent(qint64 id, const QString& content);
  QFuture<int> rename(qint64 id, const QString& title);
  QFuture<int> softDelete(qint64 id);
  QFuture<int> restore(qint64 id);
  kit::Stream<QList<AppendixPage>> watchAllPages();  // newest first
  QFuture<QList<AppendixPage>> search(const QString& text);  // title or content contains

 private:
  std::shared_ptr<AppDatabase> db_;
};

inline const auto appendixRepoProvider = kit::provider<AppendixRepo>([](kit::Ref& ref) {
  ref.watch(databaseProvider);
  return std::make_shared<AppendixRepo>(ref.container().readShared(databaseProvider));
});
