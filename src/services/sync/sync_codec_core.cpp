#include "services/sync/sync_codec_core.h"

#include <QHash>
#include <algorithm>

#include "common/date_ext.h"
#include "common/uuid.h"
#include "data/field_table.h"
#include "services/sync/e2ee_crypto.h"

namespace sync_codec {
namespace {

using fields::ColumnInfo;
using fields::Kind;
using fields::TableInfo;

// The payload of a table is its field table's wire columns, in column order.
bool onWire(const ColumnInfo& c) { return !c.wire.empty(); }
bool isReference(const ColumnInfo& c) { return !c.target.isEmpty(); }
// The days and instants a row cannot be without: a record that lacks one
// leaves the stored value as it is (what the collection does without it is
// the collection's own rule, below).
bool keepsStoredWhenAbsent(const ColumnInfo& c) {
  return (c.kind == Kind::Day || c.kind == Kind::Time) && !c.nullable;
}

QString s(const char* text) { return QString::fromLatin1(text); }
std::string str(const QString& text) { return text.toStdString(); }

const TableInfo& layout(const QString& table) { return *fields::table(table); }

// ---- reading payload values by type ----

const Json* find(const Json& payload, const std::string& key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(const std::string& key) {
  throw PayloadTypeError("payload field of the wrong type: " + key);
}

// Text or null; anything else fails the page.
std::optional<QString> readText(const Json& payload, const std::string& key) {
  const Json* v = find(payload, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrongType(key);
  return QString::fromStdString(v->get<std::string>());
}

std::optional<qint64> readNumber(const Json& payload, const std::string& key) {
  const Json* v = find(payload, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) wrongType(key);
  auto n = wire::truncatedInt(*v);
  if (!n) wrongType(key);
  return n;
}

// Milliseconds on the wire, whole seconds in the column.
std::optional<qint64> readDateSeconds(const Json& payload, const std::string& key) {
  auto ms = readNumber(payload, key);
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

// A flag is set only by JSON true.
bool readFlag(const Json& payload, const std::string& key) {
  const Json* v = find(payload, key);
  return v && v->is_boolean() && v->get<bool>();
}

QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

qint64 stamp(const kit::SqlRow& row) { return row.value(QStringLiteral("updated_at")).toLongLong(); }
qint64 rowId(const kit::SqlRow& row) { return row.value(QStringLiteral("id")).toLongLong(); }

// ---- the page applier ----

struct Column {
  QString name;
  QVariant value;
};

class PageApplier {
 public:
  PageApplier(Sql& sql, Pending& pending) : sql_(sql), pending_(pending) {}

  void apply(const SyncRecord& r) {
    const QString& c = r.collection;
    if (c == QLatin1String("governing_values") || c == QLatin1String("goals")) return simple(r);
    if (c == QLatin1String("tasks")) return task(r);
    if (c == QLatin1String("appointments")) return appointment(r);
    if (c == QLatin1String("journal_entries")) return byDate(r, "date");
    if (c == QLatin1String("index_entries")) return indexEntry(r);
    if (c == QLatin1String("weekly_items")) return weeklyItem(r);
    if (c == QLatin1String("weekly_notes")) return byDate(r, "week_start");
    if (c == QLatin1String("appendix_pages")) return appendixPage(r);
  }

  // Index entries that waited for their journal entry, then every reference
  // whose target has arrived by now.
  void finishPage() {
    QList<SyncRecord> waiting = std::move(pending_.indexEntries);
    pending_.indexEntries.clear();
    for (const auto& r : waiting) indexEntry(r);
    std::vector<DeferredRef> still;
    for (const auto& ref : pending_.refs) {
      auto target = lookup(ref.targetTable, ref.targetUuid);
      if (!target) {
        still.push_back(ref);
        continue;
      }
      // Only while the row still holds what this pull wrote: a local edit made
      // meanwhile wins, and the fix-up leaves updated_at alone.
      sql_.execute(ref.table,
                   QStringLiteral("UPDATE ") + ref.table + QStringLiteral(" SET ") + ref.column +
                       QStringLiteral(" = ? WHERE uuid = ? AND updated_at = ?"),
                   {*target, ref.uuid, ref.writtenStamp});
    }
    pending_.refs = std::move(still);
  }

 private:
  std::optional<kit::SqlRow> row(const QString& table, const QString& uuid) {
    auto rows = sql_.select(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE uuid = ?"), {uuid});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
  }

  std::optional<qint64> lookup(const QString& table, const QString& uuid) {
    auto rows = sql_.select(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE uuid = ?"), {uuid});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().value(QStringLiteral("id")).toLongLong();
  }

  // A reference given as a uuid: the target's id, or NULL and a fix-up later.
  void ref(std::vector<Column>& cols, const SyncRecord& r, const ColumnInfo& c) {
    auto uuid = readText(r.payload, c.wire);
    if (!uuid) {
      cols.push_back({c.sql, QVariant()});
      return;
    }
    auto id = lookup(c.target, *uuid);
    cols.push_back({c.sql, id ? QVariant(*id) : QVariant()});
    if (!id) refs_.push_back(DeferredRef{r.collection, r.uuid, c.sql, c.target, *uuid, r.updatedAt});
  }

  // The columns a record writes, as its table's fields say: each payload key
  // read by its column's kind, a missing key writing the column's fallback
  // (NULL, empty text, the code's default, 0 or false), except the days a
  // row cannot be without, which are written only when given. Columns named
  // in `own` are left to the collection's own rules.
  std::vector<Column> columnsOf(const SyncRecord& r, std::initializer_list<const char*> own = {}) {
    std::vector<Column> cols;
    const Json& p = r.payload;
    for (const ColumnInfo& c : layout(r.collection).columns) {
      if (!onWire(c)) continue;
      if (std::any_of(own.begin(), own.end(), [&](const char* name) { return c.sql == QLatin1String(name); })) continue;
      if (isReference(c)) {
        ref(cols, r, c);
        continue;
      }
      switch (c.kind) {
        case Kind::Text:
        case Kind::Code: {
          auto text = readText(p, c.wire);
          cols.push_back({c.sql, text ? QVariant(*text) : c.nullable ? QVariant() : QVariant(c.fallback)});
          break;
        }
        case Kind::Integer: {
          auto n = readNumber(p, c.wire);
          cols.push_back({c.sql, n ? QVariant(*n) : c.nullable ? QVariant() : QVariant(qint64(0))});
          break;
        }
        case Kind::Flag: cols.push_back({c.sql, readFlag(p, c.wire) ? 1 : 0}); break;
        case Kind::Day:
        case Kind::Time: {
          auto seconds = readDateSeconds(p, c.wire);
          if (seconds)
            cols.push_back({c.sql, *seconds});
          else if (!keepsStoredWhenAbsent(c))
            cols.push_back({c.sql, QVariant()});
          break;
        }
      }
    }
    return cols;
  }

  static bool has(const std::vector<Column>& cols, const char* name) {
    return std::any_of(cols.begin(), cols.end(), [&](const Column& c) { return c.name == QLatin1String(name); });
  }

  enum class Decision { Insert, Update, Skip };
  // A tombstone for a row never seen here is kept as a deleted row: other
  // rows may point at it, and a later restore must find their links intact.
  Decision decide(const std::optional<kit::SqlRow>& local, const SyncRecord& r) {
    if (!local) return Decision::Insert;
    return stamp(*local) < r.updatedAt ? Decision::Update : Decision::Skip;
  }

  void write(const SyncRecord& r, Decision decision, std::optional<qint64> id, std::vector<Column> cols) {
    cols.insert(cols.begin(), {{s("uuid"), r.uuid}, {s("updated_at"), r.updatedAt}, {s("sync_deleted"), r.deleted ? 1 : 0}});
    QStringList names;
    QVariantList args;
    for (auto& c : cols) {
      names << c.name;
      args << c.value;
    }
    QString sql;
    if (decision == Decision::Insert) {
      QStringList marks;
      for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
      sql = QStringLiteral("INSERT INTO ") + r.collection + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
            QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    } else {
      sql = QStringLiteral("UPDATE ") + r.collection + QStringLiteral(" SET ") +
            names.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? WHERE id = ?");
      args << *id;
    }
    sql_.execute(r.collection, sql, args);
    // This write decides the record's references: earlier waiting ones for
    // the same row and columns are superseded.
    QSet<QString> written;
    for (const auto& ref : refs_) written.insert(ref.column);
    for (const auto& c : cols) written.insert(c.name);
    pending_.refs.erase(std::remove_if(pending_.refs.begin(), pending_.refs.end(),
                                       [&](const DeferredRef& d) {
                                         return d.table == r.collection && d.uuid == r.uuid && written.contains(d.column);
                                       }),
                        pending_.refs.end());
    for (auto& ref : refs_) pending_.refs.push_back(std::move(ref));
    refs_.clear();
  }

  // The common rule: found by uuid, the newer stamp wins.
  void simple(const SyncRecord& r, const std::function<void(std::vector<Column>&)>& adjust = {}) {
    auto local = row(r.collection, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;
    refs_.clear();
    std::vector<Column> cols = columnsOf(r);
    if (adjust) adjust(cols);
    write(r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  void task(const SyncRecord& r) {
    simple(r, [](std::vector<Column>& cols) {
      // A task always has a creation time; one that arrives without it was
      // made now as far as this device knows.
      if (!has(cols, "created_at")) cols.push_back({s("created_at"), uuid::syncNowMs() / 1000});
    });
  }

  void appointment(const SyncRecord& r) {
    const auto& p = r.payload;
    auto dateSeconds = readDateSeconds(p, "date");
    if (!dateSeconds) return;  // an appointment without a day cannot be shown anywhere
    auto local = row(r.collection, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;
    refs_.clear();
    const TableInfo& t = layout(r.collection);
    std::vector<Column> cols = columnsOf(r, {"goal_id", "rock_week"});
    // Outside calendars send neither the goal nor the rock week: a missing
    // key keeps what the row has.
    if (find(p, "goalUuid")) {
      ref(cols, r, *t.column(s("goal_id")));
    } else if (!local) {
      cols.push_back({s("goal_id"), QVariant()});
    }
    if (find(p, "rockWeek")) {
      cols.push_back({s("rock_week"), orNull(readText(p, "rockWeek"))});
    } else if (!local) {
      cols.push_back({s("rock_week"), QVariant()});
    } else {
      // Outside calendars know nothing of big rocks: a rock moved to another
      // day follows its appointment into that day's week.
      const QVariant stored = local->value(QStringLiteral("rock_week"));
      if (!stored.isNull()) {
        const QDate oldDay = date_ext::fromStoredSeconds(local->value(QStringLiteral("date")).toLongLong());
        const QDate newDay = date_ext::fromStoredSeconds(*dateSeconds);
        if (oldDay != newDay && newDay.isValid()) {
          cols.push_back({s("rock_week"), OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(newDay))});
        }
      }
    }
    write(r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  // journal_entries and weekly_notes: one row per day or week.
  void byDate(const SyncRecord& r, const char* column) {
    const QString table = r.collection;
    const std::string& key = layout(table).column(s(column))->wire;
    auto dateSeconds = readDateSeconds(r.payload, key);
    auto columns = [&](std::optional<qint64> ownId) {
      std::vector<Column> cols;
      if (dateSeconds) {
        // The day may already belong to another row; moving onto it would
        // break the one-row-per-day rule and fail every later sync, so such
        // a row keeps its own day.
        bool taken = false;
        if (ownId) {
          auto other = sql_.select(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE ") + s(column) +
                                       QStringLiteral(" = ? AND id <> ?"),
                                   {*dateSeconds, *ownId});
          taken = !other.isEmpty();
        }
        if (!taken) cols.push_back({s(column), *dateSeconds});
      }
      for (Column& c : columnsOf(r, {column})) cols.push_back(std::move(c));
      return cols;
    };
    if (auto local = row(table, r.uuid)) {
      if (stamp(*local) >= r.updatedAt) return;
      write(r, Decision::Update, rowId(*local), columns(rowId(*local)));
      return;
    }
    if (!dateSeconds) return;
    auto same = sql_.select(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + s(column) +
                                QStringLiteral(" = ?"),
                            {*dateSeconds});
    if (same.isEmpty()) {
      // A tombstone is kept while its day is free, so index entries that
      // point at it still find it.
      write(r, Decision::Insert, std::nullopt, columns(std::nullopt));
    } else if (!r.deleted && stamp(same.first()) < r.updatedAt) {
      write(r, Decision::Update, rowId(same.first()), columns(rowId(same.first())));
    }
  }

  void indexEntry(const SyncRecord& r) {
    const auto& p = r.payload;
    auto local = row(r.collection, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;
    auto journalUuid = readText(p, "journalEntryUuid");
    std::optional<qint64> journalId = journalUuid ? lookup(s("journal_entries"), *journalUuid) : std::nullopt;
    auto dateSeconds = readDateSeconds(p, "date");
    if (d == Decision::Insert && (!journalId || !dateSeconds)) {
      // Its journal entry may still come later in this pull.
      if (journalUuid && !journalId && dateSeconds) {
        pending_.indexEntries.erase(std::remove_if(pending_.indexEntries.begin(), pending_.indexEntries.end(),
                                                   [&](const SyncRecord& w) { return w.uuid == r.uuid; }),
                                    pending_.indexEntries.end());
        pending_.indexEntries.push_back(r);
      }
      return;
    }
    refs_.clear();
    // The journal entry is looked up directly: an entry cannot exist without it.
    std::vector<Column> cols = columnsOf(r, {"journal_entry_id"});
    if (journalId) {
      cols.push_back({s("journal_entry_id"), *journalId});
    } else if (journalUuid) {
      refs_.push_back(DeferredRef{r.collection, r.uuid, s("journal_entry_id"), s("journal_entries"), *journalUuid, r.updatedAt});
    }
    write(r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  void weeklyItem(const SyncRecord& r) {
    if (!readDateSeconds(r.payload, "weekStart")) return;
    simple(r);
  }

  void appendixPage(const SyncRecord& r) {
    auto local = row(r.collection, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;
    if (d == Decision::Insert && !readDateSeconds(r.payload, "journalDate")) return;
    refs_.clear();
    write(r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, columnsOf(r));
  }

  Sql& sql_;
  Pending& pending_;
  std::vector<DeferredRef> refs_;  // references of the record being written
};

}  // namespace

const QStringList& tables() {
  static const QStringList all = [] {
    QStringList out;
    for (const TableInfo& t : fields::all()) out << t.name;
    return out;
  }();
  return all;
}

int collectionRank(const QString& collection) {
  static const QHash<QString, int> ranks = {
      {QStringLiteral("governing_values"), 0}, {QStringLiteral("goals"), 1},         {QStringLiteral("journal_entries"), 2},
      {QStringLiteral("tasks"), 3},            {QStringLiteral("appointments"), 4},  {QStringLiteral("index_entries"), 5},
      {QStringLiteral("weekly_items"), 6},     {QStringLiteral("weekly_notes"), 7},  {QStringLiteral("appendix_pages"), 8},
  };
  return ranks.value(collection, 99);
}

QList<SyncRecord> changesSince(Sql& sql, qint64 since) {
  // Id-to-uuid maps of every table a reference points at, deleted rows included.
  QHash<QString, QHash<qint64, QString>> uuids;
  for (const TableInfo& t : fields::all()) {
    for (const ColumnInfo& c : t.columns) {
      if (!isReference(c) || uuids.contains(c.target)) continue;
      auto& map = uuids[c.target];
      for (const auto& row : sql.select(QStringLiteral("SELECT id, uuid FROM ") + c.target, {})) {
        map.insert(rowId(row), row.value(QStringLiteral("uuid")).toString());
      }
    }
  }
  QList<SyncRecord> out;
  for (const TableInfo& t : fields::all()) {
    const auto rows = sql.select(QStringLiteral("SELECT * FROM ") + t.name + QStringLiteral(" WHERE updated_at > ?"), {since});
    for (const auto& row : rows) {
      SyncRecord record;
      record.collection = t.name;
      record.uuid = row.value(QStringLiteral("uuid")).toString();
      record.updatedAt = stamp(row);
      record.deleted = row.value(QStringLiteral("sync_deleted")).toLongLong() != 0;
      Json payload = Json::object();
      for (const ColumnInfo& c : t.columns) {
        if (!onWire(c)) continue;
        const QVariant v = row.value(c.sql);
        if (v.isNull()) {
          payload[c.wire] = nullptr;
          continue;
        }
        if (isReference(c)) {
          const auto& map = uuids[c.target];
          auto it = map.find(v.toLongLong());
          payload[c.wire] = it == map.end() ? Json(nullptr) : Json(str(*it));
          continue;
        }
        switch (c.kind) {
          // Codes go out as stored, known to this build or not.
          case Kind::Text:
          case Kind::Code: payload[c.wire] = str(v.toString()); break;
          case Kind::Integer: payload[c.wire] = v.toLongLong(); break;
          case Kind::Flag: payload[c.wire] = v.toLongLong() != 0; break;
          case Kind::Day:
          case Kind::Time: payload[c.wire] = v.toLongLong() * 1000; break;
        }
      }
      record.payload = std::move(payload);
      out.push_back(std::move(record));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const SyncRecord& a, const SyncRecord& b) { return a.updatedAt < b.updatedAt; });
  return out;
}

void applyPage(Sql& sql, Pending& pending, QList<SyncRecord> records) {
  if (records.isEmpty() && pending.refs.empty() && pending.indexEntries.isEmpty()) return;
  std::stable_sort(records.begin(), records.end(), [](const SyncRecord& a, const SyncRecord& b) {
    return collectionRank(a.collection) < collectionRank(b.collection);
  });
  PageApplier applier(sql, pending);
  for (const auto& r : records) {
    if (collectionRank(r.collection) == 99) continue;
    applier.apply(r);
  }
  applier.finishPage();
}

void bumpAllUpdatedAt(Sql& sql, qint64 now) {
  for (const QString& table : tables()) {
    if (table == QLatin1String("appointments")) continue;
    sql.execute(table, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET updated_at = ?"), {now});
  }
  QStringList conditions;
  for (const char* marker : e2ee::kExternalCalendarMarkers) {
    conditions << QStringLiteral("note NOT LIKE '%") + QString::fromUtf8(marker) + QStringLiteral("%'");
  }
  sql.execute(QStringLiteral("appointments"),
              QStringLiteral("UPDATE appointments SET updated_at = ? WHERE ") + conditions.join(QStringLiteral(" AND ")), {now});
}

}  // namespace sync_codec
