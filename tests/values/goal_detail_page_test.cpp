// The goal detail page on a real store: an unknown or deleted goal, the chips,
// the progress control storing one value per drag, and the linked tasks.
#include <QLabel>
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "values/values_planner.h"
#include "support/wait.h"

using namespace values_test;
using goal_detail_detail::ProgressSlider;

namespace {

// Each open() replaces page, and the unique_ptr deletes the previous page. The new page is built
// on the planner's context, shown at 460x800 and settled.
struct Detail {
  ValuesPlanner p;
  std::unique_ptr<GoalDetailPage> page;

  void open(qint64 id) {
    page = std::make_unique<GoalDetailPage>(*p.ctx, id);
    page->resize(460, 800);
    page->show();
    EXPECT_TRUE(testing_support::settle());
  }
};

// A press or release names LeftButton as the button that changed, while a move names none and
// passes only the held buttons. The release call therefore passes NoButton as held.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The x at which the slider's thumb centre sits for `value`.
int xFor(ProgressSlider* slider, int value) {
  // Scans from the left for the first x that maps to value and returns a point 2 pixels past it,
  // inside that stop. Returns -1 if no x maps to value.
  for (int x = 0; x < slider->width(); ++x)
    if (slider->stopAt(x) == value) return x + 2;
  return -1;
}

}  // namespace

TEST(GoalDetailPageTest, AnUnknownIdAndADeletedGoalShowThatItIsGone) {
  Detail d;
  const qint64 v = d.p.addValue(QStringLiteral("健康"), 0);
  const qint64 g = d.p.addGoal(QStringLiteral("跑步"), v);

  d.open(0);  // what "/goal/abc" gives the page
  ASSERT_TRUE(waitUntil([&] { return d.page->view() == GoalDetailPage::View::Missing; }));
  EXPECT_EQ(d.page->messageLabel()->text(), "目标不存在或已删除");

  d.open(g);
  ASSERT_TRUE(waitUntil([&] { return d.page->view() == GoalDetailPage::View::Detail; }));
  EXPECT_EQ(d.page->titleLabel()->text(), "跑步");
  // Deleted on another device and pulled in while the page is open.
  d.p.sql(QStringLiteral("UPDATE goals SET sync_deleted = 1 WHERE id = %1").arg(g), QStringLiteral("goals"));
  ASSERT_TRUE(waitUntil([&] { return d.page->view() == GoalDetailPage::View::Missing; }));
  EXPECT_EQ(d.page->messageLabel()->text(), "目标不存在或已删除");
}

TEST(GoalDetailPageTest, ChipsNameTypeValueDeadlineAndArchivedState) {
  Detail d;
  const qint64 v = d.p.addValue(QStringLiteral("家庭"), 0);
  const qint64 g = await(d.p.goals().addGoal(QStringLiteral("带父母旅行"), GoalType::Long, v, QDate(2025, 3, 9)));
  d.open(g);
  // The wait also requires the second chip to move off the uncategorized text, so the check below
  // sees the value's name.
  ASSERT_TRUE(waitUntil([&] { return d.page->chipTexts().size() == 3 && d.page->chipTexts()[1] != "未分类"; }));
  EXPECT_EQ(d.page->chipTexts(), (QStringList{"长期目标", "价值观 · 家庭", "截止 2025年3月9日"}));

  // GoalUpdate's first field is the progress, left unchanged here by nullopt; the second field
  // archives the goal.
  await(d.p.goals().updateGoal(g, GoalUpdate{std::nullopt, true}));
  ASSERT_TRUE(waitUntil([&] { return d.page->chipTexts().size() == 4; }));
  EXPECT_EQ(d.page->chipTexts().last(), "已归档");
  EXPECT_EQ(d.page->view(), GoalDetailPage::View::Detail) << "an archived goal still shows";

  await(d.p.goals().deleteValue(v));
  // With its value deleted, the goal remains, and its value chip falls back to the uncategorized
  // text.
  ASSERT_TRUE(waitUntil([&] { return d.page->chipTexts().value(1) == "未分类"; }));
  EXPECT_EQ(d.page->chipTexts().first(), "长期目标");
}

