#pragma once
// The status glyph of a task and its menu. A click opens the status menu;
// the menu calls exactly one of the three callbacks, or none when it is
// closed without a choice. The owner does the store work.
//
// The glyph is drawn, so assistive technology hears the status in words:
// the mark is named "更改任务状态" on every list and says the status in its
// description ("状态：已完成"); the row it stands in says it after its own
// name (sayOnRow). Both follow every change of status.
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
  // "待办", "已完成", "已顺延", "已取消", "未完成".
  static QString statusText(TaskStatus status);
  // "状态：已完成".
  static QString statusSaid(TaskStatus status);
  // Names the row of a task "<name>，<status>" ("B1 晨跑，已完成"), and tells
  // its button (the part Tab reaches, named by what it shows) the status as
  // its description.
  static void sayOnRow(QWidget* row, QWidget* button, const QString& name, TaskStatus status);

  // Opens the menu under the glyph (a click does the same); the menu object
  // is named "statusMenu" and its entries "statusMenu.<value>", the value
  // being a status code or "delete".
  kit::PopupMenu* openMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onChosen(const QString& value);
  void sayStatus();

  TaskStatus status_;
  std::function<void(TaskStatus)> onStatusChanged_;
  std::function<void()> onForwardRequested_;
  std::function<void()> onDelete_;
  int size_;
  qreal scale_ = 1.0;
};
