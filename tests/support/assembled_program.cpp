/*
 * Runs the complete program inside a test process, with its files in a per-process scratch folder,
 * and lets tests drive it through the accessible tree. The constructor resets the data, config and
 * home folders, points the environment at them, and optionally starts the fake service with a
 * signed-in session written to the preferences. Only then does it open the window. open and close
 * are paired, so restart can reopen on the same files. Lookups gather accessibles from the main
 * window and every visible top-level. Free helpers reach the database file from outside and send
 * synthetic mouse clicks.
 */
#include "support/assembled_program.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>
#include <sqlite3.h>

#include "engine/channel.h"
#include "fake_service/fake_service.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "host/plugins/preferences_plugin.h"
#include "support/accessibility.h"
#include "support/scratch.h"
#include "support/wait.h"

namespace program_test {

namespace {

using testing_support::canPress;

}  // namespace

// The static initializer runs once per process. The first call wipes and recreates a folder named
// by the process id, so concurrent test processes never share files. Later calls return the same
// path.
QDir scratchRoot() {
  static const QString root = [] {
    const QString path = testing_support::scratchRoot() + QStringLiteral("/program-%1").arg(QCoreApplication::applicationPid());
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
  }();
  return QDir(root);
}

// The identity is applied first because QSettings and the standard paths use the organization and
// application names. The environment variables must be set before open() for the program to
// resolve its files under the scratch folder.
AssembledProgram::AssembledProgram(ProgramOptions options) : options_(options) {
  // The names the program's files are filed under, as the host sets them.
  AppDelegate::applyIdentity();
  const QDir root = scratchRoot();
  if (!options_.keepFiles) {
    for (const char* sub : {"data", "config", "home"}) QDir(root.filePath(QString::fromLatin1(sub))).removeRecursively();
  }
  for (const char* sub : {"data", "config", "home"}) root.mkpath(QString::fromLatin1(sub));
  qputenv("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
  if (options_.withService) {
    service_ = std::make_unique<fake_service::FakeService>();
    qputenv("TAVRIN_SERVICE_URL", service_->origin().toLocal8Bit());
    if (options_.signedInAs) {
      // The session has to be in the preference file before open(), since the program reads it at
      // start.
      const std::string token = service_->createAccount(*options_.signedInAs, kPassword);
      writePreferences({{QStringLiteral("sync.token"), QString::fromStdString(token)},
                        {QStringLiteral("sync.email"), QString::fromStdString(*options_.signedInAs)}});
    }
  } else {
    // Nothing may reach a real service from a test.
    qputenv("TAVRIN_SERVICE_URL", "http://127.0.0.1:9");
  }
  open();
}

AssembledProgram::~AssembledProgram() { close(); }

void writePreferences(const QVariantMap& values) {
  // Through the host's own file format and location, so the program reads
  // exactly what it would have written.
  QSettings settings(host::PreferencesPlugin::jsonFormat(), QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
  for (auto it = values.cbegin(); it != values.cend(); ++it) settings.setValue(it.key(), it.value());
  // sync() flushes to disk now, so a window opened next sees the keys.
  settings.sync();
}

// started_ is reset so each restart reports its own outcome. A non-zero start result skips showing
// the window. Otherwise the window must be exposed, and then within 20 s something named for the
// daily tab must appear.
void AssembledProgram::open() {
  started_ = false;
  window_ = std::make_unique<MainWindow>();
  if (window_->startResult() != 0) {
    startError_ = window_->startError();
    return;
  }
  if (options_.size) window_->resize(*options_.size);
  window_->show();
  const bool exposed = testing_support::waitUntil([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); });
  // The first page is up once its tab bar or rail answers by name.
  started_ = exposed && testing_support::waitUntil([&] { return findNamed(QStringLiteral("今日")) != nullptr; }, 20000);
  if (!started_) startError_ = exposed ? QStringLiteral("the daily tab never appeared") : QStringLiteral("the window was never exposed");
}

void AssembledProgram::close() {
  // Returns early when there is no window, so a second close, such as the destructor's, does
  // nothing.
  if (!window_) return;
  window_->close();
  window_.reset();
  // The window took the app with it: its container closed the database after
  // the last writes. What was left to deleteLater() (pop-ups, snack bars) goes
  // now, before the plug-ins it may still call.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  engine::PluginRegistry::instance().reset();
}

void AssembledProgram::restart() {
  close();
  open();
}

void AssembledProgram::restart(const std::function<void()>& whileClosed) {
  close();
  if (whileClosed) whileClosed();
  open();
}

// The main window's tree comes first, so find() and the other lookups prefer its controls over a
// pop-up's.
std::vector<QAccessibleInterface*> AssembledProgram::accessibles() const {
  std::vector<QAccessibleInterface*> out;
  if (!window_) return out;
  auto add = [&](QWidget* root) {
    for (QAccessibleInterface* a : testing_support::accessibleTree(root)) out.push_back(a);
  };
  add(window_.get());
  // Pop-ups, dialogs and menus are top-levels of their own.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != window_.get() && top->isVisible()) add(top);
  }
  return out;
}

void AssembledProgram::forgetItemViews() const {
  // Walks every top-level, visible or not, so views in hidden windows are dropped too.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QAbstractItemView* view : top->findChildren<QAbstractItemView*>()) testing_support::forgetAccessible(view);
  }
}

QAccessibleInterface* AssembledProgram::find(QAccessible::Role role, const QString& name) const {
  for (QAccessibleInterface* a : accessibles()) {
    if (a->role() == role && a->text(QAccessible::Name) == name) return a;
  }
  return nullptr;
}

