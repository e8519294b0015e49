#include "services/sync/sync_codec_core.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/date_ext.h"
#include "common/uuid.h"
#include "data/field_table.h"
#include "services/sync/e2ee_crypto.h"

namespace sync_codec {
namespace {

using fields::ColumnInfo;
using fields::Kind;
using fields::TableInfo;

QString s(const char* text) { return QString::fromLatin1(text); }

// ---- the tables as the codec sees them, by collection rank ----

// The order a page is applied in, so a row's targets are written before it.
constexpr const char* kByRank[] = {"governing_values", "goals",         "journal_entries",
                                   "tasks",            "appointments",  "index_entries",
                                   "weekly_items",     "weekly_notes",  "appendix_pages"};
constexpr int kRanks = 9;
constexpr int kUnknownRank = 99;
enum Rank : int {
  kValues = 0,
  kGoals = 1,
  kJournal = 2,
  kTasks = 3,
  kAppointments = 4,
  kIndexEntries = 5,
  kWeeklyItems = 6,
  kWeeklyNotes = 7,
  kAppendixPages = 8,
};

struct Layout {
  const TableInfo* info = nullptr;
  QString name;
  int rank = 0;
  QString selectByUuid;  // what the merge rules read of a local row
  QString idByUuid;
  std::vector<int> wire;        // positions in info->columns of the payload's columns
  std::vector<int> references;  // the subset that names another row
  bool isTarget = false;        // some table points at this one
  const char* dayColumn = nullptr;  // one row per day or week: merged by it

