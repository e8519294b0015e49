#pragma once
// A plain area that reports a tap (press and release inside it with the left
// button). Rows, cards and banners are built on it, so a child label or icon
// never swallows the tap and a drag that leaves the area is not a tap.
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
