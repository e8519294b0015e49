// What the user reads when the store or the system refuses: the codes they
// can meet in Chinese, the rest in the system's own words, and the store's
// real failures (a full file, a file that is no database) through the same
// words.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>

#include "kit/sql/error_text.h"
#include "data/app_database.h"
#include "support/wait.h"

namespace {

using testing_support::await;

TEST(ErrorText, StoreCodesTheUserCanMeetReadInChinese) {
  struct Case {
    int code;
    int systemErrno;
    const char* text;  // empty: no words of ours
  };
  const Case cases[] = {
      {SQLITE_FULL, 0, "磁盘已满"},
      {SQLITE_FULL, EACCES, "磁盘已满"},  // a full file is full whatever the last system error was
      {SQLITE_READONLY, 0, "数据文件是只读的，无法写入"},
      {SQLITE_READONLY_DBMOVED, 0, "数据文件是只读的，无法写入"},
      {SQLITE_BUSY, 0, "数据文件正被另一个程序占用，请稍后再试"},
      {SQLITE_BUSY_SNAPSHOT, 0, "数据文件正被另一个程序占用，请稍后再试"},
      {SQLITE_LOCKED, 0, "数据文件正被另一个程序占用，请稍后再试"},
      {SQLITE_CORRUPT, 0, "数据文件已损坏"},
      {SQLITE_NOTADB, 0, "数据文件已损坏"},
      {SQLITE_IOERR_WRITE, 0, "读写磁盘时出错"},
      {SQLITE_IOERR_WRITE, ENOSPC, "磁盘已满"},
      {SQLITE_CANTOPEN, 0, "无法打开数据文件"},
      {SQLITE_CANTOPEN, EACCES, "没有权限"},
      {SQLITE_CANTOPEN, EISDIR, "这是一个文件夹，不是文件"},
      {SQLITE_CANTOPEN, EBADF, "无法打开数据文件"},
      {SQLITE_PERM, 0, "没有权限访问数据文件"},
      {SQLITE_CONSTRAINT_TRIGGER, 0, ""},
      {SQLITE_MISUSE, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::sqliteErrorText(c.code, c.systemErrno), QString::fromUtf8(c.text))
        << sqlite3_errstr(c.code) << " / errno " << c.systemErrno;
}

TEST(ErrorText, SystemErrorsTheUserCanMeetReadInChinese) {
  struct Case {
    int errnum;
    const char* text;
  };
  const Case cases[] = {
      {EACCES, "没有权限"},  {EPERM, "没有权限"},         {ENOSPC, "磁盘已满"},
      {EDQUOT, "磁盘已满"},  {EROFS, "磁盘是只读的"},     {ENOENT, "文件或文件夹不存在"},
      {EISDIR, "这是一个文件夹，不是文件"},               {EBADF, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::osErrorText(c.errnum), QString::fromUtf8(c.text)) << c.errnum;
    // Qt hands over only the system's sentence; it reads the same.
    const QString sentence = QString::fromLocal8Bit(std::strerror(c.errnum));
    EXPECT_EQ(kit::systemTextInWords(sentence), *c.text ? QString::fromUtf8(c.text) : sentence) << c.errnum;
  }
  // Qt's own English for a few codes, whatever the user's language.
  EXPECT_EQ(kit::systemTextInWords(QStringLiteral("No space left on device")), QStringLiteral("磁盘已满"));
  EXPECT_EQ(kit::systemTextInWords(QStringLiteral("Operation not permitted")), QStringLiteral("没有权限"));
}

TEST(ErrorText, AFolderThatCannotBeMadeSaysWhy) {
  QTemporaryDir dir(QStringLiteral(TAVRIN_TEST_SCRATCH_DIR "/folders-XXXXXX"));
  QFile file(dir.filePath(QStringLiteral("taken")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(kit::makeFolderOrSayWhy(dir.filePath(QStringLiteral("a/b"))), QString());
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());
  EXPECT_EQ(kit::makeFolderOrSayWhy(dir.filePath(QStringLiteral("a/b"))), QString()) << "already there";
  EXPECT_EQ(kit::makeFolderOrSayWhy(dir.filePath(QStringLiteral("taken"))), QStringLiteral("已有同名的文件"));
  EXPECT_EQ(kit::makeFolderOrSayWhy(dir.filePath(QStringLiteral("taken/below"))), QStringLiteral("路径中有一段不是文件夹"));
}

// The store's real refusals reach the caller in the same words.
TEST(StoreFailure, AFullFileAndAFileThatIsNoDatabaseAreSaidInChinese) {
  QTemporaryDir dir(QStringLiteral(TAVRIN_TEST_SCRATCH_DIR "/store-XXXXXX"));
  const QString path = dir.filePath(QStringLiteral("orvanta.sqlite"));
  auto db = std::make_shared<AppDatabase>(path);
  auto exec = [&](const QString& statement, const QVariantList& args = {}) {
    return await(db->run([=](kit::SqlConnection& c) { c.execute(statement, args); }));
  };
  auto scalar = [&](const QString& query) {
    return await(db->run([=](kit::SqlConnection& c) { return c.selectSingle(query).at(0).toLongLong(); }));
  };
  // The file may not grow: the next page a write needs is not there.
  exec(QStringLiteral("PRAGMA max_page_count = %1").arg(scalar(QStringLiteral("PRAGMA page_count"))));
  const QString big(20000, QChar(0x5b57));
  try {
    exec(QStringLiteral("INSERT INTO tasks (uuid, updated_at, sync_deleted, title, status, priority, sort_order, created_at)"
                        " VALUES ('full-1', 1, 0, ?, 'open', 'A', 0, 1)"),
         {big});
    ADD_FAILURE() << "the write went through";
  } catch (const kit::SqlError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("磁盘已满"));
  }

  await(db->close());
  db.reset();
  QFile garbage(path);
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
  garbage.write(QByteArray(4096, 'x'));
  garbage.close();
  db = std::make_shared<AppDatabase>(path);
  try {
    scalar(QStringLiteral("SELECT count(*) FROM tasks"));
    ADD_FAILURE() << "a file of garbage was read";
  } catch (const kit::SqlError& e) {
    EXPECT_TRUE(e.message().endsWith(QStringLiteral("数据文件已损坏"))) << e.message().toStdString();
  }
  db.reset();

  // A folder where the file should be: the open-failure dialog says why.
  const QString folder = dir.filePath(QStringLiteral("folder.sqlite"));
  ASSERT_TRUE(QDir().mkpath(folder));
  db = std::make_shared<AppDatabase>(folder);
  try {
    scalar(QStringLiteral("SELECT count(*) FROM tasks"));
    ADD_FAILURE() << "a folder was opened";
  } catch (const kit::SqlError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("无法打开数据库文件 %1：这是一个文件夹，不是文件").arg(folder));
  }
}

}  // namespace
