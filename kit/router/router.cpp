/*
 * Implements the router. resolve() turns a location into a chain of Levels: it tries the branch
 * routes first, then the top-level routes, and follows redirects, while matchRoute walks a route
 * tree depth-first and captures ":name" segments. go, push, replace and goBranch then rebuild
 * either one branch's Entry stack inside body_ or the rootEntries_ stack in rootLayout_, where the
 * shell is the bottom layer and the full-screen pages sit above it. Every navigation ends with
 * refreshRoot, which chooses the visible layer, and announce, which emits only what changed since
 * the last emission.
 */
#include "kit/router/router.h"

#include <QLabel>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace kit {

namespace {

// Enough for any sane chain of redirects; more means a loop.
constexpr int kMaxRedirects = 8;

// Empty parts are dropped, so "/a//b/" and "a/b" both give {a, b}, and "/" gives no segments at
// all.
QStringList segmentsOf(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// The path part of a location and what follows it (query, fragment).
std::pair<QString, QString> splitLocation(const QString& location) {
  // The cut is at the first '?' or '#', so "/x/1?tab=2#top" splits into "/x/1" and "?tab=2#top".
  // With neither character, the whole string is the path.
  qsizetype cut = -1;
  for (qsizetype i = 0; i < location.size() && cut < 0; ++i) {
    if (location[i] == QLatin1Char('?') || location[i] == QLatin1Char('#')) cut = i;
  }
  if (cut < 0) return {location, QString()};
  return {location.left(cut), location.mid(cut)};
}

// The fallback page when no errorPage builder is configured, or when that builder returns null or
// throws. It shows a fixed title over the location that failed.
QWidget* defaultErrorPage(const RouteParams& params) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  auto* title = new QLabel(QStringLiteral("页面不存在"), page);
  title->setAlignment(Qt::AlignCenter);
  QFont font = title->font();
  font.setPixelSize(20);
  title->setFont(font);
  auto* where = new QLabel(params.value(QStringLiteral("location")), page);
  where->setTextFormat(Qt::PlainText);  // the location may come from outside (a link, a notification)
  where->setAlignment(Qt::AlignCenter);
  where->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(where);
  layout->addStretch();
  page->setObjectName(QStringLiteral("routerErrorPage"));
  return page;
}

}  // namespace

Route Route::page(QString path, PageBuilder build, std::vector<Route> children) {
  return Route{std::move(path), std::move(build), QString(), std::move(children)};
}

// A redirect has no builder, so resolve follows its target instead of building a page for it.
Route Route::redirect(QString path, QString target) { return Route{std::move(path), {}, std::move(target), {}}; }

// branches_ gets one empty Branch per configured branch, and each branch stack is created later by
// ensureBranch. The shell builder receives body_ and may wrap it; with no builder, or one that
// returns null, body_ itself becomes the bottom layer of rootLayout_.
Router::Router(RouterConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
  branches_.resize(config_.branches.size());
  view_ = new QWidget;
  view_->setObjectName(QStringLiteral("rootNavigator"));
  rootLayout_ = new QStackedLayout(view_);
  rootLayout_->setContentsMargins(0, 0, 0, 0);
  body_ = new QStackedWidget;
  body_->setObjectName(QStringLiteral("shellBody"));
  QWidget* shell = config_.shell ? config_.shell(*this, body_) : nullptr;
  shell_ = shell ? shell : body_.data();
  rootLayout_->addWidget(shell_);
}

// view_ is deleted only while it has no parent. Once a caller places it in a window, that parent
// owns it, and the QPointer reads null if it was already destroyed.
Router::~Router() {
  if (view_ && !view_->parent()) delete view_.data();
}

void Router::start() {
  if (!currentLocation().isEmpty()) return;
  go(config_.initialLocation);
}

