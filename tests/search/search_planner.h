#pragma once
// A planner with the search page on screen, rows to find, and typing as an
// input method delivers it (one committed character at a time), under the
// fake clock so the pause before a search is exact.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <future>

#include "data/repos/appendix_repo.h"
#include "features/journal/search_page.h"
#include "features/journal/search_results_model.h"
#include "features/journal/search_results_view.h"
#include "support/planner_fixture.h"

namespace search_test {

using planner_test::await;
using planner_test::kToday;
using planner_test::waitUntil;

inline planner_test::Options searchOptions() {
  planner_test::Options o;
  o.inkTheme = true;
  return o;
}

struct SearchPlanner : planner_test::Planner {
  SearchPlanner() : Planner(searchOptions()) {}

  JournalRepo& journal() { return container->read(journalRepoProvider); }
  AppendixRepo& appendix() { return container->read(appendixRepoProvider); }

  qint64 entry(QDate day, const QString& content) { return await(journal().upsertEntry(day, content)); }
  qint64 page(QDate day, const QString& title, const QString& content) {
    const AppendixPage page = await(appendix().createPage(day, title));
    await(appendix().updateContent(page.id, content));
    return page.id;
  }
  // A task created at `created` (so the order by creation is known).
  qint64 task(const QString& title, std::optional<QDate> day, const QDateTime& created,
              TaskPriority priority = TaskPriority::B) {
    const qint64 id = addTask(title, day, priority);
    sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2").arg(created.toSecsSinceEpoch()).arg(id),
        QStringLiteral("tasks"));
    return id;
  }

  SearchPage* open() {
    searchPage = new SearchPage(*ctx);
    show(searchPage);
    return searchPage;
  }

  // One change of the field, as an input method commits it.
  void commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(searchPage->field(), &event);
  }
  // Types `text` a character at a time, `gapMs` apart.
  void typeSlowly(const QString& text, qint64 gapMs) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (i > 0) clock->advance(gapMs);
      commit(text.mid(i, 1));
    }
  }
  // Types `text`, lets the pause run out and waits for the answer.
  void search(const QString& text) {
    searchPage->field()->clear();
    commit(text);
    clock->advance(300);
    settle();
  }
  bool settle() {
    return waitUntil([&] { return searchPage->body() != SearchPage::Body::Searching; });
  }

  // Holds the database worker until release(), so searches queue behind it.
  void holdWorker() {
    gate = std::make_shared<std::promise<void>>();
    held = db->run([opened = gate->get_future().share()](kit::SqlConnection&) {
      opened.wait();
      return 0;
    });
  }
  void release() {
    gate->set_value();
    await(held);
    // Everything queued meanwhile has run once a later job has.
    await(db->run([](kit::SqlConnection&) { return 0; }));
    EXPECT_TRUE(testing_support::settle());
  }

  SearchResultsModel* model() const { return searchPage->results()->results(); }
  QList<SearchRow> rows() const {
    QList<SearchRow> out;
    for (int i = 0; i < model()->rowCount(); ++i) out << model()->row(i);
    return out;
  }
  QStringList titles() const {
    QStringList out;
    for (const SearchRow& r : rows()) out << r.title;
    return out;
  }

  SearchPage* searchPage = nullptr;
  std::shared_ptr<std::promise<void>> gate;
  QFuture<int> held;
};

}  // namespace search_test
