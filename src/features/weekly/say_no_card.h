#pragma once
// "这些事还做吗？": undated tasks that have lain on the master list for two
// weeks without serving any goal, each with "挂目标" (link it to a goal
// through the goal picker) and "放弃" (let it go, with "撤销" on the bar).
// Without such a task the card takes no space.
//
// The card follows the master list's live query; the age is counted in
// whole days of 24 hours from the task's creation, so 13 days and 23 hours
// is not yet old and 14 days is. The clock is read at every redraw.
#include <QList>
#include <QWidget>

#include "data/rows.h"
#include "kit/state/provider.h"

class QPushButton;
class QVBoxLayout;
namespace kit {
class ElidedLabel;
class SnackBarHost;
}  // namespace kit

namespace say_no {

inline constexpr int kOldAfterDays = 13;  // more whole days than this: old enough to ask

// The tasks to ask about, in the order given (the master list: oldest first).
QList<Task> staleTasks(const QList<Task>& masterTasks, const QDateTime& now);

}  // namespace say_no

class SayNoCard : public QWidget {
  Q_OBJECT
 public:
  SayNoCard(kit::ProviderContainer& container, kit::SnackBarHost& snackBars, QWidget* parent = nullptr);

  // The tasks shown, in order.
  const QList<Task>& shownTasks() const { return shown_; }

 private:
  struct Row {
    QWidget* widget = nullptr;
    kit::ElidedLabel* title = nullptr;
    QPushButton* link = nullptr;
    QPushButton* dismiss = nullptr;
  };

  void render(const QList<Task>& masterTasks);
  Row& rowAt(int index);
  void linkGoal(const Task& task);
  void dismiss(const Task& task);

  kit::ProviderContainer& container_;
  kit::SnackBarHost& snackBars_;
  QList<Task> shown_;
  QWidget* card_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<Row> rows_;
  kit::Watch watch_;
};