  const ColumnInfo& at(int i) const { return info->columns[static_cast<size_t>(i)]; }
  int position(const char* sql) const {
    for (size_t i = 0; i < info->columns.size(); ++i)
      if (info->columns[i].sql == QLatin1String(sql)) return static_cast<int>(i);
    return -1;
  }
};

const std::array<Layout, kRanks>& layouts() {
  static const std::array<Layout, kRanks> all = [] {
    std::array<Layout, kRanks> out;
    QSet<QString> targets;
    for (const TableInfo& t : fields::all())
      for (const ColumnInfo& c : t.columns)
        if (!c.target.isEmpty()) targets.insert(c.target);
    for (int rank = 0; rank < kRanks; ++rank) {
      Layout& l = out[static_cast<size_t>(rank)];
      l.name = s(kByRank[rank]);
      l.info = fields::table(l.name);
      l.rank = rank;
      l.idByUuid = QStringLiteral("SELECT id FROM ") + l.name + QStringLiteral(" WHERE uuid = ?");
      for (size_t i = 0; i < l.info->columns.size(); ++i) {
        const ColumnInfo& c = l.info->columns[i];
        if (c.wire.empty()) continue;
        l.wire.push_back(static_cast<int>(i));
        if (!c.target.isEmpty()) l.references.push_back(static_cast<int>(i));
      }
      l.isTarget = targets.contains(l.name);
      // The stamp, the id and the references a re-applied record may still
      // have to link; an appointment's rules also read its day and rock week.
      QStringList read{QStringLiteral("id"), QStringLiteral("updated_at")};
      for (int i : l.references) read << l.at(i).sql;
      if (rank == kAppointments) read << QStringLiteral("date") << QStringLiteral("rock_week");
      l.selectByUuid = QStringLiteral("SELECT ") + read.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + l.name +
                       QStringLiteral(" WHERE uuid = ?");
      if (rank == kJournal) l.dayColumn = "date";
      if (rank == kWeeklyNotes) l.dayColumn = "week_start";
    }
    return out;
  }();
  return all;
}

const Layout& layout(int rank) { return layouts()[static_cast<size_t>(rank)]; }
const Layout& layoutOf(const QString& table) { return layout(collectionRank(table)); }

// The days and instants a row cannot be without: a record that lacks one
// leaves the stored value as it is (what the collection does without it is
// the collection's own rule, below).
bool keepsStoredWhenAbsent(const ColumnInfo& c) { return (c.kind == Kind::Day || c.kind == Kind::Time) && !c.nullable; }

// ---- reading payload values by type ----

const Json* find(const Json& payload, const std::string& key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(const std::string& key) { throw PayloadTypeError("payload field of the wrong type: " + key); }

// Text or null; anything else fails the page.
std::optional<QString> readText(const Json& payload, const std::string& key) {
  const Json* v = find(payload, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrongType(key);
  const auto& text = v->get_ref<const std::string&>();
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<qint64> readNumber(const Json& payload, const std::string& key) {
  const Json* v = find(payload, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) wrongType(key);
  auto n = wire::truncatedInt(*v);
  if (!n) wrongType(key);
  return n;
}

// The widest span a date-time holds: a hundred million days either side of
// the epoch. A number beyond it is no date at all, as text would not be.
constexpr qint64 kMaxDateMs = 100'000'000LL * 86'400'000LL;

// Milliseconds on the wire, whole seconds in the column.
std::optional<qint64> readDateSeconds(const Json& payload, const std::string& key) {
  auto ms = readNumber(payload, key);
  if (!ms) return std::nullopt;
  if (*ms > kMaxDateMs || *ms < -kMaxDateMs) wrongType(key);
  return *ms / 1000;
}

// A flag is set only by JSON true.
bool readFlag(const Json& payload, const std::string& key) {
  const Json* v = find(payload, key);
  return v && v->is_boolean() && v->get<bool>();
}

// A payload that names none of its collection's fields says nothing about
// the row: applied, it would write every column's fallback over real text.
bool saysAnything(const Layout& l, const Json& payload) {
  if (!payload.is_object()) return false;
  for (int i : l.wire)
    if (payload.contains(l.at(i).wire)) return true;
  return false;
}

qint64 stamp(const kit::SqlRow& row) { return row.value(QStringLiteral("updated_at")).toLongLong(); }
qint64 rowId(const kit::SqlRow& row) { return row.value(QStringLiteral("id")).toLongLong(); }

// ---- the codec's bookkeeping, kept in the same file as the rows ----

// Links that wait for their target: the row that names it, the column and
// the target. An index entry cannot be written without its journal entry, so
// it waits whole, as its record.
//
// Journal days merged by date: a uuid another device gave a day that this
// device already had an entry for, and the day, so references to it find the
// entry that holds that day.
//
// Made by the codec the first time it runs, so a file that never syncs holds
// exactly the program's own tables.
constexpr const char* kBookkeeping[] = {
    "CREATE TABLE IF NOT EXISTS sync_waiting_links (table_name TEXT NOT NULL, uuid TEXT NOT NULL, "
    "column_name TEXT NOT NULL, target_table TEXT NOT NULL, target_uuid TEXT NOT NULL, record TEXT, "
    " PRIMARY KEY (table_name, uuid, column_name)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS sync_merged_uuids (table_name TEXT NOT NULL, uuid TEXT NOT NULL, day INTEGER NOT NULL, "
    "PRIMARY KEY (table_name, uuid)) WITHOUT ROWID",
};

void ensureBookkeeping(Sql& sql) {
  for (const char* statement : kBookkeeping) sql.execute({}, s(statement), {});
}

struct Link {
  QString table;
  QString uuid;
  QString column;
  QString targetTable;
  QString targetUuid;
  std::optional<SyncRecord> record;  // an index entry not yet written
};

QString linkKey(const QString& table, const QString& uuid, const QString& column) {
  return table + QChar(0x1f) + uuid + QChar(0x1f) + column;
}
QString targetKey(const QString& table, const QString& uuid) { return table + QChar(0x1f) + uuid; }

std::string utf8(std::string_view v) { return std::string(v); }
QString qtext(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }

// ---- the page applier ----

struct Column {
  int position;  // in the table's columns
  QVariant value;
};

}  // namespace

struct PageApplier::State {
  explicit State(Sql& s) : sql(s) {}

  Sql& sql;
  QHash<QString, Link> links;             // by linkKey
  QMultiHash<QString, QString> byTarget;  // targetKey -> linkKey
  QSet<QString> ready;                    // targets that arrived this page with links waiting for them
  std::vector<Link> recordLinks;          // the references of the record being written
  QHash<quint64, QString> writeSql;       // statements by shape

  void load() {
    sql.scan(QStringLiteral("SELECT table_name, uuid, column_name, target_table, target_uuid, record "
                            "FROM sync_waiting_links"),
             {}, [&](Cursor& c) {
               while (c.next()) {
                 Link l{qtext(c.text(0)), qtext(c.text(1)), qtext(c.text(2)), qtext(c.text(3)), qtext(c.text(4)),
                        std::nullopt};
                 if (!c.isNull(5)) {
                   const std::string_view text = c.text(5);
                   const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
                   try {
                     l.record = SyncRecord::fromJson(json);
                   } catch (...) {
                     continue;  // nothing this build can read; it stays as it is
                   }
                 }
                 remember(std::move(l));
               }
             });
  }

  void remember(Link l) {
    const QString key = linkKey(l.table, l.uuid, l.column);
    forget(key);
    byTarget.insert(targetKey(l.targetTable, l.targetUuid), key);
    links.insert(key, std::move(l));
  }
  void forget(const QString& key) {
    auto it = links.find(key);
    if (it == links.end()) return;
    byTarget.remove(targetKey(it->targetTable, it->targetUuid), key);
    links.erase(it);
  }

  void wait(Link l) {
    sql.execute({},
                QStringLiteral("INSERT OR REPLACE INTO sync_waiting_links (table_name, uuid, column_name, target_table, "
                               "target_uuid, record) VALUES (?, ?, ?, ?, ?, ?)"),
                {l.table, l.uuid, l.column, l.targetTable, l.targetUuid,
                 l.record ? QVariant(QString::fromStdString(l.record->toJson().dump())) : QVariant()});
    remember(std::move(l));
  }
  void stopWaiting(const QString& table, const QString& uuid, const QString& column) {
    const QString key = linkKey(table, uuid, column);
    if (!links.contains(key)) return;
    sql.execute({}, QStringLiteral("DELETE FROM sync_waiting_links WHERE table_name = ? AND uuid = ? AND column_name = ?"),
                {table, uuid, column});
    forget(key);
  }

  // A row of `table` with this uuid is now here, or a uuid was merged into
  // a row that is.
  void arrived(const Layout& l, const QString& uuid) {
    if (!l.isTarget || byTarget.isEmpty()) return;
    const QString key = targetKey(l.name, uuid);
    if (byTarget.contains(key)) ready.insert(key);
  }

  std::optional<kit::SqlRow> row(const Layout& l, const QString& uuid) {
    auto rows = sql.select(l.selectByUuid, {uuid});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
  }

  // The target's id by uuid; for a table merged by day, also a uuid this
  // device merged into the row that holds its day.
  std::optional<qint64> lookup(const Layout& target, const QString& uuid) {
    auto rows = sql.select(target.idByUuid, {uuid});
    if (!rows.isEmpty()) return rows.first().value(QStringLiteral("id")).toLongLong();
    if (!target.dayColumn) return std::nullopt;
    auto merged = sql.select(QStringLiteral("SELECT day FROM sync_merged_uuids WHERE table_name = ? AND uuid = ?"),
                             {target.name, uuid});
    if (merged.isEmpty()) return std::nullopt;
    auto holder = sql.select(QStringLiteral("SELECT id FROM ") + target.name + QStringLiteral(" WHERE ") +
                                 s(target.dayColumn) + QStringLiteral(" = ?"),
                             {merged.first().value(QStringLiteral("day"))});
    if (holder.isEmpty()) return std::nullopt;
    return holder.first().value(QStringLiteral("id")).toLongLong();
  }

  void merged(const Layout& l, const QString& uuid, qint64 day) {
    if (!l.isTarget) return;  // nothing points at a week note
    sql.execute({}, QStringLiteral("INSERT OR REPLACE INTO sync_merged_uuids (table_name, uuid, day) VALUES (?, ?, ?)"),
                {l.name, uuid, day});
    arrived(l, uuid);
  }

  // A reference given as a uuid: the target's id, or NULL and a link that waits.
  void ref(std::vector<Column>& cols, const Layout& l, const SyncRecord& r, int position) {
    const ColumnInfo& c = l.at(position);
    auto uuid = readText(r.payload, c.wire);
    if (!uuid) {
      cols.push_back({position, QVariant()});
      return;
    }
    auto id = lookup(layoutOf(c.target), *uuid);
    cols.push_back({position, id ? QVariant(*id) : QVariant()});
    if (!id) recordLinks.push_back(Link{l.name, r.uuid, c.sql, c.target, *uuid, std::nullopt});
  }

  // The columns a record writes, as its table's fields say: each payload key
  // read by its column's kind, a missing key writing the column's fallback
  // (NULL, empty text, the code's default, 0 or false), except the days a
  // row cannot be without, which are written only when given. Columns named
  // in `own` are left to the collection's own rules.
  std::vector<Column> columnsOf(const Layout& l, const SyncRecord& r, std::initializer_list<const char*> own = {}) {
    std::vector<Column> cols;
    cols.reserve(l.wire.size() + 4);
    const Json& p = r.payload;
    for (int position : l.wire) {
      const ColumnInfo& c = l.at(position);
      if (std::any_of(own.begin(), own.end(), [&](const char* name) { return c.sql == QLatin1String(name); })) continue;
      if (!c.target.isEmpty()) {
        ref(cols, l, r, position);
        continue;
      }
      switch (c.kind) {
        case Kind::Text:
        case Kind::Code: {
          auto text = readText(p, c.wire);
          cols.push_back({position, text ? QVariant(*text) : c.nullable ? QVariant() : QVariant(c.fallback)});
          break;
        }
        case Kind::Integer: {
          auto n = readNumber(p, c.wire);
          cols.push_back({position, n ? QVariant(*n) : c.nullable ? QVariant() : QVariant(qint64(0))});
          break;
        }
        case Kind::Flag: cols.push_back({position, readFlag(p, c.wire) ? 1 : 0}); break;
        case Kind::Day:
        case Kind::Time: {
          auto seconds = readDateSeconds(p, c.wire);
          if (seconds)
            cols.push_back({position, *seconds});
          else if (!keepsStoredWhenAbsent(c))
            cols.push_back({position, QVariant()});
          break;
        }
      }
    }
    return cols;
  }

  static bool has(const std::vector<Column>& cols, int position) {
    return std::any_of(cols.begin(), cols.end(), [&](const Column& c) { return c.position == position; });
  }

  enum class Decision { Insert, Update, Skip };
  // A tombstone for a row never seen here is kept as a deleted row: other
  // rows may point at it, and a later restore must find their links intact.
  static Decision decide(const std::optional<kit::SqlRow>& local, const SyncRecord& r) {
    if (!local) return Decision::Insert;
    return stamp(*local) < r.updatedAt ? Decision::Update : Decision::Skip;
  }

  const QString& statement(const Layout& l, Decision d, const std::vector<Column>& cols) {
    // A shape is the table, the kind of write and the columns in order; a
    // table has fewer than 15 columns, so each fits in four bits.
    quint64 shape = (quint64(l.rank) << 1) | (d == Decision::Insert ? 1 : 0);
    for (const Column& c : cols) shape = (shape << 4) | quint64(c.position + 1);
    shape |= quint64(cols.size()) << 58;
    auto it = writeSql.constFind(shape);
    if (it != writeSql.constEnd()) return *it;
    QStringList names;
    for (const Column& c : cols) names << l.at(c.position).sql;
    QString text;
    if (d == Decision::Insert) {
      QStringList marks;
      for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
      text = QStringLiteral("INSERT INTO ") + l.name + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
             QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    } else {
      text = QStringLiteral("UPDATE ") + l.name + QStringLiteral(" SET ") + names.join(QStringLiteral(" = ?, ")) +
             QStringLiteral(" = ? WHERE id = ?");
    }
    return *writeSql.insert(shape, text);
  }

  void write(const Layout& l, const SyncRecord& r, Decision d, std::optional<qint64> id, std::vector<Column> cols) {
    static const int kUuid = layout(0).position("uuid");
    static const int kUpdatedAt = layout(0).position("updated_at");
    static const int kDeleted = layout(0).position("sync_deleted");
    cols.insert(cols.begin(), {{kUuid, r.uuid}, {kUpdatedAt, r.updatedAt}, {kDeleted, r.deleted ? 1 : 0}});
    QVariantList args;
    args.reserve(static_cast<qsizetype>(cols.size()) + 1);
    for (const Column& c : cols) args << c.value;
    if (d == Decision::Update) args << *id;
    sql.execute(l.name, statement(l, d, cols), args);
    // This write decides the record's references: links that waited for
    // the same row and columns are superseded.
    if (!links.isEmpty()) {
      for (int position : l.references)
        if (has(cols, position)) stopWaiting(l.name, r.uuid, l.at(position).sql);
    }
    for (Link& link : recordLinks) wait(std::move(link));
    recordLinks.clear();
    arrived(l, r.uuid);
  }

  // A record already held with its stamp: the row is what the record says,
  // except a reference whose target was not here when it was written. Pages
  // applied again (after a kill, or a reset of the pull position) so link
  // what the first pass could not.
  void relink(const Layout& l, const SyncRecord& r, const kit::SqlRow& local) {
    for (int position : l.references) {
      const ColumnInfo& c = l.at(position);
      if (!local.isNull(c.sql)) continue;
      // Outside calendars send no goal: a missing key names nothing.
      if (l.rank == kAppointments && !find(r.payload, c.wire)) continue;
      auto uuid = readText(r.payload, c.wire);
      if (!uuid) continue;
      if (auto id = lookup(layoutOf(c.target), *uuid)) {
        sql.execute(l.name,
                    QStringLiteral("UPDATE ") + l.name + QStringLiteral(" SET ") + c.sql +
                        QStringLiteral(" = ? WHERE id = ? AND updated_at = ?"),
                    {*id, rowId(local), r.updatedAt});
        stopWaiting(l.name, r.uuid, c.sql);
      } else if (!links.contains(linkKey(l.name, r.uuid, c.sql))) {
        wait(Link{l.name, r.uuid, c.sql, c.target, *uuid, std::nullopt});
      }
    }
  }

  // The common rule: found by uuid, the newer stamp wins.
  void simple(const Layout& l, const SyncRecord& r, const std::function<void(std::vector<Column>&)>& adjust = {}) {
    auto local = row(l, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) {
      if (stamp(*local) == r.updatedAt) relink(l, r, *local);
      return;
    }
    recordLinks.clear();
    std::vector<Column> cols = columnsOf(l, r);
    if (adjust) adjust(cols);
    write(l, r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  void task(const Layout& l, const SyncRecord& r) {
    static const int kCreatedAt = l.position("created_at");
    simple(l, r, [](std::vector<Column>& cols) {
      // A task always has a creation time; one that arrives without it was
      // made now as far as this device knows.
      if (!has(cols, kCreatedAt)) cols.push_back({kCreatedAt, uuid::syncNowMs() / 1000});
    });
  }

  void appointment(const Layout& l, const SyncRecord& r) {
    static const int kGoal = l.position("goal_id");
    static const int kRockWeek = l.position("rock_week");
    const auto& p = r.payload;
    auto dateSeconds = readDateSeconds(p, "date");
    if (!dateSeconds) return;  // an appointment without a day cannot be shown anywhere
    auto local = row(l, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) {
      if (stamp(*local) == r.updatedAt) relink(l, r, *local);
      return;
    }
    recordLinks.clear();
    std::vector<Column> cols = columnsOf(l, r, {"goal_id", "rock_week"});
    // Outside calendars send neither the goal nor the rock week: a missing
    // key keeps what the row has.
    if (find(p, "goalUuid")) {
      ref(cols, l, r, kGoal);
    } else if (!local) {
      cols.push_back({kGoal, QVariant()});
    }
    if (find(p, "rockWeek")) {
      auto week = readText(p, "rockWeek");
      cols.push_back({kRockWeek, week ? QVariant(*week) : QVariant()});
    } else if (!local) {
      cols.push_back({kRockWeek, QVariant()});
    } else {
      // Outside calendars know nothing of big rocks: a rock moved to another
      // day follows its appointment into that day's week.
      const QVariant stored = local->value(QStringLiteral("rock_week"));
      if (!stored.isNull()) {
        const QDate oldDay = date_ext::fromStoredSeconds(local->value(QStringLiteral("date")).toLongLong());
        const QDate newDay = date_ext::fromStoredSeconds(*dateSeconds);
        if (oldDay != newDay && newDay.isValid()) {
          cols.push_back({kRockWeek, OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(newDay))});
        }
      }
    }
    write(l, r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  // journal_entries and weekly_notes: one row per day or week.
  void byDate(const Layout& l, const SyncRecord& r) {
    const int dayPosition = l.position(l.dayColumn);
    const QString dayColumn = s(l.dayColumn);
    auto dateSeconds = readDateSeconds(r.payload, l.at(dayPosition).wire);
    auto columns = [&](std::optional<qint64> ownId) {
      std::vector<Column> cols;
      if (dateSeconds) {
        // The day may already belong to another row; moving onto it would
        // break the one-row-per-day rule and fail every later sync, so such
        // a row keeps its own day.
        bool taken = false;
        if (ownId) {
          auto other = sql.select(QStringLiteral("SELECT id FROM ") + l.name + QStringLiteral(" WHERE ") + dayColumn +
                                      QStringLiteral(" = ? AND id <> ?"),
                                  {*dateSeconds, *ownId});
          taken = !other.isEmpty();
        }
        if (!taken) cols.push_back({dayPosition, *dateSeconds});
      }
      for (Column& c : columnsOf(l, r, {l.dayColumn})) cols.push_back(std::move(c));
      return cols;
    };
    if (auto local = row(l, r.uuid)) {
      if (stamp(*local) >= r.updatedAt) return;
      write(l, r, Decision::Update, rowId(*local), columns(rowId(*local)));
      return;
    }
    if (!dateSeconds) return;
    auto same = sql.select(QStringLiteral("SELECT * FROM ") + l.name + QStringLiteral(" WHERE ") + dayColumn +
                               QStringLiteral(" = ?"),
                           {*dateSeconds});
    if (same.isEmpty()) {
      // A tombstone is kept while its day is free, so index entries that
      // point at it still find it.
      write(l, r, Decision::Insert, std::nullopt, columns(std::nullopt));
      return;
    }
    if (r.deleted) return;
    // Two devices wrote the same day: one row holds it under one uuid, and
    // the other uuid is remembered, so what the other device linked to it
    // links to this row.
    const kit::SqlRow& holder = same.first();
    if (stamp(holder) < r.updatedAt) {
      const QString displaced = holder.value(QStringLiteral("uuid")).toString();
      write(l, r, Decision::Update, rowId(holder), columns(rowId(holder)));
      merged(l, displaced, *dateSeconds);
    } else {
      merged(l, r.uuid, *dateSeconds);
    }
  }

  // Kept until its journal entry arrives, on a later page or in a later run;
  // of two versions the newer waits.
  void park(const Layout& l, const SyncRecord& r, const QString& journalUuid) {
    static const QString kColumn = QStringLiteral("journal_entry_id");
    auto it = links.constFind(linkKey(l.name, r.uuid, kColumn));
    if (it != links.constEnd() && it->record && it->record->updatedAt >= r.updatedAt) return;
    wait(Link{l.name, r.uuid, kColumn, s("journal_entries"), journalUuid, r});
  }

  void indexEntry(const Layout& l, const SyncRecord& r) {
    static const int kJournalColumn = l.position("journal_entry_id");
    const auto& p = r.payload;
    auto local = row(l, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;  // its journal entry is never empty: nothing to link
    auto journalUuid = readText(p, "journalEntryUuid");
    std::optional<qint64> journalId = journalUuid ? lookup(layout(kJournal), *journalUuid) : std::nullopt;
    auto dateSeconds = readDateSeconds(p, "date");
    if (d == Decision::Insert && (!journalId || !dateSeconds)) {
      if (journalUuid && !journalId && dateSeconds) park(l, r, *journalUuid);
      return;
    }
    recordLinks.clear();
    // The journal entry is looked up directly: an entry cannot exist without it.
    std::vector<Column> cols = columnsOf(l, r, {"journal_entry_id"});
    if (journalId) {
      cols.push_back({kJournalColumn, *journalId});
    } else if (journalUuid) {
      recordLinks.push_back(Link{l.name, r.uuid, l.at(kJournalColumn).sql, s("journal_entries"), *journalUuid, std::nullopt});
    }
    write(l, r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  void weeklyItem(const Layout& l, const SyncRecord& r) {
    if (!readDateSeconds(r.payload, "weekStart")) return;
    simple(l, r);
  }

  void appendixPage(const Layout& l, const SyncRecord& r) {
    auto local = row(l, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;
    if (d == Decision::Insert && !readDateSeconds(r.payload, "journalDate")) return;
    recordLinks.clear();
    write(l, r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, columnsOf(l, r));
  }

  // A tombstone whose payload names nothing deletes the row and keeps its fields.
  void deleteOnly(const Layout& l, const SyncRecord& r) {
    auto local = row(l, r.uuid);
    if (!local || stamp(*local) >= r.updatedAt) return;
    sql.execute(l.name,
                QStringLiteral("UPDATE ") + l.name + QStringLiteral(" SET updated_at = ?, sync_deleted = 1 WHERE id = ?"),
                {r.updatedAt, rowId(*local)});
  }

  void apply(int rank, const SyncRecord& r) {
    const Layout& l = layout(rank);
    if (!saysAnything(l, r.payload)) {
      if (r.deleted) deleteOnly(l, r);
      return;
    }
    switch (rank) {
      case kValues:
      case kGoals: return simple(l, r);
      case kTasks: return task(l, r);
      case kAppointments: return appointment(l, r);
      case kJournal:
      case kWeeklyNotes: return byDate(l, r);
      case kIndexEntries: return indexEntry(l, r);
      case kWeeklyItems: return weeklyItem(l, r);
      case kAppendixPages: return appendixPage(l, r);
      default: return;
    }
  }

  // Every link whose target this page brought: a reference is set, a
  // waiting index entry is written.
  void finishPage() {
    while (!ready.isEmpty()) {
      const QString target = *ready.begin();
      ready.erase(ready.begin());
      const QList<QString> keys = byTarget.values(target);
      for (const QString& key : keys) {
        auto it = links.constFind(key);
        if (it == links.constEnd()) continue;
        const Link link = *it;
        const Layout& l = layoutOf(link.table);
        if (link.record) {
          stopWaiting(link.table, link.uuid, link.column);
          indexEntry(l, *link.record);
          continue;
        }
        auto id = lookup(layoutOf(link.targetTable), link.targetUuid);
        if (!id) continue;
        // Only into a column still empty: a target chosen here meanwhile
        // wins. Any other local edit went out naming this target (see
        // changesSince), so linking it loses nothing; updated_at stays, as
        // the link is what the row already said.
        sql.execute(link.table,
                    QStringLiteral("UPDATE ") + link.table + QStringLiteral(" SET ") + link.column +
                        QStringLiteral(" = ? WHERE uuid = ? AND ") + link.column + QStringLiteral(" IS NULL"),
                    {*id, link.uuid});
        stopWaiting(link.table, link.uuid, link.column);
      }
    }
  }
};

PageApplier::PageApplier(Sql& sql) : state_(std::make_unique<State>(sql)) {
  ensureBookkeeping(sql);
  state_->load();
}

PageApplier::~PageApplier() = default;

void PageApplier::applyPage(QList<SyncRecord> records) {
  // Ranks in buckets: records of one collection keep their order in the page.
  std::array<std::vector<qsizetype>, kRanks> byRank;
  for (qsizetype i = 0; i < records.size(); ++i) {
    const int rank = collectionRank(records[i].collection);
    if (rank < kRanks) byRank[static_cast<size_t>(rank)].push_back(i);  // other collections are not this program's
  }
  for (int rank = 0; rank < kRanks; ++rank)
    for (qsizetype i : byRank[static_cast<size_t>(rank)]) state_->apply(rank, records[i]);
  state_->finishPage();
}

const QStringList& tables() {
  static const QStringList all = [] {
    QStringList out;
    for (const TableInfo& t : fields::all()) out << t.name;
    return out;
  }();
  return all;
}

int collectionRank(const QString& collection) {
  static const QHash<QString, int> ranks = [] {
    QHash<QString, int> out;
    for (int rank = 0; rank < kRanks; ++rank) out.insert(s(kByRank[rank]), rank);
    return out;
  }();
  return ranks.value(collection, kUnknownRank);
}

QList<SyncRecord> changesSince(Sql& sql, qint64 since) {
  ensureBookkeeping(sql);
  // A pulled row whose target has not arrived still names it, echoed back or
  // edited here: an empty reference going out with a newer stamp would
  // erase the link on the service and on every device.
  QHash<QString, std::string> named;
  sql.scan(QStringLiteral("SELECT table_name, uuid, column_name, target_uuid FROM sync_waiting_links "
                          "WHERE record IS NULL"),
           {}, [&](Cursor& c) {
             while (c.next()) named.insert(linkKey(qtext(c.text(0)), qtext(c.text(1)), qtext(c.text(2))), utf8(c.text(3)));
           });

  // Id-to-uuid maps of every table a reference points at, deleted rows included.
  std::array<std::unordered_map<qint64, std::string>, kRanks> uuids;
  for (const Layout& l : layouts()) {
    if (!l.isTarget) continue;
    auto& map = uuids[static_cast<size_t>(l.rank)];
    sql.scan(QStringLiteral("SELECT id, uuid FROM ") + l.name, {}, [&](Cursor& c) {
      while (c.next()) map.emplace(c.integer(0), utf8(c.text(1)));
    });
  }

  QList<SyncRecord> out;
  for (const TableInfo& t : fields::all()) {
    const Layout& l = layoutOf(t.name);
    sql.scan(QStringLiteral("SELECT * FROM ") + t.name + QStringLiteral(" WHERE updated_at > ?"), {since}, [&](Cursor& c) {
      // Columns by name once per statement: upgraded files order them differently.
      const int uuidAt = c.column("uuid"), stampAt = c.column("updated_at"), deletedAt = c.column("sync_deleted");
      struct Out {
        const ColumnInfo* info;
        int at;
        const std::unordered_map<qint64, std::string>* targets;
      };
      std::vector<Out> cols;
      for (int position : l.wire) {
        const ColumnInfo& info = l.at(position);
        cols.push_back({&info, c.column(info.sql.toLatin1().constData()),
                        info.target.isEmpty() ? nullptr : &uuids[static_cast<size_t>(collectionRank(info.target))]});
      }
      while (c.next()) {
        SyncRecord record;
        record.collection = t.name;
        record.uuid = qtext(c.text(uuidAt));
        record.updatedAt = c.integer(stampAt);
        record.deleted = c.integer(deletedAt) != 0;
        Json payload = Json::object();
        auto& members = payload.get_ref<Json::object_t&>();
        members.reserve(cols.size());
        for (const Out& col : cols) {
          const ColumnInfo& info = *col.info;
          if (col.at < 0 || c.isNull(col.at)) {
            Json value = nullptr;
            if (col.targets && !named.isEmpty()) {
              auto it = named.constFind(linkKey(t.name, record.uuid, info.sql));
              if (it != named.constEnd()) value = *it;
            }
            members.emplace_back(info.wire, std::move(value));
            continue;
          }
          if (col.targets) {
            auto it = col.targets->find(c.integer(col.at));
            members.emplace_back(info.wire, it == col.targets->end() ? Json(nullptr) : Json(it->second));
            continue;
          }
          switch (info.kind) {
            // Codes go out as stored, known to this build or not.
            case Kind::Text:
            case Kind::Code: members.emplace_back(info.wire, utf8(c.text(col.at))); break;
            case Kind::Integer: members.emplace_back(info.wire, c.integer(col.at)); break;
            case Kind::Flag: members.emplace_back(info.wire, c.integer(col.at) != 0); break;
            case Kind::Day:
            case Kind::Time: members.emplace_back(info.wire, c.integer(col.at) * 1000); break;
          }
        }
        record.payload = std::move(payload);
        out.push_back(std::move(record));
      }
    });
  }
  std::stable_sort(out.begin(), out.end(), [](const SyncRecord& a, const SyncRecord& b) { return a.updatedAt < b.updatedAt; });
  return out;
}

void bumpAllUpdatedAt(Sql& sql, qint64 now) {
  QStringList conditions;
  for (const char* marker : e2ee::kExternalCalendarMarkers) {
    conditions << QStringLiteral("note NOT LIKE '%") + QString::fromUtf8(marker) + QStringLiteral("%'");
  }
  const QString keepsOutsideCalendars = conditions.join(QStringLiteral(" AND "));
  for (const QString& table : tables()) {
    if (table == QLatin1String("appointments")) continue;
    sql.execute(table, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET updated_at = ?"), {now});
  }
  sql.execute(QStringLiteral("appointments"),
              QStringLiteral("UPDATE appointments SET updated_at = ? WHERE ") + keepsOutsideCalendars, {now});
}

}  // namespace sync_codec
