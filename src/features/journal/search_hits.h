#pragma once
// One search over the three kinds of text: the journal, the task titles and
// the appendix pages, each in its repository's order. The three queries are
// queued on the database worker one after the other without waiting, and the
// answer comes when all three have; the first failure fails the whole answer.
#include <QFuture>
#include <QList>
#include <QString>

#include "data/rows.h"

namespace kit {
class ProviderContainer;
}

struct SearchHits {
  QList<JournalEntry> journal;  // newest day first
  QList<Task> tasks;            // newest created first
  QList<AppendixPage> appendix;  // newest journal day first, then higher id

  bool empty() const { return journal.isEmpty() && tasks.isEmpty() && appendix.isEmpty(); }
};

QFuture<SearchHits> searchEverywhere(kit::ProviderContainer& container, const QString& query);
