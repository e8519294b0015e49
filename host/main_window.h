#pragma once
// The one main window around the engine view.
#include <QMainWindow>
#include <QMargins>
#include <QRect>

#include "engine/channel.h"
#include "engine/engine_view.h"

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr QSize kContentSize{1100, 760};
  static constexpr QSize kMinimumFrameSize{800, 600};

  // Sets the window up in this order: engine view as the central widget, the
  // content sized, the minimum frame set, centred on its screen, the platform
  // plug-ins registered, and only then the engine started, since the app's
  // first calls go to the plug-ins' channels. startResult() tells how the
  // start went.
  explicit MainWindow(QString appLibrary = QStringLiteral("App"),
                      engine::PluginRegistry& registry = engine::PluginRegistry::instance(),
                      QWidget* parent = nullptr);

  engine::EngineView* engineView() const { return engineView_; }
  // Shows the window in front and gives it the focus, out of the task bar
  // or from behind other windows (a second launch asks for this).
  void bringForward();
  int startResult() const { return startResult_; }
  QString startError() const { return engineView_->error(); }

  // Window geometry for a screen's available area and the frame the window
  // manager draws around the content. The content is 1100 x 760 and the
  // frame centred; on a screen too small for that the content shrinks so the
  // whole frame stays on screen, and the minimum shrinks with it.
  struct Placement {
    QSize content;
    QSize minimumContent;
    QPoint frameTopLeft;
  };
  static Placement placementFor(const QRect& available, const QMargins& frame);

 protected:
  bool event(QEvent* event) override;

 private:
  void place();
  QMargins frameMargins() const;

  engine::EngineView* engineView_ = nullptr;
  int startResult_ = -1;
  QMargins knownFrame_;
  bool frameSettled_ = false;
};
