#pragma once
// A small dialog to choose an hour and a minute, in Simplified Chinese.
//
//   auto picked = kit::TimePickerDialog::pick(this, QTime(9, 30), QStringLiteral("开始时间"));
//   kit::onSettled(picked, this, [this](kit::Result<std::optional<QTime>> r) { ... });
//
// pick() opens the dialog window-modal with open(), so no nested event loop
// runs; the future gives the time on "确定" (or Enter) and nothing on "取消",
// Esc, closing the window or the parent going away.
#include <QColor>
#include <QDialog>
#include <QFuture>
#include <QTime>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace kit {

class TimePickerDialog : public QDialog {
  Q_OBJECT
 public:
  // An invalid `initial` starts at 00:00. `helpText` is the line above the
  // time ("选择时间" when empty).
  explicit TimePickerDialog(QTime initial, const QString& helpText = QString(), QWidget* parent = nullptr);

  static QFuture<std::optional<QTime>> pick(QWidget* parent, QTime initial, const QString& helpText = QString());

  // Whole minutes; seconds of the initial time are dropped.
  QTime time() const;
  void setTime(QTime time);

  void setAccentColor(const QColor& color);

  QListWidget* hourList() const { return hours_; }
  QListWidget* minuteList() const { return minutes_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void timeChanged(QTime time);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void restyle();
  void centreSelection();
  void refreshDisplay();

  QLabel* help_ = nullptr;
  QLabel* display_ = nullptr;
  QListWidget* hours_ = nullptr;
  QListWidget* minutes_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QColor accent_{0x8B, 0x3A, 0x2E};
};

}  // namespace kit
