#pragma once
// The week reflected back: how many of its tasks were done, how many of the
// done ones served a goal (with a one-line verdict), how the week's big
// rocks went, and over which governing values the done goal work spread.
//
// The card keeps nothing of its own: it follows the week's live tasks, rocks,
// rock appointments, the active goals and the values, and a stream without a
// value (loading, failed) counts as an empty list. The weekly page shows it
// with the label "本周"; the weekly planning flow shows it for the week under
// review with its own label and margin.
//
//   auto* card = new WeekAwarenessCard(ctx.container, week, QStringLiteral("本周"));
//   card->setWeek(otherWeek);  // follows another week
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include "data/rows.h"
#include "kit/state/provider.h"

// What the card says, worked out from the rows alone (no widgets), so each
// rule can be checked on its own.
namespace week_awareness {

// part × 100 / whole rounded to the nearest whole number, halves away from
// zero, in integers: 1 of 8 is 13, 1 of 2 is 50. `whole` must be positive.
int roundedPercent(int part, int whole);

// "本周任务完成 1/2（50%）", or "本周还没有安排任务。" when no task is left
// once the cancelled ones are set aside.
QString completionLine(const QString& label, const QList<Task>& weekTasks);

// Done tasks that have a goal or a rock week: the line "完成的 D 件里，I 件在推进目标（Q%）"
// and the verdict on I / D. Empty texts when nothing was done.
struct ImportantShare {
  QString line;
  QString verdict;
};
ImportantShare importantShare(const QList<Task>& weekTasks);
// The verdict on `important` of `done` (done > 0), compared in integers so
// 2 of 10 is exactly a fifth and 1 of 2 exactly a half.
QString verdict(int important, int done);

// The rock tasks grouped by goal and title (the same rock planned on several
// days), groups in the order of their first task, tasks in stream order.
QList<QList<Task>> groupRocks(const QList<Task>& rocks);

// An appointment has passed once the clock is past its end on its day.
bool appointmentPassed(const Appointment& appointment, const QDateTime& now);

// Done tasks per governing value of their active goal ("未分类" for a goal
// without a known value), largest first (ties keep the order in which the
// names first occur), at most four. Tasks without an active goal are left out.
struct ValueCount {
  QString name;
  int count = 0;
  bool operator==(const ValueCount&) const = default;
};
QList<ValueCount> valueDistribution(const QList<Task>& weekTasks, const QList<Goal>& activeGoals,
                                    const QList<GoverningValue>& values);

}  // namespace week_awareness

class WeekAwarenessCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr QMargins kDefaultMargin{16, 20, 16, 8};

  // `week` is any day of the week; the card works on its Monday.
  WeekAwarenessCard(kit::ProviderContainer& container, QDate week, QString label,
                    QMargins margin = kDefaultMargin, QWidget* parent = nullptr);

  QDate week() const { return week_; }
  const QString& label() const { return label_; }
  void setWeek(QDate week);

 private:
  void watchWeek();
  void render();

  kit::ProviderContainer& container_;
  QDate week_;
  QString label_;
  QWidget* card_ = nullptr;
  QWidget* body_ = nullptr;
  QList<Task> tasks_;
  QList<Task> rocks_;
  QList<Appointment> rockAppointments_;
  QList<Goal> goals_;
  QList<GoverningValue> values_;
  kit::Watch tasksWatch_;
  kit::Watch rocksWatch_;
  kit::Watch rockAppointmentsWatch_;
  kit::Watch goalsWatch_;
  kit::Watch valuesWatch_;
};
