#include "kit/widgets/snack_bar_host.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include "kit/core/clock.h"

namespace kit {

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 600;

bool isUndo(const QString& actionLabel) { return actionLabel == QStringLiteral("撤销"); }

// The bar on screen. A sideways drag moves it with the pointer; let go far
// enough out (a third of its width) and it is swiped away, else it snaps back.
class SnackBar final : public QFrame {
 public:
  SnackBar(SnackBarHost* host, const QString& text, const QString& actionLabel, QWidget* parent)
      : QFrame(parent), host_(host) {
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The look comes from the application's style sheet (object names below).
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(8);
    label_ = new QLabel(text, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setObjectName(QStringLiteral("snackBarText"));
    label_->setMinimumHeight(32);
    layout->addWidget(label_, 1);
    if (!actionLabel.isEmpty()) {
      action_ = new QPushButton(actionLabel, this);
      action_->setObjectName(QStringLiteral("snackBarAction"));
      // Reached by Tab like any control, so a keyboard user can act on it.
      action_->setFocusPolicy(Qt::StrongFocus);
      action_->setCursor(Qt::PointingHandCursor);
      if (isUndo(actionLabel)) {
        action_->setAccessibleDescription(QStringLiteral("快捷键 ") +
                                          QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText));
      }
      QObject::connect(action_, &QPushButton::clicked, host, [host = QPointer(host)] {
        if (host) host->triggerAction();
      });
      layout->addWidget(action_);
    }
  }

  QPushButton* action() const { return action_; }
  void setRestX(int x) { restX_ = x; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    dragging_ = true;
    pressX_ = event->globalPosition().x();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return QFrame::mouseMoveEvent(event);
    move(restX_ + static_cast<int>(event->globalPosition().x() - pressX_), y());
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!dragging_) return QFrame::mouseReleaseEvent(event);
    dragging_ = false;
    const double dx = event->globalPosition().x() - pressX_;
    event->accept();
    if (std::abs(dx) >= width() / 3.0) {
      if (host_) host_->swipeAway();
      return;
    }
    move(restX_, y());
  }

 private:
  QPointer<SnackBarHost> host_;
  QLabel* label_ = nullptr;
  QPushButton* action_ = nullptr;
  bool dragging_ = false;
  double pressX_ = 0;
  int restX_ = 0;
};

}  // namespace

SnackBarHost::SnackBarHost(QWidget* overlayParent) : QObject(overlayParent), parent_(overlayParent) {
  if (overlayParent) overlayParent->installEventFilter(this);
}

void SnackBarHost::addBottomObstacle(QWidget* obstacle) {
  if (!obstacle) return;
  for (const auto& known : obstacles_) {
    if (known == obstacle) return;
  }
  obstacles_.emplace_back(obstacle);
  watchObstacle(obstacle);
  connect(obstacle, &QObject::destroyed, this, [this](QObject* gone) {
    // Still being destroyed: forget it by address before placing again.
    std::erase_if(obstacles_, [gone](const QPointer<QWidget>& known) { return !known || known.data() == gone; });
    place();
  });
  place();
}

void SnackBarHost::removeBottomObstacle(QWidget* obstacle) {
  std::erase_if(obstacles_, [obstacle](const QPointer<QWidget>& known) { return !known || known == obstacle; });
  place();
}

void SnackBarHost::watchObstacle(QWidget* obstacle) {
  // The obstacle's own events say when it moves inside its parent; its
  // ancestors' say when the page around it moves or hides.
  for (QWidget* w = obstacle; w && w != parent_; w = w->parentWidget()) w->installEventFilter(this);
}

int SnackBarHost::bottomLimit() const {
  int limit = parent_->height() - bottomInset_;
  for (const auto& obstacle : obstacles_) {
    if (!obstacle || !obstacle->isVisible() || !parent_->isAncestorOf(obstacle)) continue;
    limit = std::min(limit, obstacle->mapTo(parent_.data(), QPoint(0, 0)).y());
  }
  return limit;
}

