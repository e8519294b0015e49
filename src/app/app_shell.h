#pragma once
// The tab frame around the five main branches: a navigation rail on the left
// when the window is wider than 800 logical pixels, a bottom navigation bar
// otherwise. Beside the rail the branch is centred and at most 720 wide.
#include <QPointer>
#include <QWidget>

namespace kit {
class Router;
}

namespace kit {
class SnackBarHost;
}  // namespace kit

class AppShell : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRailBreakpoint = 800;  // strictly wider shows the rail
  static constexpr int kBodyMaxWidth = 720;
  static constexpr int kRailWidth = 80;
  static constexpr int kBarHeight = 80;

  // With `snackBars`, bars float above the bottom bar while the shell shows it.
  AppShell(kit::Router& router, QWidget* body, QWidget* parent = nullptr, kit::SnackBarHost* snackBars = nullptr);

  bool usesRail() const { return rail_; }
  QWidget* body() const { return body_; }
  // The rail or the bottom bar, whichever is shown.
  QWidget* navigation() const;
  QWidget* divider() const { return divider_; }

  // Destination labels, in branch order.
  static QStringList destinationLabels();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void goBranch(int index);
  void showSelection(int index);
  void relayout();

  kit::Router& router_;
  QPointer<QWidget> body_;
  QWidget* railBar_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  QWidget* divider_ = nullptr;
  QPointer<kit::SnackBarHost> snackBars_;
  bool rail_ = false;
};
