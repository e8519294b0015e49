#include "host/main_window.h"

#include <QEvent>
#include <QScreen>

#include "host/plugin_registration.h"

MainWindow::MainWindow(QString appLibrary, engine::PluginRegistry& registry, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tavrin"));
  engineView_ = new engine::EngineView(std::move(appLibrary), this);
  setCentralWidget(engineView_);
  place();
  RegisterGeneratedPlugins(registry);
  startResult_ = engineView_->run();
}

void MainWindow::bringForward() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

MainWindow::Placement MainWindow::placementFor(const QRect& available, const QMargins& frame) {
  const int frameW = frame.left() + frame.right();
  const int frameH = frame.top() + frame.bottom();
  const QSize room(std::max(1, available.width() - frameW), std::max(1, available.height() - frameH));
  Placement p;
  p.content = kContentSize.boundedTo(room);
  p.minimumContent = QSize(std::max(1, kMinimumFrameSize.width() - frameW), std::max(1, kMinimumFrameSize.height() - frameH))
                         .boundedTo(p.content);
  const QSize frameSize = p.content + QSize(frameW, frameH);
  p.frameTopLeft = QPoint(available.x() + (available.width() - frameSize.width()) / 2,
                          available.y() + (available.height() - frameSize.height()) / 2);
  return p;
}

QMargins MainWindow::frameMargins() const {
  if (!isVisible()) return {};
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

void MainWindow::place() {
  QScreen* s = screen();
  if (!s) return;
  knownFrame_ = frameMargins();
  const Placement p = placementFor(s->availableGeometry(), knownFrame_);
  setMinimumSize(p.minimumContent);
  resize(p.content);
  move(p.frameTopLeft);  // a top-level window's position is its frame's
}

bool MainWindow::event(QEvent* e) {
  const bool handled = QMainWindow::event(e);
  if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
    // A window manager tells the frame's size only once the window is up.
    // The minimum is a frame size, so it follows the frame; the first time
    // the frame becomes known the window is also sized and centred again,
    // later changes (a theme switch) leave where the user put it alone.
    const QMargins margins = frameMargins();
    if (isVisible() && margins != knownFrame_ && screen()) {
      if (!frameSettled_) {
        frameSettled_ = true;
        place();
      } else {
        knownFrame_ = margins;
        setMinimumSize(placementFor(screen()->availableGeometry(), margins).minimumContent);
      }
    }
  }
  return handled;
}
