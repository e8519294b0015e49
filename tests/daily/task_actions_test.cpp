// The task actions every list shares, against a real store: a delete with
// its undo, the status writes, and the forward and the return to the pool
// that only an open task may take; each says what became of it on the
// window's bar host.
#include <gtest/gtest.h>

#include "common/widgets/task_actions.h"
#include "support/planner_fixture.h"

using namespace planner_test;

namespace {

task_actions::Where where(Planner& p) { return {*p.container, *p.snackBars}; }

// Waits for the action's answer; true when it says the write landed.
bool landed(QFuture<void> answer) {
  if (!testing_support::waitFor(answer)) return false;
  try {
    answer.waitForFinished();
    return !answer.isCanceled();
  } catch (...) {
    return false;
  }
}

}  // namespace

TEST(TaskActions, ADeleteOffersAnUndoThatBringsTheTaskBackAndAFailureKeepsIt) {
  for (const QString& doneText : {task_actions::kDeleted, QStringLiteral("已放它走")}) {
    SCOPED_TRACE(doneText.toStdString());
    Planner p;
    const qint64 id = p.addTask(QStringLiteral("晨跑"), kToday);
    EXPECT_TRUE(landed(task_actions::remove(where(p), id, doneText)));
    EXPECT_EQ(p.task(id).syncDeleted, 1);
    EXPECT_TRUE(p.day(kToday).isEmpty());
    EXPECT_EQ(p.snackText(), doneText);
    EXPECT_EQ(p.snackAction(), QStringLiteral("撤销"));
    p.snackBars->triggerAction();
    ASSERT_TRUE(waitUntil([&] { return p.day(kToday).size() == 1; }));
    EXPECT_EQ(p.task(id).syncDeleted, 0);
  }

  // The store refuses: the task stays and the bar says why, once for the
  // delete and once for an undo that could not be written.
  Planner p;
  const qint64 id = p.addTask(QStringLiteral("晨跑"), kToday);
  p.refuseWrites(QStringLiteral("tasks"));
  EXPECT_FALSE(landed(task_actions::remove(where(p), id)));
  EXPECT_EQ(p.snackText(), QStringLiteral("删除失败：数据库错误：磁盘已满"));
  EXPECT_EQ(p.snackBars->pendingCount(), 0);
  EXPECT_EQ(p.task(id).syncDeleted, 0);

  for (const char* trigger : {"refuse_tasks_INSERT", "refuse_tasks_UPDATE"})
    p.sql(QStringLiteral("DROP TRIGGER ") + QLatin1String(trigger), QStringLiteral("tasks"));
  p.snackBars->clear();
  ASSERT_TRUE(landed(task_actions::remove(where(p), id)));
  p.refuseWrites(QStringLiteral("tasks"), QStringLiteral("只读"));
  p.snackBars->triggerAction();
  ASSERT_TRUE(waitUntil([&] { return p.snackText().startsWith(QStringLiteral("撤销失败：")); }));
  EXPECT_TRUE(p.snackText().contains(QStringLiteral("只读")));
  EXPECT_EQ(p.task(id).syncDeleted, 1);
}

