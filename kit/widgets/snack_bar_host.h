#pragma once
// Short messages at the bottom of a window, one at a time.
//
// Bars queue: a bar shows when the one before it is gone. A bar without an
// action leaves after its display time. A bar with an action ("撤销") is not
// timed out: it stays until its action is tapped or it is swiped away
// sideways, and bars shown meanwhile wait behind it unless the screen calls
// hideCurrent() first. Display times run on kit::Clock, so tests drive them.
//
// A bar's action is a control of the window: Tab reaches it (the next Tab
// from the control focused when the bar appeared), and Enter or Space runs
// it. Keys that no control under the overlay parent takes work on the bar on
// screen: Escape dismisses a bar with an action without running it, and
// Ctrl+Z runs an undo ("撤销") action, as its accessible description says.
//
// A page or sheet with a bar of its own along the bottom (a quick-add bar, a
// row of buttons, a tab bar) declares it as a bottom obstacle: while it is
// visible, bars float above its top edge instead of covering it, following
// it as it moves, resizes, shows and hides. A floating button that must stay
// clear of the bars follows occupiedHeight().
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "kit/core/stream.h"

class QKeyEvent;
class QWidget;

namespace kit {

struct SnackBarOptions {
  QString actionLabel{};           // empty: a bar without an action
  std::function<void()> onAction{};  // called once, after the bar is gone
  int durationMs = 4000;           // display time of a bar without an action; <= 0 means the default
  // Shown at once instead of waiting: a bar with an action on screen steps
  // back to the front of the queue and returns afterwards (an undo is not
  // lost to a failure message); one without an action is dropped.
  bool showAtOnce = false;
};

struct SnackBarInfo {
  QString text;
  QString actionLabel;
};

class SnackBarHost : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultDurationMs = 4000;

  // Bars float over the bottom of `overlayParent` (usually the window's root view).
  explicit SnackBarHost(QWidget* overlayParent);
  ~SnackBarHost() override;

  void show(const QString& text, SnackBarOptions options = {});
  // Removes the bar on screen (its action is not called) and shows the next.
  void hideCurrent();
  // Drops the bar on screen and every waiting one.
  void clear();

  // Space kept free below the bars, whatever obstacles there are.
  void setBottomInset(int pixels);

  // Bars keep above the top edge of every visible obstacle that lies in the
  // overlay parent. The host forgets an obstacle that is destroyed.
  void addBottomObstacle(QWidget* obstacle);
  void removeBottomObstacle(QWidget* obstacle);

  // How far up from the overlay parent's bottom edge the bar on screen
  // reaches (the distance to its top edge); 0 with no bar.
  int occupiedHeight() const { return occupied_; }

  // The bar on screen, if any, and how many wait behind it.
  std::optional<SnackBarInfo> current() const;
  int pendingCount() const { return static_cast<int>(queue_.size()); }
  QWidget* currentBar() const { return bar_; }

  // What a tap on the action and a swipe do (also used by the bar itself).
  void triggerAction();
  void swipeAway();

 signals:
  void currentChanged();
  void occupiedHeightChanged(int pixels);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    QString text;
    SnackBarOptions options;
  };

  void showNext();
  void finishCurrent();
  bool handleKey(QKeyEvent* event);
  void place();
  void setOccupied(int pixels);
  int bottomLimit() const;
  void watchObstacle(QWidget* obstacle);

  QPointer<QWidget> parent_;
  std::deque<Item> queue_;
  std::optional<Item> current_;
  QPointer<QWidget> bar_;
  Subscription timer_;
  int bottomInset_ = 0;
  int occupied_ = 0;
  std::vector<QPointer<QWidget>> obstacles_;
};

}  // namespace kit
