#include "data/app_database.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/uuid.h"
#include "data/codes.h"
#include "data/row_fields.h"
#include "kit/sql/error_text.h"

namespace {

const char* const kTriggerInsert =
    "CREATE TRIGGER journal_entries_ai AFTER INSERT ON journal_entries WHEN new.sync_deleted = 0 BEGIN "
    "INSERT INTO journal_fts(rowid, content) VALUES (new.id, new.content); END";
const char* const kTriggerUpdate =
    "CREATE TRIGGER journal_entries_au AFTER UPDATE ON journal_entries BEGIN "
    "DELETE FROM journal_fts WHERE rowid = old.id; "
    "INSERT INTO journal_fts(rowid, content) SELECT new.id, new.content WHERE new.sync_deleted = 0; END";
const char* const kTriggerDelete =
    "CREATE TRIGGER journal_entries_ad AFTER DELETE ON journal_entries BEGIN "
    "DELETE FROM journal_fts WHERE rowid = old.id; END";

// A lowercase version-4 uuid per row. The variant character uses
// (random() & 3): abs(random()) overflows on the smallest 64-bit integer.
const char* const kUuidExpression =
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || "
    "substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', (random() & 3) + 1, 1) || "
    "substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6)))";

void createSyncIndexes(kit::SqlConnection& c, const QStringList& names) {
  for (const QString& table : names)
    c.executeScript(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_%1_uuid ON %1 (uuid)").arg(table));
}

void createFtsTriggers(kit::SqlConnection& c) {
  c.executeScript(QString::fromLatin1(kTriggerInsert));
  c.executeScript(QString::fromLatin1(kTriggerUpdate));
}

// The current definition of a table, from its field table. Fresh files get
// exactly these column orders; upgraded files have the later columns at the end.
void createTable(kit::SqlConnection& c, const QString& name) {
  c.executeScript(fields::table(name)->createStatement());
}

// The lookups the screens and the sync make, so a live query re-run after
// every write costs what its answer costs rather than what the history does.
// They are plain indexes, made on every open when missing: the version stays
// 6, and a build without them opens the file as it is.
QStringList lookupIndexes() {
  const QString open = codes::text(TaskStatus::Open);
  QStringList out{
      // A day's tasks and a range of days, in list order; also the undated
      // tasks of one priority when the edit sheet files a task at its end.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tasks_day ON tasks (date, priority, sort_order)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tasks_rock_week ON tasks (rock_week)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tasks_goal ON tasks (goal_id, created_at)"),
      // The master list: only the undated open tasks, oldest first; the undated
      // tasks already done or cancelled stay out of it however many there are.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tasks_master ON tasks (created_at) "
                     "WHERE date IS NULL AND status = '%1' AND sync_deleted = 0")
          .arg(open),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_appointments_day ON appointments (date, start_minute)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_appointments_rock_week ON appointments (rock_week)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goals_value ON goals (value_id)"),
      // The foreign-key checks of journal writes look for the entry's index
      // entries (SQLite reads the child table for each new journal entry).
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_index_entries_journal ON index_entries (journal_entry_id)"),
      // The lists of all live rows read only the live rows.
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goals_active ON goals (id) WHERE archived = 0 AND sync_deleted = 0"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_governing_values_live ON governing_values (rank) "
                     "WHERE sync_deleted = 0"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_index_entries_live ON index_entries (month, date) "
                     "WHERE sync_deleted = 0"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS idx_appendix_pages_live ON appendix_pages (created_at, id) "
                     "WHERE sync_deleted = 0"),
  };
  // What changed since the last push.
  for (const QString& table : tables::allNames())
    out << QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_updated_at ON %1 (updated_at)").arg(table);
  return out;
}

void createLookupIndexes(kit::SqlConnection& c) {
  static const QStringList statements = lookupIndexes();
  for (const QString& sql : statements) c.executeScript(sql);
}

void create(kit::SqlConnection& c) {
  for (const QString& table : tables::allNames()) createTable(c, table);
  createSyncIndexes(c, tables::allNames());
  c.executeScript(QStringLiteral("CREATE VIRTUAL TABLE journal_fts USING fts5(content, tokenize='unicode61')"));
  c.executeScript(QString::fromLatin1(kTriggerDelete));
  createFtsTriggers(c);
}

void migrateToV2(kit::SqlConnection& c) {
  const qint64 now = uuid::syncNowMs();
  const QStringList eight = tables::allNames().mid(0, 8);
  for (const QString& table : eight) {
    c.executeScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN uuid TEXT NOT NULL DEFAULT ''").arg(table));
    c.executeScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0").arg(table));
    c.executeScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN sync_deleted INTEGER NOT NULL DEFAULT 0").arg(table));
    c.executeScript(QStringLiteral("UPDATE %1 SET uuid = %2, updated_at = %3")
                        .arg(table, QString::fromLatin1(kUuidExpression), QString::number(now)));
  }
  createSyncIndexes(c, eight);
  c.executeScript(QStringLiteral("DROP TRIGGER IF EXISTS journal_entries_ai"));
  c.executeScript(QStringLiteral("DROP TRIGGER IF EXISTS journal_entries_au"));
  createFtsTriggers(c);
}

void migrateToV3(kit::SqlConnection& c) {
  c.executeScript(QStringLiteral("ALTER TABLE weekly_notes ADD COLUMN plan TEXT NOT NULL DEFAULT ''"));
  AppDatabase::foldWeeklyItemsIntoPlans(c);
}

}  // namespace

