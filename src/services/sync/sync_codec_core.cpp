#include "services/sync/sync_codec_core.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "common/date_ext.h"
#include "common/uuid.h"
#include "services/sync/e2ee_crypto.h"

namespace sync_codec {
namespace {

enum class Kind { Text, Int, Date, Bool, Ref };

struct Field {
  const char* key;
  const char* column;
  Kind kind;
  const char* target = nullptr;  // referenced table for Kind::Ref
};

struct TableLayout {
  const char* table;
  std::vector<Field> fields;
};

// The payload of each table, keys in wire order.
const std::vector<TableLayout>& layouts() {
  static const std::vector<TableLayout> all = {
      {"governing_values", {{"name", "name", Kind::Text}, {"statement", "statement", Kind::Text}, {"rank", "rank", Kind::Int}}},
      {"goals",
       {{"valueUuid", "value_id", Kind::Ref, "governing_values"},
        {"parentGoalUuid", "parent_goal_id", Kind::Ref, "goals"},
        {"title", "title", Kind::Text},
        {"type", "type", Kind::Text},
        {"deadline", "deadline", Kind::Date},
        {"progress", "progress", Kind::Int},
        {"archived", "archived", Kind::Bool}}},
      {"tasks",
       {{"goalUuid", "goal_id", Kind::Ref, "goals"},
        {"date", "date", Kind::Date},
        {"priority", "priority", Kind::Text},
        {"sortOrder", "sort_order", Kind::Int},
        {"status", "status", Kind::Text},
        {"forwardedToTaskUuid", "forwarded_to_task_id", Kind::Ref, "tasks"},
        {"title", "title", Kind::Text},
        {"createdAt", "created_at", Kind::Date},
        {"completedAt", "completed_at", Kind::Date},
        {"rockWeek", "rock_week", Kind::Text}}},
      {"appointments",
       {{"date", "date", Kind::Date},
        {"startMinute", "start_minute", Kind::Int},
        {"endMinute", "end_minute", Kind::Int},
        {"title", "title", Kind::Text},
        {"note", "note", Kind::Text},
        {"goalUuid", "goal_id", Kind::Ref, "goals"},
        {"rockWeek", "rock_week", Kind::Text}}},
      {"journal_entries", {{"date", "date", Kind::Date}, {"content", "content", Kind::Text}}},
      {"index_entries",
       {{"month", "month", Kind::Text},
        {"date", "date", Kind::Date},
        {"summary", "summary", Kind::Text},
        {"journalEntryUuid", "journal_entry_id", Kind::Ref, "journal_entries"}}},
      {"weekly_items",
       {{"weekStart", "week_start", Kind::Date},
        {"title", "title", Kind::Text},
        {"goalUuid", "goal_id", Kind::Ref, "goals"},
        {"sortOrder", "sort_order", Kind::Int},
        {"status", "status", Kind::Text}}},
      {"weekly_notes", {{"weekStart", "week_start", Kind::Date}, {"summary", "summary", Kind::Text}, {"plan", "plan", Kind::Text}}},
      {"appendix_pages",
       {{"title", "title", Kind::Text},
        {"content", "content", Kind::Text},
        {"journalDate", "journal_date", Kind::Date},
        {"createdAt", "created_at", Kind::Date}}},
  };
  return all;
}

QString s(const char* text) { return QString::fromLatin1(text); }
std::string str(const QString& text) { return text.toStdString(); }

// ---- reading payload values by type ----

const Json* find(const Json& payload, const char* key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(const char* key) { throw PayloadTypeError(std::string("payload field of the wrong type: ") + key); }

// Text or null; anything else fails the page.
std::optional<QString> readText(const Json& payload, const char* key) {
  const Json* v = find(payload, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrongType(key);
  return QString::fromStdString(v->get<std::string>());
}

std::optional<qint64> readNumber(const Json& payload, const char* key) {
  const Json* v = find(payload, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) wrongType(key);
  auto n = wire::truncatedInt(*v);
  if (!n) wrongType(key);
  return n;
}

// Milliseconds on the wire, whole seconds in the column.
std::optional<qint64> readDateSeconds(const Json& payload, const char* key) {
  auto ms = readNumber(payload, key);
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant textOr(const Json& p, const char* key, const char* fallback) { return readText(p, key).value_or(s(fallback)); }
QVariant numberOr(const Json& p, const char* key, qint64 fallback) { return readNumber(p, key).value_or(fallback); }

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
    if (c == QLatin1String("governing_values")) return governingValue(r);
    if (c == QLatin1String("goals")) return goal(r);
    if (c == QLatin1String("tasks")) return task(r);
    if (c == QLatin1String("appointments")) return appointment(r);
    if (c == QLatin1String("journal_entries")) return byDate(r, "journal_entries", "date", "date");
    if (c == QLatin1String("index_entries")) return indexEntry(r, true);
    if (c == QLatin1String("weekly_items")) return weeklyItem(r);
    if (c == QLatin1String("weekly_notes")) return byDate(r, "weekly_notes", "weekStart", "week_start");
    if (c == QLatin1String("appendix_pages")) return appendixPage(r);
  }

  // Index entries that waited for their journal entry, then every reference
  // whose target has arrived by now.
  void finishPage() {
    QList<SyncRecord> waiting = std::move(pending_.indexEntries);
    pending_.indexEntries.clear();
    for (const auto& r : waiting) indexEntry(r, false);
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
  void ref(std::vector<Column>& cols, const SyncRecord& r, const char* key, const char* column, const char* target) {
    auto uuid = readText(r.payload, key);
    if (!uuid) {
      cols.push_back({s(column), QVariant()});
      return;
    }
    auto id = lookup(s(target), *uuid);
    cols.push_back({s(column), id ? QVariant(*id) : QVariant()});
    if (!id) refs_.push_back(DeferredRef{r.collection, r.uuid, s(column), s(target), *uuid, r.updatedAt});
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

  void simple(const SyncRecord& r, const std::function<std::vector<Column>()>& columns) {
    auto local = row(r.collection, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;
    refs_.clear();
    write(r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, columns());
  }

  void governingValue(const SyncRecord& r) {
    simple(r, [&] {
      const auto& p = r.payload;
      return std::vector<Column>{{s("name"), textOr(p, "name", "")},
                                 {s("statement"), textOr(p, "statement", "")},
                                 {s("rank"), numberOr(p, "rank", 0)}};
    });
  }

  void goal(const SyncRecord& r) {
    simple(r, [&] {
      const auto& p = r.payload;
      std::vector<Column> cols;
      ref(cols, r, "valueUuid", "value_id", "governing_values");
      ref(cols, r, "parentGoalUuid", "parent_goal_id", "goals");
      cols.push_back({s("title"), textOr(p, "title", "")});
      cols.push_back({s("type"), textOr(p, "type", "mid")});
      cols.push_back({s("deadline"), orNull(readDateSeconds(p, "deadline"))});
      cols.push_back({s("progress"), numberOr(p, "progress", 0)});
      const Json* archived = find(p, "archived");
      cols.push_back({s("archived"), (archived && archived->is_boolean() && archived->get<bool>()) ? 1 : 0});
      return cols;
    });
  }

  void task(const SyncRecord& r) {
    simple(r, [&] {
      const auto& p = r.payload;
      std::vector<Column> cols;
      ref(cols, r, "goalUuid", "goal_id", "goals");
      ref(cols, r, "forwardedToTaskUuid", "forwarded_to_task_id", "tasks");
      cols.push_back({s("date"), orNull(readDateSeconds(p, "date"))});
      cols.push_back({s("priority"), textOr(p, "priority", "B")});
      cols.push_back({s("sort_order"), numberOr(p, "sortOrder", 0)});
      cols.push_back({s("status"), textOr(p, "status", "open")});
      cols.push_back({s("title"), textOr(p, "title", "")});
      cols.push_back({s("created_at"), readDateSeconds(p, "createdAt").value_or(uuid::syncNowMs() / 1000)});
      cols.push_back({s("completed_at"), orNull(readDateSeconds(p, "completedAt"))});
      cols.push_back({s("rock_week"), orNull(readText(p, "rockWeek"))});
      return cols;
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
    std::vector<Column> cols{{s("date"), *dateSeconds},
                             {s("start_minute"), numberOr(p, "startMinute", 0)},
                             {s("end_minute"), numberOr(p, "endMinute", 0)},
                             {s("title"), textOr(p, "title", "")},
                             {s("note"), textOr(p, "note", "")}};
    if (find(p, "goalUuid")) {
      ref(cols, r, "goalUuid", "goal_id", "goals");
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
  void byDate(const SyncRecord& r, const char* table, const char* key, const char* column) {
    const auto& p = r.payload;
    auto dateSeconds = readDateSeconds(p, key);
    const bool journal = QLatin1String(table) == QLatin1String("journal_entries");
    auto columns = [&](std::optional<qint64> ownId) {
      std::vector<Column> cols;
      if (dateSeconds) {
        // The day may already belong to another row; moving onto it would
        // break the one-row-per-day rule and fail every later sync, so such
        // a row keeps its own day.
        bool taken = false;
        if (ownId) {
          auto other = sql_.select(QStringLiteral("SELECT id FROM ") + s(table) + QStringLiteral(" WHERE ") + s(column) +
                                       QStringLiteral(" = ? AND id <> ?"),
                                   {*dateSeconds, *ownId});
          taken = !other.isEmpty();
        }
        if (!taken) cols.push_back({s(column), *dateSeconds});
      }
      if (journal) {
        cols.push_back({s("content"), textOr(p, "content", "")});
      } else {
        cols.push_back({s("summary"), textOr(p, "summary", "")});
        cols.push_back({s("plan"), textOr(p, "plan", "")});
      }
      return cols;
    };
    if (auto local = row(s(table), r.uuid)) {
      if (stamp(*local) >= r.updatedAt) return;
      write(r, Decision::Update, rowId(*local), columns(rowId(*local)));
      return;
    }
    if (!dateSeconds) return;
    auto same = sql_.select(QStringLiteral("SELECT * FROM ") + s(table) + QStringLiteral(" WHERE ") + s(column) +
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

  void indexEntry(const SyncRecord& r, bool firstTry) {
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
      (void)firstTry;
      return;
    }
    refs_.clear();
    std::vector<Column> cols{{s("month"), textOr(p, "month", "")}, {s("summary"), textOr(p, "summary", "")}};
    if (dateSeconds) cols.push_back({s("date"), *dateSeconds});
    if (journalId) {
      cols.push_back({s("journal_entry_id"), *journalId});
    } else if (journalUuid) {
      refs_.push_back(DeferredRef{r.collection, r.uuid, s("journal_entry_id"), s("journal_entries"), *journalUuid, r.updatedAt});
    }
    write(r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  void weeklyItem(const SyncRecord& r) {
    const auto& p = r.payload;
    auto weekStart = readDateSeconds(p, "weekStart");
    if (!weekStart) return;
    simple(r, [&] {
      std::vector<Column> cols{{s("week_start"), *weekStart}};
      ref(cols, r, "goalUuid", "goal_id", "goals");
      cols.push_back({s("title"), textOr(p, "title", "")});
      cols.push_back({s("sort_order"), numberOr(p, "sortOrder", 0)});
      cols.push_back({s("status"), textOr(p, "status", "open")});
      return cols;
    });
  }

  void appendixPage(const SyncRecord& r) {
    const auto& p = r.payload;
    auto local = row(r.collection, r.uuid);
    const Decision d = decide(local, r);
    if (d == Decision::Skip) return;
    auto journalDate = readDateSeconds(p, "journalDate");
    if (d == Decision::Insert && !journalDate) return;
    std::vector<Column> cols{{s("title"), textOr(p, "title", "")}, {s("content"), textOr(p, "content", "")}};
    if (journalDate) cols.push_back({s("journal_date"), *journalDate});
    if (auto created = readDateSeconds(p, "createdAt")) cols.push_back({s("created_at"), *created});
    refs_.clear();
    write(r, d, local ? std::optional<qint64>(rowId(*local)) : std::nullopt, std::move(cols));
  }

  Sql& sql_;
  Pending& pending_;
  std::vector<DeferredRef> refs_;  // references of the record being written
};

}  // namespace

const QStringList& tables() {
  static const QStringList all = [] {
    QStringList out;
    for (const auto& layout : layouts()) out << s(layout.table);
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
  QHash<QString, QHash<qint64, QString>> uuids;
  for (const char* table : {"governing_values", "goals", "tasks", "journal_entries"}) {
    auto& map = uuids[s(table)];
    for (const auto& row : sql.select(QStringLiteral("SELECT id, uuid FROM ") + s(table), {})) {
      map.insert(rowId(row), row.value(QStringLiteral("uuid")).toString());
    }
  }
  QList<SyncRecord> out;
  for (const auto& layout : layouts()) {
    const auto rows = sql.select(QStringLiteral("SELECT * FROM ") + s(layout.table) + QStringLiteral(" WHERE updated_at > ?"), {since});
    for (const auto& row : rows) {
      SyncRecord record;
      record.collection = s(layout.table);
      record.uuid = row.value(QStringLiteral("uuid")).toString();
      record.updatedAt = stamp(row);
      record.deleted = row.value(QStringLiteral("sync_deleted")).toLongLong() != 0;
      Json payload = Json::object();
      for (const auto& f : layout.fields) {
        const QVariant v = row.value(s(f.column));
        if (v.isNull()) {
          payload[f.key] = nullptr;
          continue;
        }
        switch (f.kind) {
          case Kind::Text: payload[f.key] = str(v.toString()); break;
          case Kind::Int: payload[f.key] = v.toLongLong(); break;
          case Kind::Date: payload[f.key] = v.toLongLong() * 1000; break;
          case Kind::Bool: payload[f.key] = v.toLongLong() != 0; break;
          case Kind::Ref: {
            const auto& map = uuids[s(f.target)];
            auto it = map.find(v.toLongLong());
            if (it == map.end()) {
              payload[f.key] = nullptr;
            } else {
              payload[f.key] = str(*it);
            }
            break;
          }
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
