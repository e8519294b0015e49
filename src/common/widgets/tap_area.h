#pragma once
// A plain area that reports a tap (press and release inside it with the left
// button). Rows, cards and banners are built on it, so a child label or icon
// never swallows the tap and a drag that leaves the area is not a tap.
//
// Keyboard and assistive technology reach it as a button: Tab stops on it
// (a click does not take focus from a text field), the focus mark is drawn
// inside its edge, Enter and Space tap it, and the accessibility Press action
// taps it. Its accessible name is setAccessibleName(), else the text of its
// labels.
#include <QWidget>

class TapArea : public QWidget {
  Q_OBJECT
 public:
  explicit TapArea(QWidget* parent = nullptr);

  // What Enter, Space and Press do: the same as a click.
  void tap();

 signals:
  void tapped();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
};
