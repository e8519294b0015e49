// A writer killed without warning loses nothing it was told was committed.
#include <signal.h>

#include <QProcess>
#include <cstdio>

#include "data/repos/task_repo.h"
#include "store_fixture.h"

using namespace store_test;

namespace {
// A non-empty value both marks the child run and carries the database path to it.
const char* kWriterEnv = "STORE_CRASH_WRITER_FILE";
}

// Runs only as the child of the test below: writes until it is killed,
// reporting each committed id on stdout.
TEST(CrashWriter, Run) {
  const QByteArray file = qgetenv(kWriterEnv);
  // In an ordinary run the variable is unset, so this test skips itself.
  if (file.isEmpty()) GTEST_SKIP() << "child process only";
  auto db = std::make_shared<AppDatabase>(QString::fromUtf8(file));
  TaskRepo repo(db);
  // Never ends by itself; only the parent's kill stops it.
  for (int i = 0;; ++i) {
    // A burst: one transaction of several rows, then single writes.
    const qint64 id = await(db->transaction([i](kit::SqlConnection& c) {
      qint64 last = 0;
      for (int k = 0; k < 5; ++k)
        last = c.insert(tables::tasks(), TasksCompanion::insert(QStringLiteral("burst %1.%2").arg(i).arg(k)).toColumns());
      return last;
    }));
    std::printf("committed %lld\n", static_cast<long long>(id));
    const qint64 single = await(repo.addTask(QStringLiteral("single %1").arg(i), {.date = QDate(2025, 1, 1)}));
    std::printf("committed %lld\n", static_cast<long long>(single));
    // Flushed after each round. Otherwise the ids wait in stdout's buffer and the parent may sit
    // out its timeout.
    std::fflush(stdout);
  }
}

TEST_F(StoreTest, KilledWriterLeavesEveryCommittedWriteAndASoundFile) {
  // Drops the fixture's own connection, so the child is the only one writing to the file.
  db.reset();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kWriterEnv, path());
  child.setProcessEnvironment(env);
  // Re-runs this same test binary, filtered down to the writer test.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CrashWriter.Run"});
  ASSERT_TRUE(child.waitForStarted());

  QList<qint64> committed;
  QByteArray pending;
  // Each poll reads whatever output is available and parses only complete lines, keeping a partial
  // line in pending. The number follows the 10-character "committed " prefix. Polling stops at 300
  // ids, when the child exits, or after 60 seconds.
  const bool enough = testing_support::waitUntil(
      [&] {
        child.waitForReadyRead(20);
        pending += child.readAllStandardOutput();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
          const QByteArray line = pending.left(nl);
          pending.remove(0, nl + 1);
          if (line.startsWith("committed ")) committed << line.mid(10).toLongLong();
        }
        return committed.size() >= 300 || child.state() == QProcess::NotRunning;
      },
      60000);
  ASSERT_TRUE(enough);
  // A child that already stopped died on its own; its stderr is shown as the failure message.
  ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  db = std::make_shared<AppDatabase>(path());
  EXPECT_EQ(select("PRAGMA integrity_check").first().at(0).toString(), "ok");
  const qint64 maxId = scalar("SELECT MAX(id) FROM tasks");
  // The table may hold rows committed after the last id read, but never fewer than that id.
  EXPECT_GE(maxId, committed.last());
  for (qint64 id : committed) ASSERT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE id = ?", {id}), 1) << id;
  // Transactions are whole: every burst has all five rows.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE title LIKE 'burst %'") % 5, 0);
}