QAccessibleInterface* AssembledProgram::findNamed(const QString& name) const {
  for (QAccessibleInterface* a : accessibles()) {
    if (a->text(QAccessible::Name) == name) return a;
  }
  return nullptr;
}

QAccessibleInterface* AssembledProgram::findPressable(const QString& name) const {
  for (QAccessibleInterface* a : accessibles()) {
    if (canPress(a) && a->text(QAccessible::Name) == name) return a;
  }
  return nullptr;
}

QAccessibleInterface* AssembledProgram::waitFor(QAccessible::Role role, const QString& name, int timeoutMs) const {
  QAccessibleInterface* found = nullptr;
  // `found` is set inside the predicate, so the last probe's result is returned, or null on
  // timeout.
  testing_support::waitUntil([&] { return (found = find(role, name)) != nullptr; }, timeoutMs);
  return found;
}

QWidget* AssembledProgram::waitForWidget(QAccessible::Role role, const QString& name, int timeoutMs) const {
  QWidget* found = nullptr;
  testing_support::waitUntil(
      [&] {
        found = testing_support::widgetOf(find(role, name));
        return found && found->isVisible();
      },
      timeoutMs);
  // Checks visibility again because the wait may end by timeout with a hidden widget in `found`.
  return found && found->isVisible() ? found : nullptr;
}

bool AssembledProgram::press(QAccessible::Role role, const QString& name) const {
  QAccessibleInterface* a = find(role, name);
  if (!a || !canPress(a)) return false;
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

bool AssembledProgram::waitLoaded(int timeoutMs) const {
  return testing_support::waitUntil(
      [&] { return testing_support::settle(timeoutMs) && findNamed(QStringLiteral("加载中")) == nullptr; }, timeoutMs);
}

QStringList AssembledProgram::messages() const {
  QStringList out;
  if (!window_) return out;
  // Bars are found by object name. The StaticText names in each visible bar are joined with a
  // space, one entry per bar.
  for (QWidget* bar : window_->findChildren<QWidget*>(QStringLiteral("snackBar"))) {
    if (!bar->isVisible()) continue;
    QStringList parts;
    for (QAccessibleInterface* a : testing_support::accessibleTree(bar))
      if (a->role() == QAccessible::StaticText) parts << a->text(QAccessible::Name);
    out << parts.join(QLatin1Char(' '));
  }
  return out;
}

QWidget* AssembledProgram::widgetShowing(const QString& text) const {
  for (QAccessibleInterface* a : accessibles()) {
    QObject* o = a->object();
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isVisible()) continue;
    // Matches a substring of the Name or the Value, returning the first visible widget in
    // accessibles() order.
    if (a->text(QAccessible::Name).contains(text) || a->text(QAccessible::Value).contains(text)) return w;
  }
  return nullptr;
}

// The folder sits next to the scratch root and is created on demand. The path is returned even
// without a window, when no file is written.
QString AssembledProgram::screenshot(const QString& area, const QString& name) const {
  const QString dir = testing_support::scratchRoot() + QStringLiteral("/../screenshots/") + area;
  QDir().mkpath(dir);
  const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
  if (window_) window_->grab().save(file);
  return file;
}

QString describe(QAccessibleInterface* a) {
  if (!a) return QStringLiteral("(none)");
  QObject* o = a->object();
  // The interface pointer in hex, the role as a number, the name, then the object's class and
  // object name, or "-" with no object.
  return QStringLiteral("%1 role=%2 name='%3' object=%4(%5)")
      .arg(QString::number(reinterpret_cast<quintptr>(a), 16), QString::number(int(a->role())), a->text(QAccessible::Name),
           o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("-"), o ? o->objectName() : QString());
}

QStringList unnamedControls(AssembledProgram& program) {
  QStringList out;
  for (QAccessibleInterface* a : program.accessibles()) {
    QAccessibleActionInterface* actions = a->actionInterface();
    // Any action counts, not just Press, and a name of only whitespace counts as missing.
    if (actions && !actions->actionNames().isEmpty() && a->text(QAccessible::Name).trimmed().isEmpty())
      out << describe(a);
  }
  return out;
}

// Lies under the scratch data folder, which XDG_DATA_HOME points at.
QString databaseFile() { return scratchRoot().filePath(QStringLiteral("data/Tavrin/Tavrin/orvanta.sqlite")); }

bool execInDatabaseFile(const QByteArray& sql) {
  sqlite3* db = nullptr;
  // Opened read-write without a create flag, so a missing file fails instead of creating an empty
  // database. The handle is closed even on failure, since sqlite3_open_v2 can return one then.
  if (sqlite3_open_v2(databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  // Waits up to 5 s for the program's own locks. sqlite3_exec runs every statement in `sql` and
  // stops at the first error.
  sqlite3_busy_timeout(db, 5000);
  const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

QWidget* shownPage(AssembledProgram& program, const char* className) {
  for (QWidget* w : program.window().findChildren<QWidget*>())
    if (w->isVisible() && qstrcmp(w->metaObject()->className(), className) == 0) return w;
  return nullptr;
}

void click(QAccessibleInterface* a) {
  ASSERT_NE(a, nullptr);
  auto* w = qobject_cast<QWidget*>(a->object());
  ASSERT_NE(w, nullptr);
  // Aims at the centre of the widget. The press reports the left button held and the release
  // reports none, as a real click does. A failed ASSERT returns from this function before any
  // event is sent.
  const QPointF at = QRectF(w->rect()).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

bool pressWhenShown(AssembledProgram& program, QAccessible::Role role, const QString& name) {
  // find() runs again inside press() after the wait, so the control is looked up afresh.
  return program.waitFor(role, name, 5000) != nullptr && program.press(role, name);
}

}  // namespace program_test
