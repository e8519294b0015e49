// The journal editor on a store that refuses: a file that may not grow (a
// full disk) and a file from an earlier build that may not be written at
// all. The refusal reads in Chinese, the typed text stays, and a file that
// cannot be written still shows what it holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include "journal/journal_planner.h"
#include "support/screenshot.h"

using namespace journal_test;

namespace {

// Makes a file refuse writes as the program meets it: read-only permissions
// for a user, the immutable attribute for root (whom permissions do not
// stop). Undone on destruction so the folder can be removed.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const QString& path) : path_(path) {
    if (geteuid() != 0) {
      made_ = QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadUser);
      return;
    }
    made_ = setImmutable(true);
  }
  ~ReadOnlyFile() {
    if (!made_) return;
    if (geteuid() != 0)
      QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    else
      setImmutable(false);
  }
  bool made() const { return made_; }

 private:
  bool setImmutable(bool on) {
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  QString path_;
  bool made_ = false;
};

// Runs statements on a closed database file from outside, as another build would.
bool execOn(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

TEST(JournalStoreFailure, OnAFullDiskTheRefusalIsInChineseAndTheTextStays) {
  JournalPlanner p;
  JournalEditorPage* page = p.openJournal();
  ASSERT_NE(page, nullptr);
  // The file may not grow past what it holds now.
  await(p.db->run([](kit::SqlConnection& c) {
    const qint64 pages = c.selectSingle(QStringLiteral("PRAGMA page_count")).at(0).toLongLong();
    c.executeScript(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
  }));
  const QString text = QString(3000, QChar(0x5b57)) + QStringLiteral("最后几个字");
  typeAtEnd(page->editor(), text);
  p.clock->advance(AutosaveDraft::kDelayMs);
  ASSERT_TRUE(waitUntil([&] { return p.snackText().startsWith(QStringLiteral("保存失败：")); }));
  EXPECT_EQ(p.snackText(), QStringLiteral("保存失败：磁盘已满"));
  testing_support::saveScreenshot(p.window.get(), QStringLiteral(TAVRIN_SCREENSHOT_DIR), QStringLiteral("editor_full_disk"));
  EXPECT_EQ(page->editor()->text(), text);
  EXPECT_TRUE(page->draft()->dirty());
  EXPECT_FALSE(p.storedEntry());

  // Space again: the kept text goes in with the next change.
  await(p.db->run([](kit::SqlConnection& c) { c.executeScript(QStringLiteral("PRAGMA max_page_count = 1073741823")); }));
  typeAtEnd(page->editor(), QStringLiteral("。"));
  p.clock->advance(AutosaveDraft::kDelayMs);
  ASSERT_TRUE(waitUntil([&] { return !page->draft()->writing() && !page->draft()->dirty(); }));
  ASSERT_TRUE(p.storedEntry());
  EXPECT_EQ(p.storedEntry()->content, text + QStringLiteral("。"));
}

// A file an earlier build wrote has none of today's lookup indexes; making
// them is a write, which such a file refuses.
TEST(JournalStoreFailure, AFileThatRefusesWritesOpensAndSaysSoOnTheFirstWrite) {
  QTemporaryDir dir(QStringLiteral(TAVRIN_TEST_SCRATCH_DIR "/read-only-XXXXXX"));
  const QString path = dir.filePath(QStringLiteral("orvanta.sqlite"));
  {
    auto earlier = std::make_shared<AppDatabase>(path);
    JournalRepo repo(earlier);
    await(repo.upsertEntry(kToday, QStringLiteral("早先写下的记事")));
    await(earlier->close());
  }
  {
    // The lookup indexes are the ones named idx_… that are not the sync's uuid indexes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* names = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx%' AND name NOT LIKE 'idx%uuid'",
                       -1, &names, nullptr);
    QByteArrayList drops;
    while (sqlite3_step(names) == SQLITE_ROW)
      drops << "DROP INDEX " + QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(names, 0))) + ";";
    sqlite3_finalize(names);
    sqlite3_close(db);
    ASSERT_FALSE(drops.isEmpty());
    ASSERT_TRUE(execOn(path, drops.join().constData()));
  }
  ReadOnlyFile readOnly(path);
  if (!readOnly.made()) GTEST_SKIP() << "this file system keeps no read-only mark for this user";

  Options options = journalOptions({});
  options.databasePath = path;
  Planner p(options);
  p.router->push(QStringLiteral("/journal/") + OrvantaDateExt::dayKey(kToday));
  auto* page = qobject_cast<JournalEditorPage*>(p.router->currentPage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->draft()->isLoaded(); }));
  EXPECT_EQ(page->editor()->text(), QStringLiteral("早先写下的记事"));

  typeAtEnd(page->editor(), QStringLiteral("，又添一句"));
  p.clock->advance(AutosaveDraft::kDelayMs);
  ASSERT_TRUE(waitUntil([&] { return p.snackText().startsWith(QStringLiteral("保存失败：")); }));
  EXPECT_EQ(p.snackText(), QStringLiteral("保存失败：数据文件是只读的，无法写入"));
  EXPECT_EQ(page->editor()->text(), QStringLiteral("早先写下的记事，又添一句"));
}

}  // namespace
