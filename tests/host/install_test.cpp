// Installs the build into a prefix under the build tree and starts the
// installed program from there; checks the desktop entry and the icon the
// desktop shows for it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "host/app_delegate.h"

namespace {

struct ProcessRun {
  int exitCode;
  QString output;
};

// Output merges stdout and stderr. A run over 120 s is killed and reports -1000, and a crash
// reports -2000, so neither is mistaken for a real exit code.
ProcessRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return {-1000, QString::fromUtf8(process.readAll())};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000, QString::fromUtf8(process.readAll())};
}

class InstallTest : public ::testing::Test {
 protected:
  // One install for all cases of this program.
  static void SetUpTestSuite() {
    // The XXXXXX becomes a unique suffix. The folder and the prefix inside it are removed when
    // `scratch_` is deleted at teardown.
    scratch_ = new QTemporaryDir(QStringLiteral(TAVRIN_TEST_SCRATCH_DIR "/install-XXXXXX"));
    // The install runs once for the suite, and its result is kept.
    installed_ = new ProcessRun(run(QStringLiteral(TAVRIN_CMAKE), {"--install", TAVRIN_BINARY_DIR, "--prefix", prefix()}));
  }
  static void TearDownTestSuite() {
    delete installed_;
    delete scratch_;
  }
  // Each test then stops with cmake's output if the install failed.
  void SetUp() override { ASSERT_EQ(installed_->exitCode, 0) << installed_->output.toStdString(); }

  static QString prefix() { return scratch_->filePath(QStringLiteral("prefix")); }
  static QString installed(const QString& path) { return QDir(prefix()).filePath(path); }
  // `home("")` yields the home folder itself, with a trailing slash.
  static QString home(const QString& path) { return scratch_->filePath(QStringLiteral("home/") + path); }

  static QTemporaryDir* scratch_;
  static ProcessRun* installed_;
};
QTemporaryDir* InstallTest::scratch_ = nullptr;
ProcessRun* InstallTest::installed_ = nullptr;

TEST_F(InstallTest, TheInstalledProgramStartsFromItsPrefix) {
  for (const char* file : {"bin/orvanta", "lib/tavrin/libApp.so", "lib/tavrin/liborvanta_engine.so"})
    EXPECT_TRUE(QFileInfo::exists(installed(QString::fromLatin1(file)))) << file;
  EXPECT_FALSE(QFileInfo::exists(installed("bin/libApp.so"))) << "App lives in the private folder, not beside the program";

  QDir().mkpath(home("run"));
  // Qt expects the runtime folder to be owner-only, so it is set that way.
  QFile::setPermissions(home("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home(""));
  env.insert("XDG_DATA_HOME", home("data"));
  env.insert("XDG_CONFIG_HOME", home("config"));
  env.insert("XDG_RUNTIME_DIR", home("run"));
  env.insert("TAVRIN_SERVICE_URL", "http://127.0.0.1:9");
  // Without LD_LIBRARY_PATH, the installed libraries can only be found through the program's run
  // path.
  env.remove("LD_LIBRARY_PATH");
  // Ends once the app's first frame is out: App was loaded and its root view shown.
  env.insert("TAVRIN_EXIT_AFTER_FIRST_FRAME", "1");
  const ProcessRun started = run(installed("bin/orvanta"), {}, env);
  EXPECT_EQ(started.exitCode, 0) << started.output.toStdString();
  // The output must not carry the program's library-load failure message.
  EXPECT_FALSE(started.output.contains(QStringLiteral("无法加载应用库"))) << started.output.toStdString();
  // The daily page asked the database for its day before the frame.
  EXPECT_TRUE(QFileInfo::exists(home("data/Tavrin/Tavrin/orvanta.sqlite")));
}

// The run path of each of the program's files, in the build tree and where
// it was installed: no entry may be empty or relative, since the loader
// reads either against the folder the user started the program from.
TEST_F(InstallTest, RunPathsNameOnlyTheProgramsOwnFolders) {
  const struct {
    QString file;
    QString expected;
  } cases[] = {
      {QStringLiteral(TAVRIN_BINARY_DIR "/bin/orvanta"), QStringLiteral("$ORIGIN/../lib/tavrin")},
      {QStringLiteral(TAVRIN_BINARY_DIR "/bin/libApp.so"), QStringLiteral("$ORIGIN")},
      {QStringLiteral(TAVRIN_BINARY_DIR "/bin/liborvanta_engine.so"), QStringLiteral("$ORIGIN")},
      {installed(QStringLiteral("bin/orvanta")), QStringLiteral("$ORIGIN/../lib/tavrin")},
      {installed(QStringLiteral("lib/tavrin/libApp.so")), QStringLiteral("$ORIGIN")},
      {installed(QStringLiteral("lib/tavrin/liborvanta_engine.so")), QStringLiteral("$ORIGIN")},
  };
  for (const auto& c : cases) {
    const ProcessRun dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), c.file});
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.output.toStdString();
    // Reads readelf's text between "runpath: [" and the next ']'.
    const qsizetype at = dynamic.output.indexOf(QStringLiteral("runpath: ["));
    ASSERT_GE(at, 0) << c.file.toStdString() << " has no run path";
    const qsizetype from = at + QStringLiteral("runpath: [").size();
    const QString runPath = dynamic.output.mid(from, dynamic.output.indexOf(QLatin1Char(']'), from) - from);
    EXPECT_EQ(runPath, c.expected) << c.file.toStdString();
    // Each colon-separated entry must be origin-relative or absolute.
    for (const QString& entry : runPath.split(QLatin1Char(':')))
      EXPECT_TRUE(entry.startsWith(QStringLiteral("$ORIGIN")) || entry.startsWith(QLatin1Char('/')))
          << c.file.toStdString() << ": entry \"" << entry.toStdString() << "\" is read against the current folder";
  }
}

