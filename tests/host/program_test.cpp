// Starts the real program as a process of its own: from a folder where the App
// library is missing or broken (it says why and exits non-zero), twice on
// one data folder (the second launch hands over to the first), on a full
// disk, and ended by the signals a desktop ends programs with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QSysInfo>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/wait.h"

using testing_support::waitUntil;

namespace {

// A scratch folder under the build tree with the program's home, data,
// configuration and runtime folders in it.
class Scratch {
 public:
  Scratch() : dir_(QStringLiteral(TAVRIN_TEST_SCRATCH_DIR "/host-XXXXXX")) {
    QDir(dir_.path()).mkpath(QStringLiteral("run"));
    // The runtime folder must be the user's alone, as a session's is.
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  QString dataFolder() const { return dir_.filePath(QStringLiteral("data/Tavrin/Tavrin")); }
  QString lockFile() const { return QDir(dataFolder()).filePath(QStringLiteral("orvanta.lock")); }

  QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("HOME", path());
    env.insert("XDG_DATA_HOME", filePath("data"));
    env.insert("XDG_CONFIG_HOME", filePath("config"));
    env.insert("XDG_RUNTIME_DIR", filePath("run"));
    env.insert("TAVRIN_SERVICE_URL", "http://127.0.0.1:9");  // nothing reaches a real service
    return env;
  }

 private:
  QTemporaryDir dir_;
};

struct ProgramRun {
  int exitCode;
  QString output;
};

ProgramRun run(const QString& program, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, {});
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return {-1000, QString::fromUtf8(process.readAll())};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000, QString::fromUtf8(process.readAll())};
}

// A program that keeps running while the test goes on; killed at the end.
class Running {
 public:
  Running(const QString& program, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, {});
    process_.waitForStarted();
  }
  ~Running() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  qint64 pid() const { return process_.processId(); }
  bool running() const { return process_.state() == QProcess::Running; }
  // Waits for the program to end by itself; its exit code, or -1000 when it
  // did not end in time and -2000 when it crashed.
  int finished(int timeoutMs = 60000) {
    if (!process_.waitForFinished(timeoutMs)) return -1000;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2000;
  }
  QString output() { return QString::fromUtf8(process_.readAll()); }
  void killHard() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished();
  }

 private:
  QProcess process_;
};

// The program and the engine library laid out as installed (the engine in
// the program's private library folder), without App: a launch from here
// that tried to start the app would say "无法加载应用库 App" and exit 1.
void stageProgram(const Scratch& scratch) {
  const QDir root(scratch.path());
  root.mkpath(QStringLiteral("bin"));
  root.mkpath(QStringLiteral("lib/tavrin"));
  const QString engine = QString::fromLocal8Bit(ORVANTA_ENGINE_LIBRARY);
  ASSERT_TRUE(QFile::copy(engine, scratch.filePath("lib/tavrin/" + QFileInfo(engine).fileName())));
  ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(ORVANTA_PROGRAM), scratch.filePath("bin/orvanta")));
  QFile::setPermissions(scratch.filePath("bin/orvanta"), QFile::permissions(QString::fromLocal8Bit(ORVANTA_PROGRAM)));
}

QString stagedProgram(const Scratch& scratch) { return scratch.filePath("bin/orvanta"); }
const QString kProgram = QString::fromLocal8Bit(ORVANTA_PROGRAM);

// The pid named in the folder's lock file, 0 while there is none.
qint64 lockHolder(const Scratch& scratch) {
  QLockFile lock(scratch.lockFile());
  qint64 pid = 0;
  QString hostname, app;
  return lock.getLockInfo(&pid, &hostname, &app) ? pid : 0;
}

TEST(ProgramTest, AStartThatCannotLoadAppIsReportedAndExitsNonZero) {
  struct Case {
    const char* name;
    const char* library;  // what lies at libApp.so beside the program; null: nothing
    QStringList said;
  };
  const QString noEntry = QString::fromLocal8Bit(NO_ENTRY_LIBRARY);
  for (const Case& c : {Case{"missing", nullptr, {"无法加载应用库 App"}},
                        Case{"broken", "", {"无法加载应用库 App", "libApp.so"}},
                        Case{"without entry", NO_ENTRY_LIBRARY, {"缺少入口 orvanta_app_main"}}}) {
    Scratch scratch;
    stageProgram(scratch);
    if (c.library && *c.library) {
      ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(c.library), scratch.filePath("bin/libApp.so"))) << c.name;
    } else if (c.library) {
      QFile broken(scratch.filePath("bin/libApp.so"));
      ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
      broken.write("not a library");
    }
    const auto result = run(stagedProgram(scratch), scratch.environment());
    EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.output.toStdString();
    for (const QString& text : c.said) EXPECT_TRUE(result.output.contains(text)) << c.name << ": " << result.output.toStdString();
  }
}