TEST(GoalDetailPageTest, ADragShowsEachStopAndStoresOnlyWhereItEnds) {
  Detail d;
  const qint64 v = d.p.addValue(QStringLiteral("健康"), 0);
  const qint64 g = d.p.addGoal(QStringLiteral("跑步"), v);
  await(d.p.goals().updateGoal(g, GoalUpdate{55, true}));  // written elsewhere, and archived
  d.open(g);
  ASSERT_TRUE(waitUntil([&] { return d.page->progressCard()->percentLabel()->text() == "55%"; }));
  ProgressSlider* slider = d.page->progressCard()->slider();
  EXPECT_EQ(slider->value(), 55);

  int goalWrites = 0;
  // listening holds the subscription. goalWrites counts each notification that names the goals
  // table.
  auto listening = d.p.db->listenTableUpdates([&](const QSet<QString>& tables) {
    if (tables.contains(QStringLiteral("goals"))) ++goalWrites;
  });
  // Mid-height keeps every event on the track.
  const int y = slider->height() / 2;
  sendMouse(slider, QEvent::MouseButtonPress, QPoint(xFor(slider, 20), y), Qt::LeftButton);
  EXPECT_EQ(d.page->progressCard()->percentLabel()->text(), "20%");
  sendMouse(slider, QEvent::MouseMove, QPoint(xFor(slider, 40), y), Qt::LeftButton);
  EXPECT_EQ(d.page->progressCard()->percentLabel()->text(), "40%");
  sendMouse(slider, QEvent::MouseMove, QPoint(xFor(slider, 60), y), Qt::LeftButton);
  EXPECT_EQ(d.page->progressCard()->draggedValue(), 60.0);
  // The label and draggedValue follow each stop, but the store keeps 55 until the release.
  EXPECT_EQ(d.p.goal(g).progress, 55) << "nothing is stored while dragging";
  sendMouse(slider, QEvent::MouseButtonRelease, QPoint(xFor(slider, 60), y), Qt::NoButton);
  EXPECT_FALSE(d.page->progressCard()->draggedValue().has_value());

  // The stored 60 returns through the live query to both the label and the slider.
  ASSERT_TRUE(waitUntil([&] { return d.page->progressCard()->percentLabel()->text() == "60%"; }));
  EXPECT_EQ(d.p.goal(g).progress, 60);
  EXPECT_EQ(slider->value(), 60);
  d.p.goal(g);  // a round trip through the store: any later write would have landed
  // Press, two moves and a release must add up to exactly one write.
  EXPECT_EQ(goalWrites, 1) << "one interaction, one stored value";
}

TEST(GoalDetailPageTest, KeysMoveTheThumbAndStoreEachStopLikeADrag) {
  Detail d;
  const qint64 g = d.p.addGoal(QStringLiteral("跑步"), d.p.addValue(QStringLiteral("健康"), 0));
  await(d.p.goals().updateGoal(g, GoalUpdate{50, std::nullopt}));
  d.open(g);
  ProgressSlider* slider = d.page->progressCard()->slider();
  ASSERT_TRUE(waitUntil([&] { return slider->value() == 50; }));
  // focusPolicy is a set of flags; TabFocus alone is checked.
  EXPECT_TRUE(slider->focusPolicy() & Qt::TabFocus) << "Tab reaches the slider";

  int goalWrites = 0;
  auto listening = d.p.db->listenTableUpdates([&](const QSet<QString>& tables) {
    if (tables.contains(QStringLiteral("goals"))) ++goalWrites;
  });
  struct Case {
    Qt::Key key;
    int stored;
  };
  // The cases run in order from 50. Arrows step by 10 (60, 70, 60, 50) and pages by 20 (70, 50);
  // End goes to 100 and Home to 0.
  const Case cases[] = {{Qt::Key_Right, 60}, {Qt::Key_Up, 70},     {Qt::Key_Left, 60},   {Qt::Key_Down, 50},
                        {Qt::Key_PageUp, 70}, {Qt::Key_PageDown, 50}, {Qt::Key_End, 100}, {Qt::Key_Home, 0}};
  int writes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    // Accepted, so the key does not travel on to the page.
    EXPECT_TRUE(press.isAccepted());
    ASSERT_TRUE(waitUntil([&] { return d.p.goal(g).progress == c.stored; }));
    ASSERT_TRUE(waitUntil([&] { return d.page->progressCard()->percentLabel()->text() == QStringLiteral("%1%").arg(c.stored); }));
    EXPECT_EQ(goalWrites, ++writes) << "one key, one stored value";
  }
  // At an end a key further out stores nothing.
  QKeyEvent further(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  // Left at 0 clamps, so nothing is stored. The read after it is a round trip that would have let
  // any write land.
  QApplication::sendEvent(slider, &further);
  d.p.goal(g);
  EXPECT_EQ(goalWrites, writes);
}

