#pragma once
// The user's words for what the store and the operating system report. A
// failure the user can meet (a full disk, a file that may not be written, a
// file another program holds, a damaged file) reads in Chinese wherever it is
// shown; a code without words here keeps the system's own text, which is
// still better than nothing when someone asks for help.
#include <QString>

class QFileDevice;

namespace kit {

// The text for an SQLite result code, primary or extended. `systemErrno` is
// what sqlite3_system_errno() reported with it: an open or I/O failure says
// the operating system's reason when that one has words. Empty when neither
// has any.
QString sqliteErrorText(int code, int systemErrno = 0);

// The text for an errno value (EACCES, ENOSPC, EROFS, ...); empty when none.
QString osErrorText(int errnum);

// The text of a failed file operation. Qt keeps only the system's sentence,
// so it is matched against the sentences of the errors we have words for;
// otherwise the sentence itself.
QString fileErrorText(const QFileDevice& file);
QString systemTextInWords(const QString& systemText);

// Makes the folder and its missing parents. Empty when the folder is there
// afterwards, otherwise why not, in the user's words where there are any.
QString makeFolderOrSayWhy(const QString& path);

}  // namespace kit
