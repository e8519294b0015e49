#pragma once
// A small dialog to choose an hour and a minute, in Simplified Chinese.
//
//   auto picked = kit::TimePickerDialog::pick(this, QTime(9, 30), QStringLiteral("开始时间"));
//   kit::onSettled(picked, this, [this](kit::Result<std::optional<QTime>> r) { ... });
//
// pick() draws the dialog inside the parent's window, on a dimmed scrim that
// takes every tap meant for what lies under it, as the window's sheets do;
// no nested event loop runs. The future gives the time on "确定" (or Enter)
// and nothing on "取消", Esc, a tap on the scrim or the parent going away.
#include <QColor>
#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QTime>
#include <optional>

#include "kit/widgets/window_scrim.h"

class QLabel;
class QPushButton;

namespace kit {

// One wheel of the picker: the chosen number in the middle row, its
// neighbours above and below. Up, a wheel turned up or a drag upwards brings
// the next number to the middle; Down the one before. Assistive technology
// hears a spin button with its value, its range and increase/decrease.
class TimeWheel : public QWidget {
  Q_OBJECT
 public:
  // Numbers 0 to count - 1, drawn with two digits.
  TimeWheel(int count, const QString& name, QWidget* parent = nullptr);

  int value() const { return value_; }
  int maximum() const { return count_ - 1; }
  // Clamped to the range.
  void setValue(int value);
  void stepBy(int steps);
  void setAccentColor(const QColor& color);

  // Where the row of `value` is drawn now (empty when it is out of sight).
  QRect rowRect(int value) const;

  QSize sizeHint() const override;

 signals:
  void valueChanged(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int count_;
  int value_ = 0;
  QColor accent_{0x8B, 0x3A, 0x2E};
  int wheelAngle_ = 0;   // eighths of a degree not yet turned into steps
  int dragFromY_ = -1;   // where the pointer went down, -1 when no drag
  bool dragged_ = false;
};

class TimePickerDialog : public QDialog {
  Q_OBJECT
 public:
  // An invalid `initial` starts at 00:00. `helpText` is the line above the
  // time ("选择时间" when empty). With a parent the dialog is drawn inside
  // the parent's window over a scrim; without one it is a window of its own.
  explicit TimePickerDialog(QTime initial, const QString& helpText = QString(), QWidget* parent = nullptr);
  ~TimePickerDialog() override;

  static QFuture<std::optional<QTime>> pick(QWidget* parent, QTime initial, const QString& helpText = QString());

  // Whole minutes; seconds of the initial time are dropped.
  QTime time() const;
  void setTime(QTime time);

  void setAccentColor(const QColor& color);

  TimeWheel* hourWheel() const { return hours_; }
  TimeWheel* minuteWheel() const { return minutes_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The scrim the dialog sits on, null for a window of its own.
  QWidget* scrim() const { return scrim_; }

 signals:
  void timeChanged(QTime time);

 protected:
  void done(int result) override;
  void paintEvent(QPaintEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void restyle();
  void refreshDisplay();
  void place();

  QLabel* help_ = nullptr;
  QLabel* display_ = nullptr;
  TimeWheel* hours_ = nullptr;
  TimeWheel* minutes_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QColor accent_{0x8B, 0x3A, 0x2E};
  QPointer<WindowScrim> scrim_;
  QPointer<QWidget> previousFocus_;
  bool closed_ = false;
};

}  // namespace kit
