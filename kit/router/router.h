#pragma once
// A declarative router for a widget tree.
//
// Locations are paths ("/journal/2024-05-06"). Routes are path templates
// whose ":name" segments capture parameters. Two kinds of place exist:
//
//  * the shell: a row of branches (tabs). Each branch has its own page stack,
//    built the first time it is shown and kept alive from then on; only the
//    current branch is visible. A branch root may have sub-routes, whose pages
//    stack above the root inside that branch.
//  * the root stack: full-screen pages placed over the shell (and hiding it).
//
// Every navigation call changes the widget tree before it returns, so a
// caller (or a test) can look at the result right away. Pages that leave a
// stack are hidden at once and deleted later, so a page may pop itself from
// one of its own slots.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QStackedLayout;
class QStackedWidget;

namespace kit {

// Captured ":name" segments of the matched route (and of its parents),
// percent-decoded.
using RouteParams = QHash<QString, QString>;
// Makes the page for a match. The router parents and owns what it returns.
using PageBuilder = std::function<QWidget*(const RouteParams& params)>;

struct Route {
  QString path;         // absolute ("/more") or, for a sub-route, relative to its parent ("guide")
  PageBuilder build;    // empty for a redirect
  QString redirectTo;   // non-empty: a location that matches this path goes there instead
  std::vector<Route> children;

  static Route page(QString path, PageBuilder build, std::vector<Route> children = {});
  static Route redirect(QString path, QString target);
};

class Router;
// Wraps the branch body (a widget the router fills with the current branch)
// in the shell's own frame: tab bar, rail, whatever the app draws.
using ShellBuilder = std::function<QWidget*(Router& router, QWidget* body)>;

struct RouterConfig {
  std::vector<Route> branches;  // the shell's branches, in index order; each root path has no parameters
  std::vector<Route> routes;    // top-level routes: full-screen pages and redirects
  QString initialLocation = QStringLiteral("/");
  ShellBuilder shell;           // empty: the branch body is shown bare
  PageBuilder errorPage;        // for a location nothing matches; gets {"location": ...}. Empty: the router's own.
};

class Router : public QObject {
  Q_OBJECT
 public:
  explicit Router(RouterConfig config, QObject* parent = nullptr);
  ~Router() override;

  // The widget the router drives: the shell with the full-screen pages stacked
  // over it. Unparented until the caller places it; the router deletes it if
  // nobody adopted it.
  QWidget* view() const { return view_; }
  // Goes to the initial location unless something is shown already.
  void start();

  // Shows `location` in place of everything: a shell location switches to its
  // branch and sets that branch's stack to the matched pages (reusing the pages
  // already there for the same locations) and removes the full-screen pages;
  // a full-screen location replaces the full-screen pages.
  void go(const QString& location);
  // Adds the page of `location` on top: a full-screen page onto the root
  // stack; a shell page onto its branch's stack (switching to that branch).
  void push(const QString& location);
  // Removes the topmost page (full-screen first, then the current branch's
  // pushed pages) and gives the keyboard focus back to the control that had
  // it when that page was pushed (the card that opened it), if it still
  // shows. Returns false when there is nothing to pop.
  bool pop();
  bool canPop() const;
  // Replaces the topmost poppable page with the page of `location`, which
  // takes over the opener the focus goes back to; with nothing to pop it
  // behaves as go().
  void replace(const QString& location);
  // The location of the topmost visible page; empty before the first navigation.
  QString currentLocation() const;

  // Shell navigation.
  int branchCount() const { return static_cast<int>(branches_.size()); }
  int currentBranch() const { return currentBranch_; }
  // Shows branch `index` as it was left (its root the first time); with
  // `initialLocation` the branch also drops its pushed pages. Removes the
  // full-screen pages.
  void goBranch(int index, bool initialLocation = false);
  QString branchRootLocation(int index) const;

  // Inspection (tests, and overlays that need to know what is on screen).
  QWidget* currentPage() const;
  QWidget* shell() const { return shell_; }
  int rootDepth() const { return static_cast<int>(rootEntries_.size()); }
  int branchDepth(int index) const;
  // The pages of a branch bottom to top (empty if it was never shown).
  QList<QWidget*> branchPages(int index) const;
  QList<QWidget*> rootPages() const;

 signals:
  void locationChanged(const QString& location);
  void branchChanged(int index);

 private:
  struct Entry {
    QString location;
    QPointer<QWidget> page;
    QPointer<QWidget> opener;  // had the focus when the page was pushed
  };
  struct Level {
    const Route* route;
    QString location;
    RouteParams params;
  };
  struct Match {
    int branch = -1;     // >= 0: inside that branch; -1: full-screen
    bool error = false;  // nothing matched
    QString location;    // after redirects
    std::vector<Level> chain;
  };
  struct Branch {
    QPointer<QStackedWidget> stack;
    std::vector<Entry> entries;
  };

  Match resolve(const QString& location) const;
  bool matchRoute(const Route& route, const QStringList& prefix, const QStringList& segments, RouteParams params,
                  std::vector<Level>& chain) const;
  QWidget* buildPage(const Level& level, const QString& location);
  void clearRoot();
  void removeEntry(Entry& entry);
  void setBranchStack(int index, const std::vector<Level>& chain);
  void ensureBranch(int index);
  void showBranch(int index);
  void pushRoot(const Match& match);
  void pushOpenedBy(const QString& location, QWidget* opener);
  Entry* topPoppable();
  QWidget* focusInView() const;
  void popTop();
  void refreshRoot();
  void announce();

  RouterConfig config_;
  QPointer<QWidget> view_;
  QStackedLayout* rootLayout_ = nullptr;
  QPointer<QStackedWidget> body_;
  QPointer<QWidget> shell_;
  std::vector<Branch> branches_;
  std::vector<Entry> rootEntries_;
  int currentBranch_ = -1;
  QString announcedLocation_;
  int announcedBranch_ = -1;
};

}  // namespace kit