TEST(TaskActions, AStatusIsWrittenAsChosenOrTheBarSaysWhyNot) {
  struct Case {
    TaskStatus from;
    TaskStatus chosen;
  };
  const Case cases[] = {
      {TaskStatus::Open, TaskStatus::Done},
      {TaskStatus::Open, TaskStatus::Cancelled},
      {TaskStatus::Open, TaskStatus::Undone},
      {TaskStatus::Done, TaskStatus::Open},
      {TaskStatus::Cancelled, TaskStatus::Open},
  };
  Planner p;
  for (const Case& c : cases) {
    SCOPED_TRACE(codes::text(c.chosen).toStdString());
    const qint64 id = p.addTask(QStringLiteral("晨跑"), kToday);
    if (c.from == TaskStatus::Done) await(p.tasks().completeTask(id));
    if (c.from == TaskStatus::Cancelled) await(p.tasks().cancelTask(id));
    EXPECT_TRUE(landed(task_actions::setStatus(where(p), id, c.chosen)));
    const Task after = p.task(id);
    EXPECT_EQ(after.status, c.chosen);
    EXPECT_EQ(after.completedAt.has_value(), c.chosen == TaskStatus::Done);
  }
  EXPECT_TRUE(p.snackText().isEmpty());

  // Forwarding needs a day: asked here, nothing is written.
  const qint64 id = p.addTask(QStringLiteral("读书"), kToday);
  task_actions::setStatus(where(p), id, TaskStatus::Forwarded);
  EXPECT_EQ(p.task(id).status, TaskStatus::Open);

  p.refuseWrites(QStringLiteral("tasks"));
  EXPECT_FALSE(landed(task_actions::setStatus(where(p), id, TaskStatus::Done)));
  EXPECT_EQ(p.snackText(), QStringLiteral("保存失败：数据库错误：磁盘已满"));
  EXPECT_EQ(p.task(id).status, TaskStatus::Open);
}

TEST(TaskActions, OnlyAnOpenTaskIsForwardedOrPooledAndARefusalSaysSo) {
  const QDate later = kToday.addDays(2);
  enum class Action { Forward, Pool };
  struct Case {
    Action action;
    TaskStatus status;
    const char* said;  // empty: written, and only the pool says so
  };
  const Case cases[] = {
      {Action::Forward, TaskStatus::Open, ""},
      {Action::Pool, TaskStatus::Open, "已放回待办"},
      {Action::Forward, TaskStatus::Done, "只有待办状态的任务可以顺延"},
      {Action::Forward, TaskStatus::Cancelled, "只有待办状态的任务可以顺延"},
      {Action::Pool, TaskStatus::Done, "只有待办状态的任务可以放回待办池"},
      {Action::Pool, TaskStatus::Undone, "只有待办状态的任务可以放回待办池"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action == Action::Forward ? "forward " : "pool ") + codes::text(c.status).toStdString());
    Planner p;
    const qint64 id = p.addTask(QStringLiteral("晨跑"), kToday);
    if (c.status != TaskStatus::Open) await(task_actions::setStatus(where(p), id, c.status));
    const Task task = p.task(id);
    const bool written = landed(c.action == Action::Forward ? task_actions::forward(where(p), task, later)
                                                            : task_actions::returnToPool(where(p), task));
    const bool open = c.status == TaskStatus::Open;
    EXPECT_EQ(written, open);
    EXPECT_EQ(p.snackText(), QString::fromUtf8(c.said));
    const Task after = p.task(id);
    EXPECT_EQ(after.status, c.action == Action::Forward && open ? TaskStatus::Forwarded : c.status);
    EXPECT_EQ(after.date, c.action == Action::Pool && open ? std::nullopt : std::optional<QDate>(kToday));
    EXPECT_EQ(p.day(later).size(), c.action == Action::Forward && open ? 1 : 0);
  }

  // The row still showed the task open when it was done elsewhere: the
  // store refuses the forward, in its words.
  Planner p;
  const qint64 id = p.addTask(QStringLiteral("晨跑"), kToday);
  const Task shown = p.task(id);
  await(p.tasks().completeTask(id));
  EXPECT_FALSE(landed(task_actions::forward(where(p), shown, later)));
  EXPECT_EQ(p.snackText(), QStringLiteral("只有待办状态的任务可以顺延"));
  EXPECT_TRUE(p.day(later).isEmpty());

  // A refusal steps in front of an undo bar, which comes back after it.
  const qint64 other = p.addTask(QStringLiteral("读书"), kToday);
  ASSERT_TRUE(landed(task_actions::remove(where(p), other)));
  task_actions::returnToPool(where(p), p.task(id));
  EXPECT_EQ(p.snackText(), QStringLiteral("只有待办状态的任务可以放回待办池"));
  p.clock->advance(kit::SnackBarHost::kDefaultDurationMs + 1);
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == task_actions::kDeleted; }));
  EXPECT_EQ(p.snackAction(), QStringLiteral("撤销"));
}