// Each week's live items become lines of its plan text; a week whose note
// already has a plan keeps it.
void AppDatabase::foldWeeklyItemsIntoPlans(kit::SqlConnection& c) {
  const QList<kit::SqlRow> items = c.select(QStringLiteral(
      "SELECT week_start, title, status FROM weekly_items WHERE sync_deleted = 0 ORDER BY week_start, sort_order, id"));
  QList<qint64> weeks;
  QHash<qint64, QStringList> lines;
  for (const kit::SqlRow& item : items) {
    const qint64 week = item.integer(QStringLiteral("week_start"));
    if (!lines.contains(week)) weeks.append(week);
    const QString title = item.text(QStringLiteral("title"));
    const bool done = item.text(QStringLiteral("status")) == QStringLiteral("done");
    lines[week].append((done ? QStringLiteral("\u2713 \u00b7 ") : QStringLiteral("\u00b7 ")) + title);
  }
  const qint64 now = uuid::syncNowMs();
  for (qint64 week : weeks) {
    const QString plan = lines.value(week).join(QLatin1Char('\n'));
    auto note = c.selectOptional(QStringLiteral("SELECT id, plan FROM weekly_notes WHERE week_start = ?"),
                                 {QVariant::fromValue(week)});
    if (!note) {
      c.execute(QStringLiteral("INSERT INTO weekly_notes (week_start, summary, plan, uuid, updated_at, sync_deleted) "
                               "VALUES (?, '', ?, ?, ?, 0)"),
                {QVariant::fromValue(week), plan, uuid::generateUuidV4(), QVariant::fromValue(now)});
    } else if (note->text(QStringLiteral("plan")).isEmpty()) {
      c.execute(QStringLiteral("UPDATE weekly_notes SET plan = ?, updated_at = ? WHERE id = ?"),
                {plan, QVariant::fromValue(now), note->value(QStringLiteral("id"))});
    }
  }
}

namespace {

void upgrade(kit::SqlConnection& c, int from) {
  if (from < 2) migrateToV2(c);
  if (from < 3) migrateToV3(c);
  if (from < 4) c.executeScript(QStringLiteral("ALTER TABLE tasks ADD COLUMN rock_week TEXT"));
  if (from < 5) {
    c.executeScript(QStringLiteral("ALTER TABLE appointments ADD COLUMN goal_id INTEGER REFERENCES goals (id)"));
    c.executeScript(QStringLiteral("ALTER TABLE appointments ADD COLUMN rock_week TEXT"));
  }
  if (from < 6) {
    createTable(c, QStringLiteral("appendix_pages"));
    createSyncIndexes(c, {QStringLiteral("appendix_pages")});
  }
}

QString defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QString::fromLatin1(AppDatabase::kFileName));
}

}  // namespace

void AppDatabase::migrate(kit::SqlConnection& connection) {
  // A file at our version needs no write at all, so one the program may not
  // write (read-only permissions or disk) still opens for reading.
  if (connection.userVersion() != schemaVersion) {
    // Create or upgrade and the version stamp commit together: a failure part
    // way leaves the file exactly as it was, and the next open tries again.
    connection.transaction([](kit::SqlConnection& c) {
      const int stored = c.userVersion();
      if (stored == 0)
        create(c);
      else if (stored != schemaVersion)
        upgrade(c, stored);  // a version above ours runs no step
      if (stored != schemaVersion) c.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    });
  }
  // Has no effect inside a transaction, so only after the commit.
  connection.executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
  // The lookup indexes change no result, only how fast live queries re-run:
  // a file that refuses writes (or a full disk) is read by scanning instead.
  try {
    connection.transaction([](kit::SqlConnection& c) { createLookupIndexes(c); });
  } catch (const kit::SqlError&) {
  }
}

AppDatabase::AppDatabase() : path_(defaultPath()) { init(); }

AppDatabase::AppDatabase(QString path) : path_(std::move(path)) { init(); }

AppDatabase::~AppDatabase() = default;

void AppDatabase::init() {
  kit::SqlDatabase::Options options;
  const QString path = path_;
  options.path = [path] {
    const QString folder = QFileInfo(path).absolutePath();
    if (const QString why = kit::makeFolderOrSayWhy(folder); !why.isEmpty())
      throw kit::SqlError(QStringLiteral("无法创建数据目录 %1：%2").arg(folder, why));
    return path;
  };
  options.onOpen = [](kit::SqlConnection& c) { migrate(c); };
  sql_ = std::make_unique<kit::SqlDatabase>(std::move(options));
  // Deleting a journal entry cascades to its index entries.
  sql_->addCascade(QStringLiteral("journal_entries"), QStringLiteral("index_entries"));
}

kit::Subscription AppDatabase::listenTableUpdates(std::function<void(const QSet<QString>&)> onUpdates) const {
  return sql_->listen([onUpdates = std::move(onUpdates)](const QList<kit::TableUpdate>& notices) {
    QSet<QString> names;
    for (const kit::TableUpdate& n : notices)
      if (tables::allNames().contains(n.table)) names.insert(n.table);
    if (!names.isEmpty()) onUpdates(names);
  });
}

kit::Subscription AppDatabase::listenTableUpdateDetails(
    std::function<void(const QList<kit::TableUpdate>&)> onUpdates) const {
  return sql_->listen(std::move(onUpdates));
}

QFuture<void> AppDatabase::close() { return sql_->close(); }
