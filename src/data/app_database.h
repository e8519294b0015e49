#pragma once
// The app's one SQLite database: file, schema version 6, upgrades, and the
// table notices everything live hangs on.
//
// Nothing touches the disk until the first job: that job opens the file,
// creates or upgrades the schema (in one transaction with the version stamp,
// so a failure leaves the file as it was and the next job tries again) and
// then switches foreign keys on. Every job runs on the database worker.
//
// For the sync codec and the export, which work on the tables directly:
//   db.transaction([](kit::SqlConnection& c) {
//     auto rows = c.select("SELECT * FROM tasks WHERE updated_at > ?", {since});
//     c.execute("UPDATE tasks SET ... WHERE uuid = ?", {...}, {"tasks"}, kit::UpdateKind::Update);
//     return rows.size();
//   });
// A raw statement announces only the tables named in its `announces`
// argument (or with c.announce(table)); their notices go out on the UI
// thread after the transaction commits, and not at all if it rolls back.
// listenTableUpdates() hears those of all nine tables.
#include <QFuture>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "data/tables.h"
#include "kit/sql/database.h"
#include "kit/state/provider.h"

class AppDatabase {
 public:
  static constexpr int schemaVersion = 6;
  static constexpr const char* kFileName = "orvanta.sqlite";

  // The file orvanta.sqlite in the application data folder (created if missing).
  AppDatabase();
  // An explicit file, for tests and tools.
  explicit AppDatabase(QString path);
  ~AppDatabase();
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  const kit::TableDescriptor& governingValues() const { return tables::governingValues(); }
  const kit::TableDescriptor& goals() const { return tables::goals(); }
  const kit::TableDescriptor& tasks() const { return tables::tasks(); }
  const kit::TableDescriptor& appointments() const { return tables::appointments(); }
  const kit::TableDescriptor& journalEntries() const { return tables::journalEntries(); }
  const kit::TableDescriptor& indexEntries() const { return tables::indexEntries(); }
  const kit::TableDescriptor& weeklyItems() const { return tables::weeklyItems(); }
  const kit::TableDescriptor& weeklyNotes() const { return tables::weeklyNotes(); }
  const kit::TableDescriptor& appendixPages() const { return tables::appendixPages(); }

  // Runs `job(kit::SqlConnection&)` on the worker; its result settles the future.
  template <class F>
  auto run(F job) {
    return sql_->run(std::move(job));
  }
  // The same inside one transaction (a throw rolls everything back).
  template <class F>
  auto transaction(F job) {
    return sql_->transaction(std::move(job));
  }
  // A live query re-run after each notice for one of `tables`.
  template <class T>
  kit::Stream<T> watch(QSet<QString> tables, std::function<T(kit::SqlConnection&)> query) const {
    return sql_->watch<T>(std::move(tables), std::move(query));
  }

  // The notices of all nine tables as sets of table names, on the UI thread
  // after commit (index_entries included when a journal entry was deleted).
  kit::Subscription listenTableUpdates(std::function<void(const QSet<QString>&)> onUpdates) const;
  // The same with the kind of each write.
  kit::Subscription listenTableUpdateDetails(std::function<void(const QList<kit::TableUpdate>&)> onUpdates) const;

  // Finishes queued jobs and closes the connection; later jobs fail.
  QFuture<void> close();

  kit::SqlDatabase& sql() { return *sql_; }
  const QString& path() const { return path_; }

  // Schema work, exposed for tests of the upgrade path.
  static void migrate(kit::SqlConnection& c);
  // The version-3 step's fold of weekly_items into weekly_notes.plan.
  static void foldWeeklyItemsIntoPlans(kit::SqlConnection& c);

 private:
  void init();

  QString path_;
  std::unique_ptr<kit::SqlDatabase> sql_;
};

// The root container's database; closed when the container goes.
inline const auto databaseProvider = kit::provider<AppDatabase>([](kit::Ref& ref) {
  auto db = std::make_shared<AppDatabase>();
  std::weak_ptr<AppDatabase> weak = db;
  ref.onDispose([weak] {
    if (auto d = weak.lock()) d->close();
  });
  return db;
});
