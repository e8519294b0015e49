#include "features/settings/data_export.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>
#include <cerrno>

#include "data/app_database.h"
#include "data/rows.h"
#include "kit/core/result.h"
#include "kit/sql/error_text.h"

namespace data_export {

namespace {

using Json = nlohmann::ordered_json;

template <class Row>
Json liveRows(kit::SqlConnection& c, const char* table) {
  Json list = Json::array();
  for (const auto& row : c.select(QStringLiteral("SELECT * FROM %1 WHERE sync_deleted = 0").arg(QLatin1String(table)))) {
    list.push_back(Row::fromRow(row).toJson());
  }
  return list;
}

// On a worker thread: the folder, the temporary file, the rename.
QString writeNow(const Json& data, const QString& directory, const QString& name) {
  if (directory.isEmpty()) throw kit::StateError(QStringLiteral("找不到文稿文件夹"));
  if (const QString why = kit::makeFolderOrSayWhy(directory); !why.isEmpty())
    throw kit::StateError(QStringLiteral("无法创建文件夹：%1（%2）").arg(directory, why));
  const QString path = QDir(directory).filePath(name);
  // The save file says so in words of its own, which no system text matches.
  if (QFileInfo(path).isDir()) throw kit::StateError(QStringLiteral("无法写入文件：") + kit::osErrorText(EISDIR));
  // Invalid text cannot come out of the store's strings, but a bad byte must
  // not cost the user the whole export.
  const std::string text = data.dump(2, ' ', false, Json::error_handler_t::replace);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw kit::StateError(QStringLiteral("无法写入文件：") + kit::fileErrorText(file));
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    throw kit::StateError(QStringLiteral("无法写入文件：") + kit::fileErrorText(file));
  }
  return QDir::toNativeSeparators(path);
}

}  // namespace

QString fileName(const QDateTime& localTime) {
  return QStringLiteral("Tavrin备份-") + localTime.toString(QStringLiteral("yyyy年MM月dd日-HHmm")) + QStringLiteral(".json");
}

QFuture<Json> collect(AppDatabase& db, const QString& appText, const QDateTime& exportedAt) {
  const std::string stamp = exportedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  const std::string app = appText.toStdString();
  return db.transaction([stamp, app](kit::SqlConnection& c) {
    Json out = Json::object();
    out["exportedAt"] = stamp;
    out["app"] = app;
    out["governingValues"] = liveRows<GoverningValue>(c, "governing_values");
    out["goals"] = liveRows<Goal>(c, "goals");
    out["tasks"] = liveRows<Task>(c, "tasks");
    out["appointments"] = liveRows<Appointment>(c, "appointments");
    out["journalEntries"] = liveRows<JournalEntry>(c, "journal_entries");
    out["indexEntries"] = liveRows<IndexEntry>(c, "index_entries");
    out["weeklyItems"] = liveRows<WeeklyItem>(c, "weekly_items");
    out["weeklyNotes"] = liveRows<WeeklyNote>(c, "weekly_notes");
    // Last, so a reader of the older files finds every earlier key where it was.
    out["appendixPages"] = liveRows<AppendixPage>(c, "appendix_pages");
    return out;
  });
}

QFuture<QString> write(Json data, const QString& directory, const QString& name) {
  return QtConcurrent::run([data = std::move(data), directory, name] { return writeNow(data, directory, name); });
}

QString documentsDirectory() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QFuture<QString> exportAll(AppDatabase& db, const QString& appText, const QDateTime& exportedAt, const QString& directory) {
  const QString name = fileName(exportedAt);
  // The file is written on the thread pool, not on the database's worker.
  return collect(db, appText, exportedAt).then(QtFuture::Launch::Async, [directory, name](const Json& data) {
    return writeNow(data, directory, name);
  });
}

}  // namespace data_export