TEST(GoalDetailPageTest, LinkedTasksNewestFirstAtMostTwenty) {
  Detail d;
  const qint64 v = d.p.addValue(QStringLiteral("成长"), 0);
  const qint64 g = d.p.addGoal(QStringLiteral("读书"), v);
  // other sits under the same value, and its task must never appear on g's page.
  const qint64 other = d.p.addGoal(QStringLiteral("别的"), v);

  d.open(g);
  ASSERT_TRUE(waitUntil([&] { return d.page->view() == GoalDetailPage::View::Detail; }));
  auto* empty = d.page->taskSection()->findChild<QLabel*>(QStringLiteral("goalTasksMessage"));
  ASSERT_TRUE(waitUntil([&] {
    // Searched again on each poll, because the first search may run before the label exists.
    empty = d.page->taskSection()->findChild<QLabel*>(QStringLiteral("goalTasksMessage"));
    return empty && empty->isVisible();
  }));
  EXPECT_EQ(empty->text(), "还没有任务挂靠此目标。\n在每日任务中选择归属目标后，会出现在这里。");

  QStringList expected;
  // base is 08:00 on kToday in seconds. Task i is stamped base + i*60, so chapter 24, at 08:24, is
  // the newest.
  const qint64 base = QDateTime(kToday, QTime(8, 0)).toSecsSinceEpoch();
  for (int i = 0; i < 25; ++i) {
    AddTaskOptions o;
    o.goalId = g;
    // The dates cycle over three days, yet the expected order follows created_at only.
    o.date = kToday.addDays(i % 3);
    const qint64 id = await(d.p.tasks().addTask(QStringLiteral("第%1章").arg(i), o));
    d.p.sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2").arg(base + i * 60).arg(id),
            QStringLiteral("tasks"));
  }
  AddTaskOptions elsewhere;
  elsewhere.goalId = other;
  await(d.p.tasks().addTask(QStringLiteral("不相干"), elsewhere));
  // Of the 25 tasks, the twenty newest are chapters 24 down to 5.
  for (int i = 24; i >= 5; --i) expected << QStringLiteral("第%1章").arg(i);
  ASSERT_TRUE(waitUntil([&] { return d.page->taskTitles() == expected; }))
      << d.page->taskTitles().join(",").toStdString();
}

TEST(GoalDetailPageTest, TaskRowsReadStatusDateAndPriority) {
  struct Case {
    const char* status;
    const char* glyph;
    const char* label;
  } cases[] = {
      {"open", "○", "待办"},      {"done", "✓", "已完成"},   {"forwarded", "→", "已顺延"},
      {"cancelled", "✗", "已取消"}, {"undone", "○", "未完成"}, {"paused", "○", "paused"},
  };
  // The last case expects the label to fall back to the raw status text, with the open glyph.
  for (const Case& c : cases) {
    const auto status = codes::Stored<TaskStatus>::fromText(QString::fromUtf8(c.status));
    EXPECT_EQ(GoalDetailPage::statusGlyph(status), QString::fromUtf8(c.glyph)) << c.status;
    EXPECT_EQ(GoalDetailPage::statusLabel(status), QString::fromUtf8(c.label)) << c.status;
  }
  Task dated;
  dated.date = QDate(2024, 5, 8);
  dated.status = TaskStatus::Done;
  dated.priority = TaskPriority::A;
  // The meta line joins date, status label and priority with " · ". With no date, the unscheduled
  // text comes first.
  EXPECT_EQ(GoalDetailPage::taskMeta(dated), "2024年5月8日 · 已完成 · A 级");
  Task undated;
  undated.status = TaskStatus::Open;
  undated.priority = TaskPriority::C;
  EXPECT_EQ(GoalDetailPage::taskMeta(undated), "未排期 · 待办 · C 级");
}