void SnackBarHost::setOccupied(int pixels) {
  if (occupied_ == pixels) return;
  occupied_ = pixels;
  emit occupiedHeightChanged(pixels);
}

SnackBarHost::~SnackBarHost() {
  timer_.cancel();
  if (bar_) bar_->deleteLater();
}

void SnackBarHost::show(const QString& text, SnackBarOptions options) {
  if (options.durationMs <= 0) options.durationMs = kDefaultDurationMs;
  if (options.showAtOnce && current_) {
    queue_.push_front(Item{text, std::move(options)});
    if (!current_->options.actionLabel.isEmpty()) queue_.insert(queue_.begin() + 1, *current_);
    finishCurrent();  // takes the bar off screen and shows the front of the queue
    return;
  }
  queue_.push_back(Item{text, std::move(options)});
  if (!current_) showNext();
}

void SnackBarHost::hideCurrent() {
  if (current_) finishCurrent();
}

void SnackBarHost::clear() {
  queue_.clear();
  if (current_) finishCurrent();
}

void SnackBarHost::setBottomInset(int pixels) {
  bottomInset_ = std::max(0, pixels);
  place();
}

std::optional<SnackBarInfo> SnackBarHost::current() const {
  if (!current_) return std::nullopt;
  return SnackBarInfo{current_->text, current_->options.actionLabel};
}

void SnackBarHost::triggerAction() {
  if (!current_ || current_->options.actionLabel.isEmpty()) return;
  auto action = current_->options.onAction;
  finishCurrent();
  if (!action) return;
  try {
    action();
  } catch (...) {
    // An undo that fails has nothing above it to report to; the screen's
    // own callback reports its failures.
  }
}

void SnackBarHost::swipeAway() { hideCurrent(); }

void SnackBarHost::showNext() {
  if (queue_.empty() || !parent_) {
    emit currentChanged();
    return;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();
  auto* bar = new SnackBar(this, current_->text, current_->options.actionLabel, parent_);
  bar_ = bar;
  place();
  bar->show();
  bar->raise();
  if (QPushButton* button = bar->action()) {
    // The next Tab from where the user is lands on the action, wherever the
    // bar stands in the window's order.
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == bar->window() && focused != button) QWidget::setTabOrder(focused, button);
  }
  if (current_->options.actionLabel.isEmpty()) {
    timer_ = Clock::current().schedule(current_->options.durationMs, this, [this] {
      timer_ = Subscription();
      if (current_) finishCurrent();
    });
  }
  emit currentChanged();
}

void SnackBarHost::finishCurrent() {
  timer_.cancel();
  if (bar_) {
    bar_->hide();
    bar_->deleteLater();
    bar_ = nullptr;
  }
  current_.reset();
  setOccupied(0);
  showNext();
}

void SnackBarHost::place() {
  if (!bar_ || !parent_) return;
  const int available = parent_->width() - 2 * kMargin;
  const int width = std::max(120, std::min(kMaxWidth, available));
  const int height = bar_->hasHeightForWidth() ? bar_->heightForWidth(width) : bar_->sizeHint().height();
  const int x = (parent_->width() - width) / 2;
  const int y = bottomLimit() - kMargin - height;
  bar_->setGeometry(x, y, width, height);
  static_cast<SnackBar*>(bar_.data())->setRestX(x);
  setOccupied(parent_->height() - y);
}

bool SnackBarHost::handleKey(QKeyEvent* event) {
  // Keys reach here only when no control under the overlay parent took them
  // (a text field keeps its own undo), so the bar never steals one.
  if (!current_ || current_->options.actionLabel.isEmpty()) return false;
  if (event->matches(QKeySequence::Undo) && isUndo(current_->options.actionLabel)) {
    triggerAction();
    return true;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    hideCurrent();
    return true;
  }
  return false;
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_) {
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) return true;
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
    if (event->type() == QEvent::ChildAdded && bar_) bar_->raise();
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      place();  // an obstacle or the page around it moved, showed or hid
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kit
