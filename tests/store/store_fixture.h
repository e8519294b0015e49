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

  template <class F>
  auto sql(F job) {
    return await(db->run(std::move(job)));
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

  QTemporaryDir dir;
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

// Lets queued work and its notices land.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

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

}  // namespace store_test
