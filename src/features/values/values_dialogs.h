#pragma once
// The dialogs of the values page: writing a value and adding a goal. Each
// is an in-window dialog (ink_dialog) that saves through the function it is
// given before it answers: while the save runs the dialog waits, a refused
// save keeps it open with everything typed and says why ("保存失败：" and the
// store's message), and only a save that landed closes it with the answer.
#include <QDate>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

#include "common/widgets/ink_dialog.h"
#include "data/rows.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "年月日" without leading zeros, as every date inside a sentence is written.
QString chineseDate(QDate date);

struct ValueAnswer {
  QString name;       // trimmed, never empty
  QString statement;  // trimmed
};

class ValueDialog : public ink_dialog::AnsweringDialog<ValueAnswer> {
  Q_OBJECT
 public:
  using Save = std::function<QFuture<void>(const ValueAnswer&)>;

  // `value` none: a new value.
  ValueDialog(QWidget* context, const std::optional<GoverningValue>& value, Save save);

  QLineEdit* nameField() const { return nameField_; }
  QPlainTextEdit* statementField() const { return statementField_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

  // "保存": an empty name (after trimming) keeps the dialog open.
  void submit();

 private:
  Save saveFn_;
  bool saving_ = false;
  QLineEdit* nameField_ = nullptr;
  QPlainTextEdit* statementField_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

struct GoalAnswer {
  QString title;  // trimmed, never empty
  GoalType type = GoalType::Mid;
  std::optional<QDate> deadline;
};

class GoalDialog : public ink_dialog::AnsweringDialog<GoalAnswer> {
  Q_OBJECT
 public:
  using Save = std::function<QFuture<void>(const GoalAnswer&)>;

  GoalDialog(QWidget* context, Save save);

  QLineEdit* titleField() const { return titleField_; }
  QPushButton* midSegment() const { return mid_; }
  QPushButton* longSegment() const { return long_; }
  QPushButton* deadlineButton() const { return deadlineButton_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* cancelButton() const { return cancel_; }
  GoalType chosenType() const { return type_; }
  std::optional<QDate> chosenDeadline() const { return deadline_; }

  void submit();
  // Opens the ink date picker from today to 1 January ten years ahead; a
  // picked day replaces the deadline, dismissing it keeps the one chosen.
  void pickDeadline();

 private:
  void setType(GoalType type);
  void showDeadline();

  Save saveFn_;
  bool saving_ = false;
  GoalType type_ = GoalType::Mid;
  std::optional<QDate> deadline_;
  QLineEdit* titleField_ = nullptr;
  QPushButton* mid_ = nullptr;
  QPushButton* long_ = nullptr;
  QPushButton* deadlineButton_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