// The second launch comes from a folder without App: that it ends with 0 and
// says nothing of App shows it never got as far as starting the app (and so
// never opened the database).
TEST(ProgramTest, ASecondLaunchOnTheSameDataHandsOverAndEndsWithoutStartingTheApp) {
  Scratch scratch;
  stageProgram(scratch);
  Running first(kProgram, scratch.environment());
  ASSERT_TRUE(waitUntil([&] { return lockHolder(scratch) == first.pid(); }, 30000)) << first.output().toStdString();

  const auto second = run(stagedProgram(scratch), scratch.environment());
  EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
  EXPECT_FALSE(second.output.contains("App")) << second.output.toStdString();
  EXPECT_TRUE(first.running());
  EXPECT_EQ(lockHolder(scratch), first.pid());

  // Another data folder is another program's.
  Scratch other;
  const auto elsewhere = run(stagedProgram(scratch), other.environment());
  EXPECT_EQ(elsewhere.exitCode, 1) << elsewhere.output.toStdString();
  EXPECT_TRUE(elsewhere.output.contains("无法加载应用库 App")) << elsewhere.output.toStdString();
}

TEST(ProgramTest, AfterTheFirstIsKilledANewLaunchTakesTheDataFolderOver) {
  Scratch scratch;
  stageProgram(scratch);
  {
    Running first(kProgram, scratch.environment());
    ASSERT_TRUE(waitUntil([&] { return lockHolder(scratch) == first.pid(); }, 30000)) << first.output().toStdString();
    first.killHard();
  }
  ASSERT_TRUE(QFileInfo::exists(scratch.lockFile())) << "a killed program leaves its lock behind";

  Running next(kProgram, scratch.environment());
  ASSERT_TRUE(waitUntil([&] { return lockHolder(scratch) == next.pid(); }, 30000)) << next.output().toStdString();
  // It listens again where the killed one did: a later launch hands over to it.
  const auto later = run(stagedProgram(scratch), scratch.environment());
  EXPECT_EQ(later.exitCode, 0) << later.output.toStdString();
  EXPECT_TRUE(next.running()) << next.output().toStdString();
}

// Under a window manager: the first program's window, minimised, comes back
// in front with the focus when the program is launched again.
TEST(ProgramTest, ASecondLaunchBringsTheFirstWindowForward) {
  if (qEnvironmentVariableIsEmpty("TAVRIN_WINDOW_MANAGER")) GTEST_SKIP() << "needs an X server with a window manager";
  Scratch scratch;
  stageProgram(scratch);
  Running first(kProgram, scratch.environment(QStringLiteral("xcb")));
  auto x = [](const QStringList& args) {
    QProcess p;
    p.start(args.first(), args.mid(1));
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  QString window;
  ASSERT_TRUE(waitUntil([&] {
    window = x({"xdotool", "search", "--onlyvisible", "--pid", QString::number(first.pid()), "--name", "^Tavrin$"})
                 .section('\n', 0, 0);
    return !window.isEmpty();
  }, 30000)) << first.output().toStdString();
  auto state = [&] { return x({"xprop", "-id", window, "WM_STATE"}); };
  // The manager sets WM_STATE once it has taken the window; a request to
  // minimize that comes before is dropped, so wait for it, and ask again
  // while a busy machine has not acted on it yet.
  ASSERT_TRUE(waitUntil([&] { return state().contains("Normal"); }, 30000)) << state().toStdString();
  QElapsedTimer asked;
  ASSERT_TRUE(waitUntil([&] {
    if (state().contains("Iconic")) return true;
    if (!asked.isValid() || asked.elapsed() > 1000) {
      x({"xdotool", "windowminimize", window});
      asked.start();
    }
    return false;
  }, 30000)) << state().toStdString();

  const auto second = run(stagedProgram(scratch), scratch.environment(QStringLiteral("xcb")));
  EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
  EXPECT_TRUE(waitUntil([&] { return state().contains("Normal"); }, 30000)) << state().toStdString();
  EXPECT_TRUE(waitUntil([&] { return x({"xdotool", "getactivewindow"}) == window; }, 30000))
      << x({"xdotool", "getactivewindow"}).toStdString() << " is active, not " << window.toStdString();
}

// A killed program's lock, on a disk with no room left: the lock cannot be
// taken over, and that is what the user must hear, not that another program
// holds the data. The disk is a small file system of the program's own, in a
// mount namespace of its own (nothing outside sees it).
TEST(ProgramTest, AStaleLockOnAFullDiskIsSaidAsAFullDisk) {
  QProcess probe;
  probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
  if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    GTEST_SKIP() << "no mount namespace of our own here";
  // A process that has ended: its number names no running program.
  QProcess gone;
  gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
  ASSERT_TRUE(gone.waitForFinished());
  const QString deadPid = QString::fromLatin1(gone.readAllStandardOutput()).trimmed();
  ASSERT_GT(deadPid.toLongLong(), 0);

  Scratch scratch;
  const QString data = scratch.filePath("data");
  ASSERT_TRUE(QDir().mkpath(data));
  const QString script = QStringLiteral(
      "mount -t tmpfs -o size=256k tmpfs \"$1\" && mkdir -p \"$1/Tavrin/Tavrin\" && "
      "printf '%s\\norvanta\\n%s\\n' \"$2\" \"$3\" > \"$1/Tavrin/Tavrin/orvanta.lock\" && "
      "{ dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null; true; } && "
      "test -s \"$1/Tavrin/Tavrin/orvanta.lock\" && exec \"$4\"");
  QProcess process;
  process.setProcessEnvironment(scratch.environment());
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                             QStringLiteral("sh"), data, deadPid, QSysInfo::machineHostName(), kProgram});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString output = QString::fromUtf8(process.readAll());
  EXPECT_EQ(process.exitCode(), 1) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("磁盘已满，无法打开数据。请腾出空间后重试。"))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("没有回应"))) << output.toStdString();
}

