#pragma once
// The dialogs of the values page: writing a value, adding a goal and picking
// its deadline. Each opens window-modal without a nested event loop and
// answers once through its callback (nothing when cancelled or closed).
#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "data/rows.h"

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "年月日" without leading zeros, as every date inside a sentence is written.
QString chineseDate(QDate date);

class ValueDialog : public QDialog {
  Q_OBJECT
 public:
  struct Answer {
    QString name;
    QString statement;
  };
  using Done = std::function<void(std::optional<Answer>)>;

  // `value` none: a new value.
  ValueDialog(const std::optional<GoverningValue>& value, Done done, QWidget* parent);

  QLineEdit* nameField() const { return nameField_; }
  QPlainTextEdit* statementField() const { return statementField_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

  // "保存": an empty name (after trimming) keeps the dialog open.
  void submit();

 protected:
  void done(int result) override;

 private:
  Done done_;
  bool answered_ = false;
  QLineEdit* nameField_ = nullptr;
  QPlainTextEdit* statementField_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// A two-button question: true only for the accepting button; cancelling,
// Esc or closing answers false.
class ConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  using Done = std::function<void(bool)>;
  ConfirmDialog(const QString& title, const QString& text, const QString& cancel, const QString& accept, Done done,
                QWidget* parent);

  QString title() const;
  QString text() const;
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* acceptButton() const { return accept_; }

 protected:
  void done(int result) override;

 private:
  Done done_;
  QLabel* title_ = nullptr;
  QLabel* text_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* accept_ = nullptr;
};

// The platform date picker the goal dialog opens for a deadline.
class DeadlinePickerDialog : public QDialog {
  Q_OBJECT
 public:
  using Done = std::function<void(std::optional<QDate>)>;
  DeadlinePickerDialog(QDate first, QDate last, QDate initial, Done done, QWidget* parent);

  QCalendarWidget* calendar() const { return calendar_; }
  // Answers the day now selected.
  void accept() override;

 protected:
  void done(int result) override;

 private:
  Done done_;
  bool answered_ = false;
  QCalendarWidget* calendar_ = nullptr;
};

class GoalDialog : public QDialog {
  Q_OBJECT
 public:
  struct Answer {
    QString title;
    GoalType type = GoalType::Mid;
    std::optional<QDate> deadline;
  };
  using Done = std::function<void(std::optional<Answer>)>;

  GoalDialog(Done done, QWidget* parent);

  QLineEdit* titleField() const { return titleField_; }
  QPushButton* midSegment() const { return mid_; }
  QPushButton* longSegment() const { return long_; }
  QPushButton* deadlineButton() const { return deadlineButton_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* cancelButton() const { return cancel_; }
  GoalType chosenType() const { return type_; }
  std::optional<QDate> chosenDeadline() const { return deadline_; }
  // The picker opened by the deadline button, while it is open.
  DeadlinePickerDialog* openPicker() const { return picker_; }

  void submit();
  // Opens the date picker: from today to 1 January ten years ahead.
  void pickDeadline();

 protected:
  void done(int result) override;

 private:
  void setType(GoalType type);
  void showDeadline();

  Done done_;
  bool answered_ = false;
  GoalType type_ = GoalType::Mid;
  std::optional<QDate> deadline_;
  QLineEdit* titleField_ = nullptr;
  QPushButton* mid_ = nullptr;
  QPushButton* long_ = nullptr;
  QPushButton* deadlineButton_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPointer<DeadlinePickerDialog> picker_;
};