TEST_F(InstallTest, TheDesktopEntryIsValidAndNamedAsTheProgramSaysItIs) {
  // Sets the application identity so `desktopFileName` names the installed entry.
  AppDelegate::applyIdentity();
  const QString entryPath = installed("share/applications/" + QGuiApplication::desktopFileName() + ".desktop");
  ASSERT_TRUE(QFileInfo::exists(entryPath)) << entryPath.toStdString();
  const ProcessRun validated = run(QStringLiteral("desktop-file-validate"), {entryPath});
  EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
  // The validator must print nothing, so warnings fail the test too.
  EXPECT_TRUE(validated.output.trimmed().isEmpty()) << validated.output.toStdString();

  QFile file(entryPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QMap<QString, QString> entry;
  // Every line holding '=' after its first character becomes an entry. Keys from all groups share
  // one map, and a later duplicate replaces the earlier one.
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) entry.insert(line.left(eq), line.mid(eq + 1));
  }
  EXPECT_EQ(entry.value("Name"), QStringLiteral("Tavrin"));
  EXPECT_FALSE(entry.value("Comment[zh_CN]").isEmpty());
  EXPECT_TRUE(entry.value("Categories").split(';').contains("Office"));
  EXPECT_TRUE(entry.value("Categories").split(';').contains("Calendar"));
  EXPECT_EQ(entry.value("Exec"), QStringLiteral("orvanta"));
  EXPECT_TRUE(QFileInfo::exists(installed("share/icons/hicolor/scalable/apps/" + entry.value("Icon") + ".svg")))
      << "Icon=" << entry.value("Icon").toStdString();
}

// The icon renders at every size a desktop asks for, in the ink theme: a seal
// red seal on paper, transparent outside its rounded corners.
TEST_F(InstallTest, TheIconIsASealRedSealOnPaper) {
  QSvgRenderer icon(installed("share/icons/hicolor/scalable/apps/tavrin.svg"));
  ASSERT_TRUE(icon.isValid());
  const QString shots = QStringLiteral(TAVRIN_SCREENSHOT_DIR);
  QDir().mkpath(shots);
  for (int size : {16, 48, 256}) {
    // Filled transparent first, so pixels the icon leaves uncovered keep alpha 0.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.render(&painter);
    painter.end();
    // Each rendering is saved for inspection before it is checked.
    image.save(QStringLiteral("%1/icon_%2.png").arg(shots).arg(size));
    // Coordinates are fractions of the size. At 48, (0.34, 0.59) reads pixel (16, 28).
    auto at = [&](double x, double y) { return image.pixelColor(int(x * size), int(y * size)); };
    EXPECT_EQ(at(0, 0).alpha(), 0) << size;
    EXPECT_EQ(at(0.5, 0.1).name(), QStringLiteral("#f7f2e7")) << size << " paper above the seal";
    EXPECT_EQ(at(0.34, 0.59).name(), QStringLiteral("#8b3a2e")) << size << " the seal";
  }
}

}  // namespace
