#pragma once
// What the user sees when a write of theirs did not reach the store: one bar
// with the store's own words behind a short lead ("保存失败：磁盘已满"),
// shown at once. An undo bar that was up steps back and returns afterwards.
#include <QString>

namespace kit {
class SnackBarHost;
struct Error;
}  // namespace kit

namespace write_failure {

// The leads, by what the user was doing.
inline const QString kSave = QStringLiteral("保存失败：");
inline const QString kDelete = QStringLiteral("删除失败：");
inline const QString kUndo = QStringLiteral("撤销失败：");

QString message(const QString& lead, const QString& storeText);
void report(kit::SnackBarHost& bars, const QString& lead, const kit::Error& error);
void report(kit::SnackBarHost& bars, const QString& lead, const QString& storeText);

}  // namespace write_failure
