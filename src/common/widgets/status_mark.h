#pragma once
// The status glyph of a task and its menu. A click opens the status menu;
// the menu calls exactly one of the three callbacks, or none when it is
// closed without a choice. The owner does the store work.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace kit {
class PopupMenu;
}

class StatusMark : public QWidget {
  Q_OBJECT
 public:
  StatusMark(QString status, std::function<void(const QString&)> onStatusChanged,
             std::function<void()> onForwardRequested, std::function<void()> onDelete, int size = 28,
             QWidget* parent = nullptr);

  const QString& status() const { return status_; }
  void setStatus(const QString& status);
  int markSize() const { return size_; }
  // Scale of the drawing about its centre (the done pulse).
  void setScale(qreal scale);
  qreal scale() const { return scale_; }

  // The glyph drawn for `status`; empty for "open" and unknown codes, which
  // are drawn as an empty circle.
  static QString symbol(const QString& status);

  // Opens the menu under the glyph (a click does the same); the menu object
  // is named "statusMenu" and its entries "statusMenu.<value>".
  kit::PopupMenu* openMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onChosen(const QString& value);

  QString status_;
  std::function<void(const QString&)> onStatusChanged_;
  std::function<void()> onForwardRequested_;
  std::function<void()> onDelete_;
  int size_;
  qreal scale_ = 1.0;
};
