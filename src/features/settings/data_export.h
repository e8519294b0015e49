#pragma once
// The data export of the settings page: every live row of every table, as
// one JSON object in the Documents folder.
//
//   {"exportedAt": "2024-05-08T10:00:00.000", "app": "orvanta 1.0.0+1",
//    "governingValues": [...], "goals": [...], "tasks": [...], "appointments": [...],
//    "journalEntries": [...], "indexEntries": [...], "weeklyItems": [...], "weeklyNotes": [...],
//    "appendixPages": [...]}
//
// Keys keep this order (and each row its field order), the text is UTF-8
// with Chinese written as it is, indented by two spaces. Nothing reads such
// a file back.
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <nlohmann/json.hpp>

class AppDatabase;

namespace data_export {

// "Tavrin备份-2024年05月08日-1000.json" for 10:00 on 8 May 2024 local time: a
// second export within the same minute replaces the first.
QString fileName(const QDateTime& localTime);

// The export object, read in one transaction so the tables agree with each
// other even while a sync writes.
QFuture<nlohmann::ordered_json> collect(AppDatabase& db, const QString& appText, const QDateTime& exportedAt);

// Writes `data` to `directory`/`name` (the folder made if missing) through a
// temporary file renamed into place, so an existing export is replaced whole
// or not at all. Answers the full path; fails with the reason in Chinese.
// Runs off the UI thread.
QFuture<QString> write(nlohmann::ordered_json data, const QString& directory, const QString& name);

// The user's Documents folder; empty when the system names none.
QString documentsDirectory();

// collect(), then write() into `directory` under fileName(exportedAt).
QFuture<QString> exportAll(AppDatabase& db, const QString& appText, const QDateTime& exportedAt,
                           const QString& directory);

}  // namespace data_export
