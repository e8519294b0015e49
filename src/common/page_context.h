#pragma once
// What every page is built with: the root container that holds the data it
// shows, the router it navigates with and the snack-bar host of the window.
namespace kit {
class ProviderContainer;
class Router;
class SnackBarHost;
}  // namespace kit

struct PageContext {
  kit::ProviderContainer& container;
  kit::Router& router;
  kit::SnackBarHost& snackBars;
};