// own is this route's full segment list: an absolute path starts fresh, and a relative one extends
// the parent's. For example, branch "/journal" with child ":day" against "/journal/2024-05-06":
// the root matches one segment and passes a Level at "/journal", then the child's own is {journal,
// :day}, captures day=2024-05-06, and ends the chain. params is taken by value, so a failed child
// leaves the caller's captures untouched.
bool Router::matchRoute(const Route& route, const QStringList& prefix, const QStringList& segments, RouteParams params,
                        std::vector<Level>& chain) const {
  const QStringList own = route.path.startsWith(QLatin1Char('/')) ? segmentsOf(route.path) : prefix + segmentsOf(route.path);
  // A route longer than the location cannot match, and a shorter one can match only through its
  // children.
  if (own.size() > segments.size()) return false;
  for (qsizetype i = 0; i < own.size(); ++i) {
    const QString& part = own[i];
    if (part.startsWith(QLatin1Char(':'))) {
      params.insert(part.mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
    } else if (part != segments[i]) {
      return false;
    }
  }
  // A Level's location is only the matched prefix of the path; resolve adds the query and fragment
  // to the top Level later.
  Level level{&route, QLatin1Char('/') + segments.mid(0, own.size()).join(QLatin1Char('/')), params};
  if (own.size() == segments.size()) {
    chain.push_back(std::move(level));
    return true;
  }
  for (const Route& child : route.children) {
    // Each child works on a copy of the chain, so a failed attempt adds nothing. The first child
    // that matches wins.
    std::vector<Level> deeper = chain;
    deeper.push_back(level);
    if (matchRoute(child, own, segments, params, deeper)) {
      chain = std::move(deeper);
      return true;
    }
  }
  return false;
}

Router::Match Router::resolve(const QString& requested) const {
  QString location = requested;
  // hop runs up to kMaxRedirects inclusive, so at most that many redirects are followed. If the
  // resolution after them is still a redirect, the loop ends and the result is an error match.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    const auto [path, rest] = splitLocation(location);
    const QStringList segments = segmentsOf(path);
    Match match;
    bool found = false;
    // Branches are tried before top-level routes, each list in configuration order, and the first
    // match decides. match.branch stays -1 when a top-level route matched.
    for (size_t b = 0; b < config_.branches.size() && !found; ++b) {
      if (matchRoute(config_.branches[b], {}, segments, {}, match.chain)) {
        match.branch = static_cast<int>(b);
        found = true;
      }
    }
    for (size_t r = 0; r < config_.routes.size() && !found; ++r) {
      if (matchRoute(config_.routes[r], {}, segments, {}, match.chain)) found = true;
    }
    // Only the deepest Level's route is checked for a redirect. Its target replaces the whole
    // location, so the query and fragment of the request are dropped.
    if (found && !match.chain.back().route->redirectTo.isEmpty()) {
      location = match.chain.back().route->redirectTo;
      continue;
    }
    // A chain that ends on a route with neither a builder nor a redirect counts as no match.
    if (!found || !match.chain.back().route->build) break;
    // The top page is known by the whole location, query included, so two
    // pushes of one path with different queries stay two pages.
    match.chain.back().location += rest;
    match.location = match.chain.back().location;
    return match;
  }
  // The error match keeps the location the caller asked for, not the last redirect target.
  Match error;
  error.error = true;
  error.location = requested;
  return error;
}

QWidget* Router::buildPage(const Level& level, const QString& location) {
  QWidget* page = nullptr;
  if (level.route && level.route->build) {
    try {
      page = level.route->build(level.params);
    } catch (...) {
      page = nullptr;  // a page that cannot be built is shown as a missing page, not a crash
    }
  }
  if (!page) {
    const RouteParams params{{QStringLiteral("location"), location}};
    try {
      page = config_.errorPage ? config_.errorPage(params) : nullptr;
    } catch (...) {
      page = nullptr;
    }
    if (!page) page = defaultErrorPage(params);
  }
  return page;
}

// The page leaves its QStackedWidget or the root layout at once and is hidden, but it is deleted
// only when the event loop next runs. An entry whose page is already gone is skipped.
void Router::removeEntry(Entry& entry) {
  if (!entry.page) return;
  QWidget* page = entry.page;
  if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget())) stack->removeWidget(page);
  rootLayout_->removeWidget(page);
  page->hide();
  page->deleteLater();
  entry.page = nullptr;
}

void Router::clearRoot() {
  while (!rootEntries_.empty()) {
    removeEntry(rootEntries_.back());
    rootEntries_.pop_back();
  }
}

// Branch stacks are created the first time a branch is shown or filled, and only then added to
// body_.
void Router::ensureBranch(int index) {
  Branch& branch = branches_[static_cast<size_t>(index)];
  if (branch.stack) return;
  branch.stack = new QStackedWidget;
  branch.stack->setObjectName(QStringLiteral("branch%1").arg(index));
  if (body_) body_->addWidget(branch.stack);
}

