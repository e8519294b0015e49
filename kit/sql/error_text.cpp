/*
 * Turns failure reports from SQLite, errno and Qt file operations into short Chinese texts for the
 * user. sqliteErrorText prefers the operating system's reason through osErrorText for open, I/O
 * and permission failures, then falls back to its own words per primary code. systemTextInWords
 * maps a system sentence back to its errno through a fixed table and then to osErrorText.
 * makeFolderOrSayWhy creates a folder path and explains a failure in the same words.
 */
#include "kit/sql/error_text.h"

#include <sqlite3.h>

#include <QFileDevice>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kit {

namespace {

struct Sentence {
  int errnum;
  const char* english;  // glibc's, which Qt also uses for a few codes whatever the locale
};
// Every errno listed here has words in osErrorText, so a matched sentence always yields non-empty
// text.
constexpr std::array kSentences{
    Sentence{EACCES, "Permission denied"},        Sentence{EPERM, "Operation not permitted"},
    Sentence{ENOSPC, "No space left on device"},  Sentence{EDQUOT, "Disk quota exceeded"},
    Sentence{EROFS, "Read-only file system"},     Sentence{ENOENT, "No such file or directory"},
    Sentence{EISDIR, "Is a directory"},           Sentence{ENOTDIR, "Not a directory"},
    Sentence{EIO, "Input/output error"},
};

}  // namespace

QString osErrorText(int errnum) {
  switch (errnum) {
    case EACCES:
    case EPERM:
      return QStringLiteral("没有权限");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘已满");
    case EROFS:
      return QStringLiteral("磁盘是只读的");
    case ENOENT:
      return QStringLiteral("文件或文件夹不存在");
    case EISDIR:
      return QStringLiteral("这是一个文件夹，不是文件");
    case ENOTDIR:
      return QStringLiteral("路径中有一段不是文件夹");
    case EIO:
      return QStringLiteral("读写磁盘时出错");
    default:
      return {};
  }
}

QString sqliteErrorText(int code, int systemErrno) {
  // The low byte is the primary code, so an extended code such as SQLITE_IOERR_READ is handled as
  // SQLITE_IOERR.
  const int primary = code & 0xff;
  // Opening and reading go through the operating system, whose reason (no
  // permission, a full disk) says more than the store's general one.
  if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_PERM) {
    const QString os = osErrorText(systemErrno);
    if (!os.isEmpty()) return os;
  }
  switch (primary) {
    case SQLITE_FULL:
      return QStringLiteral("磁盘已满");
    case SQLITE_READONLY:
      return QStringLiteral("数据文件是只读的，无法写入");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return QStringLiteral("数据文件正被另一个程序占用，请稍后再试");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return QStringLiteral("数据文件已损坏");
    case SQLITE_IOERR:
      return QStringLiteral("读写磁盘时出错");
    case SQLITE_CANTOPEN:
      return QStringLiteral("无法打开数据文件");
    case SQLITE_PERM:
      return QStringLiteral("没有权限访问数据文件");
    default:
      return {};
  }
}

QString systemTextInWords(const QString& systemText) {
  const QString text = systemText.trimmed();
  for (const Sentence& s : kSentences) {
    // The system's sentence may be in the user's language already.
    if (text == QLatin1String(s.english) || text == QString::fromLocal8Bit(std::strerror(s.errnum)))
      return osErrorText(s.errnum);
  }
  // With no match, the caller's text comes back untrimmed.
  return systemText;
}

QString fileErrorText(const QFileDevice& file) { return systemTextInWords(file.errorString()); }

QString makeFolderOrSayWhy(const QString& path) {
  const QFileInfo info(path);
  // Empty means the folder is already there and nothing is created.
  if (info.isDir()) return {};
  if (info.exists()) return QStringLiteral("已有同名的文件");
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path.toStdU16String()), error);
  // Success is judged by the folder existing afterwards, not by the error code, so a folder that
  // appears during the call still counts.
  if (QFileInfo(path).isDir()) return {};
  // No error but still no folder, or file_exists, means something that is not a folder sits on the
  // path.
  if (!error || error == std::errc::file_exists) return QStringLiteral("已有同名的文件");
  const QString words = osErrorText(error.value());
  return words.isEmpty() ? QString::fromLocal8Bit(error.message().c_str()) : words;
}

}  // namespace kit
