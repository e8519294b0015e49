/*
 * Builds the application's router: a shell around one branch per tab, full-screen routes over it
 * and two redirects, each page made by a builder from a shared PageContext. The context holds the
 * router itself, so the builders capture a holder that buildAppRouter fills only once the router
 * is constructed. appRouter() returns the router registered through
 * app_router_detail::setAppRouter and throws until one is registered.
 */
#include "app/app_router.h"

#include <optional>

#include "app/app_shell.h"
#include "common/page_context.h"
#include "app/route_params.h"
#include "features/daily/daily_page.h"
#include "features/daily/planning_flow_page.h"
#include "features/account/account_detail_page.h"
#include "features/calendar/calendar_page.h"
#include "features/calendar/master_list_page.h"
#include "features/account/auth_page.h"
#include "features/guide/guide_page.h"
#include "features/journal/appendix_editor_page.h"
#include "features/journal/appendix_list_page.h"
#include "features/journal/journal_editor_page.h"
#include "features/journal/month_index_page.h"
#include "features/journal/search_page.h"
#include "features/settings/calendar_sync_page.h"
#include "features/settings/e2ee_page.h"
#include "features/settings/settings_page.h"
#include "features/settings/wechat_group_page.h"
#include "features/more/more_page.h"
#include "features/values/goal_detail_page.h"
#include "features/values/values_page.h"
#include "features/weekly/week_note_editor_page.h"
#include "features/weekly/weekly_page.h"
#include "features/weekly/weekly_planning_page.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"

namespace {

// Pages are built after the router exists, and they get the router in their
// context, so the builders reach the context through this holder.
struct ContextHolder {
  // Empty until buildAppRouter emplaces the context; get() dereferences it, so a builder may run
  // only after that.
  std::optional<PageContext> context;
  const PageContext& get() const { return *context; }
};
using Ctx = std::shared_ptr<ContextHolder>;

// Null until setAppRouter registers a router; appRouter() throws while it is null.
kit::Router* registeredRouter = nullptr;

// Read through kit::Clock::current() each time a page is built, so parameter parsing gets the date
// of the navigation, not of startup.
QDate today() { return kit::Clock::current().now().date(); }

// A page built from the context alone; pages that take route parameters
// are built in place in the table below.
template <class Page>
kit::PageBuilder constant(const Ctx& ctx) {
  // Each builder keeps its own shared_ptr to the holder, so the context lives as long as any route
  // that can build a page.
  return [ctx](const kit::RouteParams&) -> QWidget* { return new Page(ctx->get()); };
}

}  // namespace

std::unique_ptr<kit::Router> buildAppRouter(kit::ProviderContainer& container, kit::SnackBarHost& snackBars) {
  using kit::Route;
  auto ctx = std::make_shared<ContextHolder>();

  kit::RouterConfig config;
  config.initialLocation = QStringLiteral("/daily");
  // Captures the snack bar host by pointer, so the host must outlive the router; the shell is
  // given the router and the body widget.
  config.shell = [bars = &snackBars](kit::Router& router, QWidget* body) -> QWidget* {
    return new AppShell(router, body, nullptr, bars);
  };

  // The tab shell: one branch per tab, in tab order.
  config.branches = {
      Route::page(QStringLiteral("/daily"), constant<DailyPage>(ctx)),
      Route::page(QStringLiteral("/weekly"), constant<WeeklyPage>(ctx)),
      Route::page(QStringLiteral("/calendar"), constant<CalendarPage>(ctx)),
      Route::page(QStringLiteral("/master"), constant<MasterListPage>(ctx)),
      Route::page(QStringLiteral("/more"), constant<MorePage>(ctx),
                  {
                      Route::page(QStringLiteral("guide"), constant<GuidePage>(ctx)),
                      Route::page(QStringLiteral("month-index"), constant<MonthIndexPage>(ctx)),
                      Route::page(QStringLiteral("appendix"), constant<AppendixListPage>(ctx)),
                      Route::page(QStringLiteral("search"), constant<SearchPage>(ctx)),
                      Route::page(QStringLiteral("values"), constant<ValuesPage>(ctx)),
                      Route::page(QStringLiteral("settings"), constant<SettingsPage>(ctx)),
                  }),
  };

  // Full-screen pages over the shell, and the two redirects.
  config.routes = {
      Route::page(QStringLiteral("/planning"), constant<PlanningFlowPage>(ctx)),
      Route::page(QStringLiteral("/weekly-planning"), constant<WeeklyPlanningFlowPage>(ctx)),
      Route::page(QStringLiteral("/journal/:date"),
                  [ctx](const kit::RouteParams& p) -> QWidget* {
                    // The raw :date text goes to route_params::journalDate together with today's
                    // date.
                    return new JournalEditorPage(ctx->get(), route_params::journalDate(p.value(QStringLiteral("date")), today()));
                  }),
      Route::page(QStringLiteral("/appendix/:id"),
                  [ctx](const kit::RouteParams& p) -> QWidget* {
                    return new AppendixEditorPage(ctx->get(), route_params::idParam(p.value(QStringLiteral("id"))));
                  }),
      Route::page(QStringLiteral("/week-note/:weekStart/:kind"),
                  [ctx](const kit::RouteParams& p) -> QWidget* {
                    // isReviewKind picks Review; any other :kind text opens a Plan note.
                    return new WeekNoteEditorPage(
                        ctx->get(), route_params::weekNoteStart(p.value(QStringLiteral("weekStart")), today()),
                        route_params::isReviewKind(p.value(QStringLiteral("kind"))) ? WeekNoteKind::Review
                                                                                    : WeekNoteKind::Plan);
                  }),
      Route::redirect(QStringLiteral("/search"), QStringLiteral("/more/search")),
      Route::redirect(QStringLiteral("/calendar/master-list"), QStringLiteral("/master")),
      Route::page(QStringLiteral("/wechat-group"), constant<WechatGroupPage>(ctx)),
      Route::page(QStringLiteral("/calendar-sync"), constant<CalendarSyncPage>(ctx)),
      Route::page(QStringLiteral("/e2ee"), constant<E2eePage>(ctx)),
      Route::page(QStringLiteral("/account"), constant<AuthPage>(ctx)),
      Route::page(QStringLiteral("/account-detail"), constant<AccountDetailPage>(ctx)),
      Route::page(QStringLiteral("/goal/:id"),
                  [ctx](const kit::RouteParams& p) -> QWidget* {
                    return new GoalDetailPage(ctx->get(), route_params::idParam(p.value(QStringLiteral("id"))));
                  }),
  };

  // The config is moved into the router; only from here does a router exist that can be put into
  // the context.
  auto router = std::make_unique<kit::Router>(std::move(config));
  ctx->context.emplace(PageContext{container, *router, snackBars});
  return router;
}

kit::Router& appRouter() {
  // Thrown whenever no router has been registered, or null was registered.
  if (!registeredRouter) throw kit::StateError(QStringLiteral("应用尚未启动"));
  return *registeredRouter;
}

QWidget* rootNavigatorKey() { return appRouter().view(); }

namespace app_router_detail {
// Passing null unregisters the router, after which appRouter() throws again.
void setAppRouter(kit::Router* router) { registeredRouter = router; }
}  // namespace app_router_detail
