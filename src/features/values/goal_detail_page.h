#pragma once
// "/goal/:id" (full screen): one goal with its chips, the progress card and
// its most recent linked tasks. Only the progress is written here, once per
// drag, when the thumb is let go.
#include <QFrame>
#include <QList>
#include <QSlider>
#include <QWidget>
#include <optional>

#include "common/page_context.h"
#include "data/rows.h"
#include "kit/state/async_value.h"
#include "kit/state/provider.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace goal_detail_detail {

// A slider that stops at 0, 10, ..., 100 and reports a drag as it moves and
// once when it ends. A key is a drag of its own: the arrows move one stop,
// Page Up and Page Down two, Home and End to either end, each reported as a
// move and an end. The wheel does nothing, so one interaction is one stored
// value.
class ProgressSlider : public QSlider {
  Q_OBJECT
 public:
  explicit ProgressSlider(QWidget* parent);
  // The stop nearest to where a pointer at `x` would put the thumb.
  int stopAt(int x) const;

 signals:
  void dragMoved(int value);
  void dragEnded(int value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool dragging_ = false;
};

class ProgressCard : public QFrame {
  Q_OBJECT
 public:
  ProgressCard(const PageContext& ctx, const Goal& goal, QWidget* parent);
  void setGoal(const Goal& goal);

  ProgressSlider* slider() const { return slider_; }
  QLabel* percentLabel() const { return percent_; }
  std::optional<double> draggedValue() const { return dragged_; }

 private:
  void refresh();

  PageContext ctx_;
  Goal goal_;
  std::optional<double> dragged_;
  ProgressSlider* slider_ = nullptr;
  QLabel* percent_ = nullptr;
};

}  // namespace goal_detail_detail

class GoalDetailPage : public QWidget {
  Q_OBJECT
 public:
  enum class View { Loading, Error, Missing, Detail };

  GoalDetailPage(const PageContext& ctx, qint64 goalId, QWidget* parent = nullptr);
  ~GoalDetailPage() override;

  qint64 goalId() const { return goalId_; }
  View view() const;
  QLabel* messageLabel() const { return message_; }
  QLabel* titleLabel() const { return title_; }
  // The chip texts, in order.
  QStringList chipTexts() const;
  goal_detail_detail::ProgressCard* progressCard() const { return progress_; }
  // The task section: one row per task (named "goalTaskRow"), or a message.
  QWidget* taskSection() const { return tasks_; }
  QList<QWidget*> taskRows() const;
  // The titles of the rows shown, top to bottom.
  QStringList taskTitles() const;

  // The meta line under a task's title.
  static QString taskMeta(const Task& task);
  static QString statusGlyph(const codes::Stored<TaskStatus>& status);
  static QString statusLabel(const codes::Stored<TaskStatus>& status);

 private:
  void render();
  void renderChips();
  void renderTasks();

  PageContext ctx_;
  qint64 goalId_;
  View view_ = View::Loading;
  kit::Watch goalWatch_;
  kit::Watch tasksWatch_;
  kit::Watch valuesWatch_;
  kit::AsyncValue<std::optional<Goal>> goal_;
  kit::AsyncValue<QList<Task>> taskList_;
  std::optional<QList<GoverningValue>> values_;

  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* detail_ = nullptr;
  QWidget* detailPage_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* chips_ = nullptr;
  goal_detail_detail::ProgressCard* progress_ = nullptr;
  QWidget* tasks_ = nullptr;
};
