#pragma once
// The status glyph of a task and its menu. A click opens the status menu;
// the menu calls exactly one of the three callbacks, or none when it is
// closed without a choice. The owner does the store work.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "data/codes.h"

namespace kit {
class PopupMenu;
}

class StatusMark : public QWidget {
  Q_OBJECT
 public:
  StatusMark(TaskStatus status, std::function<void(TaskStatus)> onStatusChanged,
             std::function<void()> onForwardRequested, std::function<void()> onDelete, int size = 28,
             QWidget* parent = nullptr);

  TaskStatus status() const { return status_; }
  void setStatus(TaskStatus status);
  int markSize() const { return size_; }
  // Scale of the drawing about its centre (the done pulse).
  void setScale(qreal scale);
  qreal scale() const { return scale_; }

  // The glyph drawn for `status`; empty for an open task, which is drawn as
  // an empty circle.
  static QString symbol(TaskStatus status);

  // Opens the menu under the glyph (a click does the same); the menu object
  // is named "statusMenu" and its entries "statusMenu.<value>", the value
  // being a status code or "delete".
  kit::PopupMenu* openMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onChosen(const QString& value);

  TaskStatus status_;
  std::function<void(TaskStatus)> onStatusChanged_;
  std::function<void()> onForwardRequested_;
  std::function<void()> onDelete_;
  int size_;
  qreal scale_ = 1.0;
};
