#pragma once
// A plain area that reports a tap (press and release inside it with the left
// button). Rows, cards and banners are built on it, so a child label or icon
// never swallows the tap and a drag that leaves the area is not a tap.
//
// It is a control for the keyboard and assistive technology too: Tab reaches
// it, Enter and Space tap it, and it reads as a button named by the texts it
// shows (or its accessible name, or its tooltip) whose Press action taps it.
#include <QWidget>

class TapArea : public QWidget {
  Q_OBJECT
 public:
  explicit TapArea(QWidget* parent = nullptr);

 signals:
  void tapped();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
};
