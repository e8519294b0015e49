#pragma once
// The root view: the theme, the Chinese locale, the router's pages inside a
// frame that takes keyboard focus away when the page background is tapped,
// and the snack bars over all of it.
#include <QWidget>
#include <memory>

namespace kit {
class ProviderContainer;
class Router;
class SnackBarHost;
}  // namespace kit

class OrvantaApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Tavrin";

  // Builds the router over `container` and opens "/daily". While it lives it
  // is the program's appRouter().
  explicit OrvantaApp(kit::ProviderContainer& container, QWidget* parent = nullptr);
  ~OrvantaApp() override;

  kit::Router& router() const { return *router_; }
  kit::SnackBarHost& snackBars() const { return *snackBars_; }

  // zh_CN as the only locale, with Qt's own Chinese texts for standard
  // dialogs and buttons. Safe to call more than once.
  static void installLocale();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  kit::SnackBarHost* snackBars_ = nullptr;
  std::unique_ptr<kit::Router> router_;
};
