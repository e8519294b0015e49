#pragma once
// The program's routes and the router that serves them.
//
// A route arrives with its page: in app_router.cpp, replace the route's
// `notBuiltYet()` with a builder of the page (see the table there). A route
// whose page does not exist yet shows the router's own "页面不存在" page.
#include <QWidget>
#include <memory>

#include "kit/router/router.h"

namespace kit {
class ProviderContainer;
class SnackBarHost;
}  // namespace kit

// Builds a router over `container` whose pages report through `snackBars`;
// call start() on it to open "/daily". The program's own router is made by
// OrvantaApp; tests make theirs for a test container.
std::unique_ptr<kit::Router> buildAppRouter(kit::ProviderContainer& container, kit::SnackBarHost& snackBars);

// The router of the running program (the one OrvantaApp built). Throws
// kit::StateError before the root view exists.
kit::Router& appRouter();
// The root navigator: where full-screen pages, sheets and dialogs are placed.
QWidget* rootNavigatorKey();

namespace app_router_detail {
// OrvantaApp registers its router here for the program's life.
void setAppRouter(kit::Router* router);
}  // namespace app_router_detail
