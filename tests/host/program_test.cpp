// Starts the real program from a folder of its own, where the App library is
// missing or broken, and checks that it says why and exits non-zero.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ProgramRun {
  int exitCode;
  QString output;
};

ProgramRun runIn(const QTemporaryDir& dir) {
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", dir.path());  // the program's own files land in the scratch folder
  env.insert("XDG_DATA_HOME", dir.filePath("data"));
  env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(dir.filePath("orvanta"), {});
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return {-1000, QString::fromUtf8(process.readAll())};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000, QString::fromUtf8(process.readAll())};
}

// The program and the engine library, copied without App.
void stageProgram(const QTemporaryDir& dir) {
  for (const char* file : {ORVANTA_PROGRAM, ORVANTA_ENGINE_LIBRARY}) {
    const QString source = QString::fromLocal8Bit(file);
    ASSERT_TRUE(QFile::copy(source, dir.filePath(QFileInfo(source).fileName()))) << file;
  }
  QFile::setPermissions(dir.filePath("orvanta"), QFile::permissions(QString::fromLocal8Bit(ORVANTA_PROGRAM)));
}

TEST(ProgramTest, MissingAppLibraryIsReportedAndExitsNonZero) {
  QTemporaryDir dir;
  stageProgram(dir);
  const auto run = runIn(dir);
  EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("无法加载应用库 App"))) << run.output.toStdString();
}

TEST(ProgramTest, BrokenAppLibraryIsReportedAndExitsNonZero) {
  QTemporaryDir dir;
  stageProgram(dir);
  QFile broken(dir.filePath("libApp.so"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a library");
  broken.close();
  const auto run = runIn(dir);
  EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("无法加载应用库 App"))) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("libApp.so"))) << run.output.toStdString();
}

TEST(ProgramTest, AppLibraryWithoutEntryIsReportedAndExitsNonZero) {
  QTemporaryDir dir;
  stageProgram(dir);
  ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(NO_ENTRY_LIBRARY), dir.filePath("libApp.so")));
  const auto run = runIn(dir);
  EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("缺少入口 orvanta_app_main"))) << run.output.toStdString();
}

}  // namespace
