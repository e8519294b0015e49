#pragma once
// The whole program inside a test process: the real host window, the real
// plug-ins, the engine loading libApp.so and the app's own start-up, with the
// program's files in a scratch folder under the build tree and, when a test
// asks for one, the fake cloud service behind TAVRIN_SERVICE_URL.
//
// Tests reach the app only as a user does: through the window's widgets and
// their accessible interfaces (role, name, Press), never through the app's
// objects, which live in the loaded library.
#include <QAccessible>
#include <QDir>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MainWindow;
namespace fake_service {
class FakeService;
}

namespace program_test {

// The scratch folder of this process: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME
// point into it, so the database, the preference file and the reminder
// schedule never touch the developer's own.
QDir scratchRoot();

struct ProgramOptions {
  // Start a fake cloud service and point the program at it.
  bool withService = false;
  // Keep the files of the previous start (a restart); otherwise wiped.
  bool keepFiles = false;
  // Window content size (the program's default is 1100 x 760).
  std::optional<QSize> size;
  // Start signed in to this account of the fake service (created with the
  // password kPassword; needs withService): its session goes into the
  // preference file, which the program moves into its secure store at start.
  std::optional<std::string> signedInAs;
};

inline constexpr const char* kPassword = "secret1";

// Writes keys into the program's preference file, as an earlier run would
// have left them; call before a start.
void writePreferences(const QVariantMap& values);

class AssembledProgram {
 public:
  explicit AssembledProgram(ProgramOptions options = {});
  ~AssembledProgram();
  AssembledProgram(const AssembledProgram&) = delete;
  AssembledProgram& operator=(const AssembledProgram&) = delete;

  // False (with the reason) when the window did not reach its first page.
  bool started() const { return started_; }
  QString startError() const { return startError_; }

  MainWindow& window() const { return *window_; }
  fake_service::FakeService* service() const { return service_.get(); }

  // Closes the window and opens a new one on the same files (and service).
  void restart();
  // The same, running `whileClosed` between (to change the program's files
  // while nothing holds them open).
  void restart(const std::function<void()>& whileClosed);

  // Every accessible interface under the window (and its visible pop-ups),
  // depth first, skipping invisible ones.
  std::vector<QAccessibleInterface*> accessibles() const;
  // Offscreen there is no accessibility bridge, and item views tell their
  // accessible side about replaced rows only while one is attached, so
  // cells read before a model reset stay stale here. A test reading a list
  // again after its rows were replaced calls this first; interfaces taken
  // earlier from item views are gone afterwards.
  void forgetItemViews() const;
  // The first visible accessible with this role and exactly this name.
  QAccessibleInterface* find(QAccessible::Role role, const QString& name) const;
  // The first visible accessible with exactly this name, whatever its role.
  QAccessibleInterface* findNamed(const QString& name) const;
  // The same, among those with a Press action.
  QAccessibleInterface* findPressable(const QString& name) const;
  // Waits until find() answers (up to timeoutMs); null when it never does.
  QAccessibleInterface* waitFor(QAccessible::Role role, const QString& name, int timeoutMs = 10000) const;
  // The widget of the control with this role and name once it is on screen
  // (waiting up to timeoutMs); null when it never is.
  QWidget* waitForWidget(QAccessible::Role role, const QString& name, int timeoutMs = 10000) const;
  // Runs the accessible Press action of the named control; false if missing
  // or it has no Press action.
  bool press(QAccessible::Role role, const QString& name) const;
  // Waits until no page on screen shows its loading line ("加载中") and the
  // event loop has gone quiet, as a user waits for a page to fill; false when
  // that never happens.
  bool waitLoaded(int timeoutMs = 10000) const;

  // The text of each snack bar on screen, in the order they were made. Bars
  // have no role of their own, so they are told by the name the snack-bar
  // host gives them; what is read off them is what assistive technology reads.
  QStringList messages() const;

  // A visible widget of the window whose accessible text contains `text`.
  QWidget* widgetShowing(const QString& text) const;

  // A picture of the window as the user sees it, saved under the build
  // folder's screenshots/<area>/<name>.png.
  QString screenshot(const QString& area, const QString& name) const;

 private:
  void open();
  void close();

  ProgramOptions options_;
  std::unique_ptr<fake_service::FakeService> service_;
  std::unique_ptr<MainWindow> window_;
  bool started_ = false;
  QString startError_;
};

// Human-readable list of actionable accessibles without a name, for failures.
QString describe(QAccessibleInterface* a);
// The actionable controls on screen that have no name, described.
QStringList unnamedControls(AssembledProgram& program);

// The program's database file under the scratch root.
QString databaseFile();
// Runs `sql` on the program's database file from outside, as another
// program would (waiting out the program's own writes); false when the file
// cannot be opened or a statement fails, for example before its tables exist.
bool execInDatabaseFile(const QByteArray& sql);

// The page of the app whose class is `className` and which is on screen.
QWidget* shownPage(AssembledProgram& program, const char* className);
// A mouse click at the middle of the widget behind an accessible (for the
// shell's tabs, which a user clicks).
void click(QAccessibleInterface* a);
// Presses, as assistive technology does, the control of `role` named `name`
// once it is on screen (5 s at most); false when none comes or it takes no
// Press.
bool pressWhenShown(AssembledProgram& program, QAccessible::Role role, const QString& name);

}  // namespace program_test