// keep counts the leading entries that still have a live page at the same location as the chain.
// Those pages survive, every entry above them is removed, and the rest of the chain is built
// fresh. For example, entries /journal and /journal/a with chain /journal and /journal/b keep 1,
// remove /journal/a, and build /journal/b.
void Router::setBranchStack(int index, const std::vector<Level>& chain) {
  ensureBranch(index);
  Branch& branch = branches_[static_cast<size_t>(index)];
  size_t keep = 0;
  while (keep < branch.entries.size() && keep < chain.size() && branch.entries[keep].page &&
         branch.entries[keep].location == chain[keep].location) {
    ++keep;
  }
  while (branch.entries.size() > keep) {
    removeEntry(branch.entries.back());
    branch.entries.pop_back();
  }
  for (size_t i = keep; i < chain.size(); ++i) {
    QWidget* page = buildPage(chain[i], chain[i].location);
    branch.stack->addWidget(page);
    branch.entries.push_back(Entry{chain[i].location, page});
  }
  if (!branch.entries.empty() && branch.entries.back().page) branch.stack->setCurrentWidget(branch.entries.back().page);
}

void Router::showBranch(int index) {
  ensureBranch(index);
  currentBranch_ = index;
  if (body_) body_->setCurrentWidget(branches_[static_cast<size_t>(index)].stack);
}

// An error match adds a single error page. Otherwise every Level of the chain becomes its own root
// entry, so a nested full-screen route stacks its parents' pages below it.
void Router::pushRoot(const Match& match) {
  if (match.error) {
    QWidget* page = buildPage(Level{nullptr, match.location, {}}, match.location);
    rootLayout_->addWidget(page);
    rootEntries_.push_back(Entry{match.location, page});
    return;
  }
  for (const Level& level : match.chain) {
    QWidget* page = buildPage(level, level.location);
    rootLayout_->addWidget(page);
    rootEntries_.push_back(Entry{level.location, page});
  }
}

// Full-screen pages, when there are any, cover the shell. Otherwise the shell is brought to the
// front.
void Router::refreshRoot() {
  if (!rootEntries_.empty() && rootEntries_.back().page) {
    rootLayout_->setCurrentWidget(rootEntries_.back().page);
    return;
  }
  // With no branch shown yet (the first location was a full-screen page),
  // the shell opens at the initial location when it comes to the front.
  if (currentBranch_ < 0 && !branches_.empty()) {
    const Match initial = resolve(config_.initialLocation);
    // The initial location's branch is used when it is a shell location; otherwise branch 0 is
    // shown at its root.
    const int index = initial.branch >= 0 ? initial.branch : 0;
    setBranchStack(index, initial.branch >= 0 ? initial.chain : resolve(branchRootLocation(0)).chain);
    showBranch(index);
  }
  rootLayout_->setCurrentWidget(shell_);
}

// branchChanged is emitted before locationChanged, and each only when its value differs from the
// last one announced.
void Router::announce() {
  const QString location = currentLocation();
  if (currentBranch_ != announcedBranch_) {
    announcedBranch_ = currentBranch_;
    emit branchChanged(currentBranch_);
  }
  if (location != announcedLocation_) {
    announcedLocation_ = location;
    emit locationChanged(location);
  }
}

// The full-screen pages are cleared before a branch is rebuilt, so a shell location always ends
// with the shell visible.
void Router::go(const QString& location) {
  if (!view_) return;  // the window that showed the pages is gone
  const Match match = resolve(location);
  clearRoot();
  if (match.branch >= 0) {
    setBranchStack(match.branch, match.chain);
    showBranch(match.branch);
  } else {
    pushRoot(match);
  }
  refreshRoot();
  announce();
}

// Only a focus widget inside view_ counts; focus elsewhere in the window records no opener.
QWidget* Router::focusInView() const {
  // The window's own focus child: while a pop-up menu holds the keyboard,
  // this is still the control the menu was opened from.
  QWidget* focused = view_ ? view_->window()->focusWidget() : nullptr;
  return focused && view_->isAncestorOf(focused) ? focused : nullptr;
}

// A branch's root entry is never poppable, so a branch holding only its root gives null.
Router::Entry* Router::topPoppable() {
  if (!rootEntries_.empty()) return &rootEntries_.back();
  if (currentBranch_ < 0) return nullptr;
  Branch& branch = branches_[static_cast<size_t>(currentBranch_)];
  return branch.entries.size() > 1 ? &branch.entries.back() : nullptr;
}

void Router::push(const QString& location) {
  if (!view_) return;  // the window that showed the pages is gone
  pushOpenedBy(location, focusInView());
}

