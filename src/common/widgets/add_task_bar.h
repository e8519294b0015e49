#pragma once
// The quick-add bar docked under a day's list: priority chips, the text
// field, the goal link, the week-rock toggle and the send button. Each
// non-empty submit adds one task on the bar's day at the end of its
// priority group; the chosen priority and goal stay for the next task, the
// text and the rock flag start over.
#include <QDate>
#include <QFuture>
#include <QString>
#include <QWidget>
#include <optional>

#include "data/rows.h"

class QLineEdit;
class QPushButton;
class QToolButton;
class RockSeal;
namespace kit {
class ElidedLabel;
class ProviderContainer;
}  // namespace kit

class AddTaskBar : public QWidget {
  Q_OBJECT
 public:
  AddTaskBar(QDate date, TaskPriority defaultPriority, kit::ProviderContainer& container, QWidget* parent = nullptr);

  QDate date() const { return date_; }
  // The day new tasks get (the page moved to another day); choices stay.
  void setDate(QDate date) { date_ = date; }

  TaskPriority priority() const { return priority_; }
  const std::optional<Goal>& linkedGoal() const { return goal_; }
  bool rockFlag() const { return rock_; }
  QLineEdit* input() const { return input_; }

  // What the send button and Enter do.
  void submit();

 signals:
  // A task was added (its id) or adding it failed; tests and callers that
  // scroll to the new row listen.
  void taskAdded(qint64 id);
  void addFailed(const QString& message);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setPriority(TaskPriority priority);
  void setGoal(std::optional<Goal> goal);
  void setRock(bool on);
  void pickGoal();
  void add(const QString& title, bool rock);

  QDate date_;
  TaskPriority priority_;
  std::optional<Goal> goal_;
  bool rock_ = false;
  kit::ProviderContainer& container_;

  QWidget* goalLine_ = nullptr;
  kit::ElidedLabel* goalText_ = nullptr;
  QList<QPushButton*> chips_;
  QLineEdit* input_ = nullptr;
  QToolButton* goalButton_ = nullptr;
  QToolButton* rockToggle_ = nullptr;
  RockSeal* rockSeal_ = nullptr;
};
