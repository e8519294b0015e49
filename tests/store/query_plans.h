#pragma once
// What the store's own code asks SQLite, and how SQLite answers it.
//
// Capture records every statement the database worker runs (as prepared,
// with its ? marks), so a test checks the queries the code really makes
// instead of copies that drift from it. fullScans() names the plan steps
// that read a whole table: a SCAN of a table, unless it goes through a
// partial index, which holds only the rows the statement asks for.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QStringList>
#include <mutex>

#include "data/app_database.h"
#include "support/wait.h"

namespace query_plans {

class Capture {
 public:
  explicit Capture(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {
    testing_support::await(db_->run([this](kit::SqlConnection& c) {
      sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &Capture::traced, this);
    }));
  }
  ~Capture() {
    testing_support::waitFor(
        db_->run([](kit::SqlConnection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }));
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The statements run since the last take, each once, in the order first
  // run; transaction brackets and pragmas left out.
  QStringList take() {
    std::lock_guard lock(mutex_);
    return std::exchange(statements_, {});
  }

 private:
  static int traced(unsigned, void* self, void* stmt, void* text) {
    // Statements inside a trigger come as "-- ..." comments; they are the
    // schema's own, not the code's.
    if (static_cast<const char*>(text)[0] == '-') return 0;
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).simplified();
    static const QRegularExpression bracket(QStringLiteral("^(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE|PRAGMA)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (bracket.match(sql).hasMatch()) return 0;
    auto* capture = static_cast<Capture*>(self);
    std::lock_guard lock(capture->mutex_);
    if (!capture->statements_.contains(sql)) capture->statements_ << sql;
    return 0;
  }

  std::shared_ptr<AppDatabase> db_;
  std::mutex mutex_;
  QStringList statements_;
};

// The detail lines of EXPLAIN QUERY PLAN (parameters unbound).
inline QStringList plan(AppDatabase& db, const QString& statement) {
  return testing_support::await(db.run([statement](kit::SqlConnection& c) {
    QStringList lines;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = (QStringLiteral("EXPLAIN QUERY PLAN ") + statement).toUtf8();
    if (sqlite3_prepare_v2(c.handle(), sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      lines << QStringLiteral("cannot explain: ") + QString::fromUtf8(sqlite3_errmsg(c.handle()));
      return lines;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW)
      lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return lines;
  }));
}

inline QStringList fullScans(AppDatabase& db, const QStringList& planLines) {
  const QStringList partial = testing_support::await(db.run([](kit::SqlConnection& c) {
    QStringList names;
    for (const auto& row :
         c.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE '% WHERE %'")))
      names << row.text(QStringLiteral("name"));
    return names;
  }));
  static const QRegularExpression scan(
      QStringLiteral("^SCAN (\\w+)(?: USING (?:COVERING )?INDEX (\\w+))?"));
  QStringList out;
  for (const QString& line : planLines) {
    const auto m = scan.match(line);
    if (line.startsWith(QStringLiteral("cannot explain"))) out << line;
    if (!m.hasMatch() || m.captured(1) == QLatin1String("CONSTANT")) continue;
    if (!m.captured(2).isEmpty() && partial.contains(m.captured(2))) continue;
    out << line;
  }
  return out;
}

}  // namespace query_plans
