// Starts the real program as a process of its own: from a folder where the App
// library is missing or broken (it says why and exits non-zero), and twice on
// one data folder (the second launch hands over to the first).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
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

}  // namespace