// What the program left in its database file: the day's journal text.
QString storedJournal(const Scratch& scratch) {
  const QByteArray path = QFile::encodeName(QDir(scratch.dataFolder()).filePath(QStringLiteral("orvanta.sqlite")));
  QString text;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT content FROM journal_entries WHERE sync_deleted = 0", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
      text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return text;
}

// Where the daily page shows its journal card, in the window's content.
constexpr QPoint kJournalCard{590, 500};

// Logout, shutdown and service managers end a program with SIGTERM, a
// terminal with SIGINT or SIGHUP. Words typed into the journal just before
// (too soon for the editor's own save) are stored all the same, the lock
// goes and the program reports success. Keys are typed on an X server,
// as a user types them.
TEST(ProgramTest, ASignalToEndSavesWhatWasTypedAndLeavesNoLock) {
  if (qEnvironmentVariableIsEmpty("TAVRIN_WINDOW_MANAGER")) GTEST_SKIP() << "needs an X server with a window manager";
  auto x = [](const QStringList& args) {
    QProcess p;
    p.start(args.first(), args.mid(1));
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    Scratch scratch;
    Running program(kProgram, scratch.environment(QStringLiteral("xcb")));
    QString window;
    ASSERT_TRUE(waitUntil([&] {
      window = x({"xdotool", "search", "--onlyvisible", "--pid", QString::number(program.pid()), "--name", "^Tavrin$"})
                   .section('\n', 0, 0);
      return !window.isEmpty();
    }, 30000)) << program.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return lockHolder(scratch) == program.pid(); }, 30000));
    x({"xdotool", "windowactivate", "--sync", window});
    // The daily page's journal card, then the editor it opens; the first
    // page may still be on its way, so click until the editor takes keys.
    auto copied = [&](const QString& text, int timeoutMs) {
      x({"xdotool", "key", "ctrl+a", "ctrl+c"});
      return waitUntil([&] { return QGuiApplication::clipboard()->text() == text; }, timeoutMs);
    };
    ASSERT_TRUE(waitUntil([&] {
      x({"xdotool", "mousemove", "--window", window, QString::number(kJournalCard.x()), QString::number(kJournalCard.y()),
         "click", "1"});
      x({"xdotool", "key", "ctrl+a"});
      x({"xdotool", "type", "--delay", "1", "x"});
      return copied(QStringLiteral("x"), 2000);
    }, 30000)) << "the journal editor never took the keys";
    x({"xdotool", "key", "BackSpace"});
    // Typed until the editor holds words it has not saved yet (a busy
    // machine may be slower than the editor's own save).
    QString typed;
    for (int round = 0;; ++round) {
      ASSERT_LT(round, 5) << "the editor saved each time before the signal could follow";
      const QString more = QStringLiteral("words typed just before the end %1 ").arg(round);
      x({"xdotool", "key", "ctrl+End"});
      x({"xdotool", "type", "--delay", "1", more});
      typed += more;
      // The editor holds the words once it answers for them on the clipboard.
      ASSERT_TRUE(copied(typed, 10000)) << QGuiApplication::clipboard()->text().toStdString();
      if (storedJournal(scratch) != typed) break;
    }
    ::kill(static_cast<pid_t>(program.pid()), signal);
    EXPECT_EQ(program.finished(), 0) << program.output().toStdString();
    EXPECT_EQ(storedJournal(scratch), typed);
    EXPECT_FALSE(QFileInfo::exists(scratch.lockFile()));
  }
}

}  // namespace