// A branch push first removes every full-screen page. A branch that has no entries yet gets the
// whole chain built; otherwise only the top Level's page is added, even when it has the same
// location as the current top. A full-screen push keeps the shell as it is.
void Router::pushOpenedBy(const QString& location, QWidget* opener) {
  const Match match = resolve(location);
  if (match.branch >= 0) {
    clearRoot();
    Branch& branch = branches_[static_cast<size_t>(match.branch)];
    if (branch.entries.empty()) {
      setBranchStack(match.branch, match.chain);
    } else {
      const Level& top = match.chain.back();
      QWidget* page = buildPage(top, top.location);
      branch.stack->addWidget(page);
      branch.stack->setCurrentWidget(page);
      branch.entries.push_back(Entry{top.location, page});
    }
    showBranch(match.branch);
  } else {
    pushRoot(match);
  }
  // When the push leaves only a branch root, there is no poppable entry, and the opener is not
  // kept.
  if (Entry* top = topPoppable()) top->opener = opener;
  refreshRoot();
  announce();
}

bool Router::canPop() const {
  if (!rootEntries_.empty()) return true;
  return currentBranch_ >= 0 && branches_[static_cast<size_t>(currentBranch_)].entries.size() > 1;
}

// The caller must check canPop first: a branch pop relies on at least two entries, so one entry
// still remains afterwards for the back() call below.
void Router::popTop() {
  if (!rootEntries_.empty()) {
    removeEntry(rootEntries_.back());
    rootEntries_.pop_back();
    return;
  }
  Branch& branch = branches_[static_cast<size_t>(currentBranch_)];
  removeEntry(branch.entries.back());
  branch.entries.pop_back();
  if (branch.entries.back().page) branch.stack->setCurrentWidget(branch.entries.back().page);
}

bool Router::pop() {
  if (!view_ || !canPop()) return false;
  // The opener is copied before popTop, because popping the entry destroys the Entry that holds
  // it.
  const QPointer<QWidget> opener = topPoppable()->opener;
  popTop();
  refreshRoot();
  announce();
  // Focus goes back only to an opener that still exists, is visible and is enabled.
  if (opener && opener->isVisible() && opener->isEnabled()) opener->setFocus(Qt::OtherFocusReason);
  return true;
}

// The old top's opener passes to the new page, so popping the replacement returns focus to where
// the original push came from.
void Router::replace(const QString& location) {
  if (!view_) return;
  if (!canPop()) {
    go(location);
    return;
  }
  const QPointer<QWidget> opener = topPoppable()->opener;
  popTop();
  pushOpenedBy(location, opener);
}

QString Router::currentLocation() const {
  if (!rootEntries_.empty()) return rootEntries_.back().location;
  if (currentBranch_ >= 0) {
    const Branch& branch = branches_[static_cast<size_t>(currentBranch_)];
    if (!branch.entries.empty()) return branch.entries.back().location;
  }
  return QString();
}

// An out-of-range index does nothing. The branch root location is resolved again when the branch
// is empty or initialLocation is set, and setBranchStack keeps the root page if it is still live.
void Router::goBranch(int index, bool initialLocation) {
  if (!view_) return;  // the window that showed the pages is gone
  if (index < 0 || index >= branchCount()) return;
  clearRoot();
  Branch& branch = branches_[static_cast<size_t>(index)];
  if (branch.entries.empty() || initialLocation) setBranchStack(index, resolve(branchRootLocation(index)).chain);
  showBranch(index);
  refreshRoot();
  announce();
}

QString Router::branchRootLocation(int index) const {
  if (index < 0 || index >= branchCount()) return QString();
  return config_.branches[static_cast<size_t>(index)].path;
}

QWidget* Router::currentPage() const {
  if (!rootEntries_.empty()) return rootEntries_.back().page;
  if (currentBranch_ >= 0) {
    const Branch& branch = branches_[static_cast<size_t>(currentBranch_)];
    if (!branch.entries.empty()) return branch.entries.back().page;
  }
  return nullptr;
}

int Router::branchDepth(int index) const {
  if (index < 0 || index >= branchCount()) return 0;
  return static_cast<int>(branches_[static_cast<size_t>(index)].entries.size());
}

QList<QWidget*> Router::branchPages(int index) const {
  QList<QWidget*> pages;
  if (index < 0 || index >= branchCount()) return pages;
  for (const Entry& e : branches_[static_cast<size_t>(index)].entries) pages.append(e.page);
  return pages;
}

QList<QWidget*> Router::rootPages() const {
  QList<QWidget*> pages;
  for (const Entry& e : rootEntries_) pages.append(e.page);
  return pages;
}

}  // namespace kit
