#pragma once
// Step 0 of the morning planning: yesterday's tasks that are still open, one
// card each with the four ways of dealing with it.
#include <QFuture>
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

#include "features/daily/planning/step_page.h"

class QVBoxLayout;
namespace kit {
class ElidedLabel;
}

namespace planning_flow {

// One of yesterday's open tasks and the four ways of dealing with it.
class YesterdayCard : public QWidget {
  Q_OBJECT
 public:
  YesterdayCard(const Task& task, QWidget* parent);
  void setTask(const Task& task);
  const Task& task() const { return task_; }

 signals:
  void forwardToToday(qint64 id);
  void forwardToOtherDate(qint64 id);
  void markUndone(qint64 id);
  void cancel(qint64 id);

 private:
  Task task_;
  kit::ElidedLabel* title_ = nullptr;
};

// Step 0: yesterday's tasks that are still open, one card each.
class StepYesterday : public StepPage {
  Q_OBJECT
 public:
  StepYesterday(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent);
  void setToday(QDate today) override;
  // The cards shown, in the list's order.
  QList<YesterdayCard*> cards() const;

 signals:
  // A card's write settled (it succeeded or it failed).
  void actionSettled();

 private:
  void show(const QList<Task>& open);
  // Runs one card's write; the card answers no further tap until it settles.
  void run(qint64 id, const std::function<QFuture<void>()>& write);
  void setStatus(qint64 id, TaskStatus status);
  // Forwards to `day`, or back to the pool without one.
  void forwardOrPool(qint64 id, std::optional<QDate> day);
  void pickDay(qint64 id);
  std::optional<Task> openTask(qint64 id) const;

  QWidget* listPane_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  QWidget* emptyPane_ = nullptr;
  QHash<qint64, YesterdayCard*> cards_;
  QList<Task> open_;
  QSet<qint64> running_;
  kit::Watch watch_;
};

}  // namespace planning_flow
