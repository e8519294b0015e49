#pragma once
// A fresh database file per test, and helpers to run SQL on it and to follow
// a live query.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <memory>

#include "common/date_ext.h"
#include "data/app_database.h"
#include "support/wait.h"
#include "support/scratch.h"

namespace store_test {

using testing_support::await;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = std::make_shared<AppDatabase>(path());
  }
  void TearDown() override { db.reset(); }

  QString path() const { return dir.filePath(QStringLiteral("orvanta.sqlite")); }

  // A bulk fill under the sanitizers on a busy machine can take far longer
  // than an ordinary job; the limit only guards against a hang.
  template <class F>
  auto sql(F job, int timeoutMs = 10000) {
    return await(db->run(std::move(job)), timeoutMs);
  }
  QList<kit::SqlRow> select(const QString& query, const QVariantList& args = {}) {
    return sql([=](kit::SqlConnection& c) { return c.select(query, args); });
  }
  qint64 scalar(const QString& query, const QVariantList& args = {}) {
    return sql([=](kit::SqlConnection& c) { return c.selectSingle(query, args).at(0).toLongLong(); });
  }
  void exec(const QString& statement, const QVariantList& args = {}) {
    sql([=](kit::SqlConnection& c) { c.execute(statement, args); });
  }
  // Lets every job queued so far run and its notices, and the live-query
  // runs they start, land here. Notices of a job are delivered before its
  // result and a live query's run is queued when its notice is delivered, so
  // an empty job queued now settles after all of it; the second one covers
  // the extra run a live query queues when it delivers.
  void settle() {
    for (int i = 0; i < 2; ++i) testing_support::waitFor(db->run([](kit::SqlConnection&) {}));
  }

  testing_support::ScratchDir dir{QStringLiteral("store")};
  std::shared_ptr<AppDatabase> db;
};

// Follows a stream, keeping every value and error.
template <class T>
struct Follow {
  QList<T> values;
  QStringList errors;
  kit::Subscription subscription;

  explicit Follow(const kit::Stream<T>& stream) {
    subscription = stream.listen([this](const T& v) { values.append(v); },
                                 [this](const kit::Error& e) { errors.append(e.message); });
  }
  // Waits for the n-th value (counting from 1) and returns the latest.
  const T& waitFor(int n) {
    EXPECT_TRUE(testing_support::waitUntil([&] { return values.size() >= n || !errors.isEmpty(); }))
        << "no value " << n;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("; ")).toStdString();
    static const T empty{};
    return values.isEmpty() ? empty : values.last();
  }
};

// Raw sqlite3 on a file, for building fixtures the way older versions left them.
class RawFile {
 public:
  explicit RawFile(const QString& path) {
    if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) ADD_FAILURE() << "open failed";
  }
  ~RawFile() { sqlite3_close(db_); }
  void exec(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql.toStdString() << ": " << (error ? error : "?");
      sqlite3_free(error);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

// What a version-1 file held: the tables without the columns later versions
// add, and the journal mirror with unconditional triggers.
inline void writeVersion1(const QString& path) {
  RawFile f(path);
  f.exec(
      "CREATE TABLE governing_values (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
      "statement TEXT NOT NULL DEFAULT '', rank INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE goals (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, value_id INTEGER REFERENCES "
      "governing_values (id), parent_goal_id INTEGER, title TEXT NOT NULL, type TEXT NOT NULL DEFAULT 'mid', "
      "deadline INTEGER, progress INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0 CHECK (archived IN "
      "(0, 1)));"
      "CREATE TABLE tasks (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, goal_id INTEGER REFERENCES goals (id), "
      "date INTEGER, priority TEXT NOT NULL DEFAULT 'B', sort_order INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL "
      "DEFAULT 'open', forwarded_to_task_id INTEGER, title TEXT NOT NULL, created_at INTEGER NOT NULL DEFAULT "
      "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), completed_at INTEGER);"
      "CREATE TABLE appointments (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, date INTEGER NOT NULL, start_minute "
      "INTEGER NOT NULL, end_minute INTEGER NOT NULL, title TEXT NOT NULL, note TEXT NOT NULL DEFAULT '');"
      "CREATE TABLE journal_entries (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, date INTEGER NOT NULL UNIQUE, "
      "content TEXT NOT NULL);"
      "CREATE TABLE index_entries (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, month TEXT NOT NULL, date INTEGER "
      "NOT NULL, summary TEXT NOT NULL, journal_entry_id INTEGER NOT NULL REFERENCES journal_entries (id) ON DELETE "
      "CASCADE);"
      "CREATE TABLE weekly_items (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, week_start INTEGER NOT NULL, title "
      "TEXT NOT NULL, goal_id INTEGER, sort_order INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'open');"
      "CREATE TABLE weekly_notes (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, week_start INTEGER NOT NULL UNIQUE, "
      "summary TEXT NOT NULL);"
      "CREATE VIRTUAL TABLE journal_fts USING fts5(content, tokenize='unicode61');"
      "CREATE TRIGGER journal_entries_ai AFTER INSERT ON journal_entries BEGIN INSERT INTO journal_fts(rowid, "
      "content) VALUES (new.id, new.content); END;"
      "CREATE TRIGGER journal_entries_au AFTER UPDATE ON journal_entries BEGIN DELETE FROM journal_fts WHERE rowid = "
      "old.id; INSERT INTO journal_fts(rowid, content) VALUES (new.id, new.content); END;"
      "CREATE TRIGGER journal_entries_ad AFTER DELETE ON journal_entries BEGIN DELETE FROM journal_fts WHERE rowid = "
      "old.id; END;"
      "PRAGMA user_version = 1;");
}

}  // namespace store_test
