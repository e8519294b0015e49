// The awareness card's sentences and sections, and the say-no card's age
// rule, goal link and undo, over a real database where the card is shown.
#include <gtest/gtest.h>

#include <QPushButton>

#include "features/weekly/say_no_card.h"
#include "features/weekly/week_awareness_card.h"
#include "kit/widgets/elided_label.h"
#include "support/planner_fixture.h"

using namespace planner_test;
using namespace week_awareness;

namespace {

// Builds a task with only its status, goal, rock week and title set; every other field keeps
// Task's defaults.
Task task(TaskStatus status, std::optional<qint64> goal = std::nullopt, std::optional<QString> rockWeek = std::nullopt,
          const QString& title = QStringLiteral("事")) {
  Task t;
  t.status = status;
  t.goalId = goal;
  t.rockWeek = rockWeek;
  t.title = title;
  return t;
}

// Builds `done` finished tasks, the first `important` of them linked to goal 1, then the open and
// the cancelled ones. For example, tasks(1, 7) is one done task and seven open ones.
QList<Task> tasks(int done, int open, int cancelled = 0, int important = 0) {
  QList<Task> out;
  for (int i = 0; i < done; ++i) out << task(TaskStatus::Done, i < important ? std::optional<qint64>(1) : std::nullopt);
  for (int i = 0; i < open; ++i) out << task(TaskStatus::Open);
  for (int i = 0; i < cancelled; ++i) out << task(TaskStatus::Cancelled);
  return out;
}

QString labelText(QWidget* root, const QString& name) {
  auto* l = child<QLabel>(root, name);
  return l ? l->text() : QStringLiteral("<none>");
}

// Texts of every ElidedLabel with that object name, in findChildren order.
QStringList texts(QWidget* root, const QString& name) {
  QStringList out;
  for (auto* l : root->findChildren<kit::ElidedLabel*>(name)) out << l->text();
  return out;
}

}  // namespace

TEST(WeekAwareness, PercentagesRoundHalvesAwayFromZeroInIntegers) {
  struct Case {
    int part, whole, want;
  };
  // 1/8 is 12.5%, which rounds up to 13. 1/200 is 0.5%, which gives 1. 1/201 is just under 0.5%
  // and gives 0. 2/3 is 66.7% and gives 67.
  for (const Case& c : {Case{1, 8, 13}, Case{1, 2, 50}, Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 200, 1}, Case{1, 201, 0},
                        Case{0, 5, 0}, Case{7, 7, 100}}) {
    EXPECT_EQ(roundedPercent(c.part, c.whole), c.want) << c.part << "/" << c.whole;
  }
}

TEST(WeekAwareness, SentencesForTheWeeksCases) {
  struct Case {
    const char* name;
    QList<Task> week;
    const char* completion;
    const char* important;  // empty: the section is left out
    const char* verdict;
  };
  // Cancelled tasks leave the total: a week of only cancelled tasks reads as an empty week, and
  // one done, one open and one cancelled task give 1/2. Forwarded and undone tasks stay in the
  // total, so the "forwarded and undone" case gives 1/3.
  const Case cases[] = {
      {"nothing planned", {}, "本周还没有安排任务。", "", ""},
      {"only cancelled", tasks(0, 0, 2), "本周还没有安排任务。", "", ""},
      {"one of each", tasks(1, 1, 1, 1), "本周任务完成 1/2（50%）", "完成的 1 件里，1 件在推进目标（100%）",
       "时间花在了你说重要的事上。"},
      {"one of eight done", tasks(1, 7), "本周任务完成 1/8（13%）", "完成的 1 件里，0 件在推进目标（0%）",
       "这周多在救火，重要的事被挤掉了。"},
      {"one of eight done serves a goal", tasks(8, 0, 0, 1), "本周任务完成 8/8（100%）", "完成的 8 件里，1 件在推进目标（13%）",
       "这周多在救火，重要的事被挤掉了。"},
      {"two of ten: exactly a fifth", tasks(10, 0, 0, 2), "本周任务完成 10/10（100%）",
       "完成的 10 件里，2 件在推进目标（20%）", "重要与紧急各占一半，下周试着再偏向重要的事一点。"},
      {"one of two: exactly a half", tasks(2, 0, 0, 1), "本周任务完成 2/2（100%）", "完成的 2 件里，1 件在推进目标（50%）",
       "时间花在了你说重要的事上。"},
      {"forwarded and undone count", {task(TaskStatus::Done), task(TaskStatus::Forwarded), task(TaskStatus::Undone)},
       "本周任务完成 1/3（33%）", "完成的 1 件里，0 件在推进目标（0%）", "这周多在救火，重要的事被挤掉了。"},
      {"a rock without a goal serves", {task(TaskStatus::Done, std::nullopt, QStringLiteral("2024-05-06"))},
       "本周任务完成 1/1（100%）", "完成的 1 件里，1 件在推进目标（100%）", "时间花在了你说重要的事上。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(completionLine(QStringLiteral("本周"), c.week), QString::fromUtf8(c.completion));
    // The verdict follows the share of done tasks that serve a goal. 0% and 13% get the
    // firefighting line, exactly 20% gets the middle line, and 50% and 100% get the first line, so
    // both 20 and 50 belong to the higher band. A done task with a rock week and no goal still
    // counts as serving.
    const ImportantShare share = importantShare(c.week);
    EXPECT_EQ(share.line, QString::fromUtf8(c.important));
    EXPECT_EQ(share.verdict, QString::fromUtf8(c.verdict));
  }
}

TEST(WeekAwareness, RocksGroupByGoalAndTitle) {
  // Rocks group by goal id together with title. The three "跑步" tasks under goal 1 form one group,
  // the same title under goal 2 forms another, and "读书" without a goal a third. Groups come in the
  // order they first appear.
  const QList<Task> rocks = {task(TaskStatus::Done, 1, {}, QStringLiteral("跑步")), task(TaskStatus::Open, 2, {}, QStringLiteral("跑步")),
                             task(TaskStatus::Open, 1, {}, QStringLiteral("跑步")), task(TaskStatus::Open, {}, {}, QStringLiteral("读书")),
                             task(TaskStatus::Done, 1, {}, QStringLiteral("跑步"))};
  const QList<QList<Task>> groups = groupRocks(rocks);
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].size(), 3);
  // Inside the first group the input order holds: done, open, done.
  EXPECT_EQ(groups[0][1].status, TaskStatus::Open) << "stream order inside a group";
  EXPECT_EQ(groups[1].first().goalId.value_or(-1), 2);
  EXPECT_EQ(groups[2].first().title, QStringLiteral("读书"));
}

TEST(WeekAwareness, ValueDistributionKeepsTheFourLargestOfActiveGoals) {
  QList<GoverningValue> values;
  QList<Goal> goals;
  // Five values, with goal 10+i under value i.
  for (int i = 1; i <= 5; ++i) {
    GoverningValue v;
    v.id = i;
    v.name = QStringLiteral("价值%1").arg(i);
    values << v;
    Goal g;
    g.id = 10 + i;
    g.valueId = i;
    goals << g;
  }
  Goal loose;
  loose.id = 30;  // no value
  goals << loose;
  Goal gone;
  gone.id = 31;
  gone.valueId = 99;  // a value that is not in the list
  goals << gone;
  QList<Task> week;
  auto done = [&](qint64 goal, int n) {
    for (int i = 0; i < n; ++i) week << task(TaskStatus::Done, goal);
  };
  done(11, 1);
  done(12, 3);
  done(13, 2);
  done(30, 2);
  done(14, 3);
  done(15, 1);
  done(31, 1);
  done(40, 5);  // an archived goal: not among the active ones
  week << task(TaskStatus::Open, 12) << task(TaskStatus::Done, std::nullopt, QStringLiteral("2024-05-06"));
  // Only done tasks count, so the open task for goal 12 is left out, and so is the done rock with
  // no goal. Goal 40 is not among the goals and adds nothing. Value 2 gets 3. Goal 30, which has
  // no value, gives 2 and goal 31, whose value 99 is unknown, gives 1, so "未分类" gets 3. Value 4
  // gets 3 and value 3 gets 2. Values 1 and 5 have one each and fall outside the four.
  const QList<ValueCount> counts = valueDistribution(week, goals, values);
  // Equal counts keep the order in which their names first came.
  const QList<ValueCount> want = {{QStringLiteral("价值2"), 3}, {QStringLiteral("未分类"), 3}, {QStringLiteral("价值4"), 3},
                                  {QStringLiteral("价值3"), 2}};
  EXPECT_EQ(counts, want);
}

TEST(WeekAwareness, RockAppointmentPassesAtItsEnd) {
  Appointment a;
  a.date = kToday;
  // An endMinute of 600 is 10:00.
  a.endMinute = 600;
  EXPECT_FALSE(appointmentPassed(a, QDateTime(kToday, QTime(9, 59))));
  // At exactly 10:00 the appointment has not passed; it has passed only a minute later.
  EXPECT_FALSE(appointmentPassed(a, QDateTime(kToday, QTime(10, 0))));
  EXPECT_TRUE(appointmentPassed(a, QDateTime(kToday, QTime(10, 1))));
  // On the day Berlin skips 02:00-03:00 the end is still 10:00 on the clock.
  a.date = QDate(2025, 3, 30);
  EXPECT_FALSE(appointmentPassed(a, QDateTime(a.date, QTime(9, 30))));
  EXPECT_TRUE(appointmentPassed(a, QDateTime(a.date, QTime(10, 30))));
}

TEST(WeekAwarenessCard, ShowsTheWeeksSectionsFromTheStore) {
  Planner p;
  const QString week = QStringLiteral("2024-05-06");
  // The card is built for the week that contains kToday; week() reports that week's Monday, 6 May
  // 2024.
  auto* card = new WeekAwarenessCard(*p.container, kToday, QStringLiteral("本周"));
  p.show(card);
  EXPECT_EQ(card->week(), QDate(2024, 5, 6));
  EXPECT_EQ(labelText(card, QStringLiteral("awarenessTitle")), QStringLiteral("本周觉察"));
  EXPECT_EQ(labelText(card, QStringLiteral("awarenessCompletion")), QStringLiteral("本周还没有安排任务。"));
  EXPECT_EQ(labelText(card, QStringLiteral("awarenessNoRocks")), QStringLiteral("本周没有立大石头。"));
  // With nothing done yet, the important section is absent rather than empty.
  EXPECT_EQ(child(card, QStringLiteral("awarenessImportant")), nullptr);

  const qint64 value = p.addValue(QStringLiteral("健康"), 0);
  const qint64 goal = p.addGoal(QStringLiteral("跑完半马"), value);
  const QDate monday(2024, 5, 6);
  QList<qint64> rock;
  // One rock over three days, Monday, Wednesday and Friday, with priority A and linked to the
  // goal. Two of the three days are completed.
  for (int d : {0, 2, 4}) rock << p.addTask(QStringLiteral("长跑"), monday.addDays(d), TaskPriority::A, 0, week, goal);
  await(p.tasks().completeTask(rock[0]));
  await(p.tasks().completeTask(rock[1]));
  const qint64 other = p.addTask(QStringLiteral("长跑"), monday, TaskPriority::B, 1, week);  // same title, no goal
  // Cancelled, this task drops out of the completion count.
  await(p.tasks().cancelTask(other));
  p.addTask(QStringLiteral("回邮件"), kToday);
  await(p.appointments().addAppointment(kToday, 540, 600, QStringLiteral("体检"), std::nullopt, week));

  // The appointment was written last: once its line shows, every list has landed.
  ASSERT_TRUE(waitUntil([&] { return card->findChild<QWidget*>(QStringLiteral("awarenessRockAppointmentLine")) != nullptr; }));
  // Four tasks count, the three rock days and "回邮件", and the cancelled one is left out. Two done
  // gives 2/4, which is 50%.
  EXPECT_EQ(labelText(card, QStringLiteral("awarenessCompletion")), QStringLiteral("本周任务完成 2/4（50%）"));
  // Both done tasks serve the goal: 2 of 2, which is 100%.
  EXPECT_EQ(labelText(card, QStringLiteral("awarenessImportant")), QStringLiteral("完成的 2 件里，2 件在推进目标（100%）"));
  ASSERT_EQ(card->findChildren<QWidget*>(QStringLiteral("awarenessMultiDayRockLine")).size(), 1);
  QWidget* multi = card->findChild<QWidget*>(QStringLiteral("awarenessMultiDayRockLine"));
  EXPECT_EQ(labelText(multi, QStringLiteral("awarenessRockCount")), QStringLiteral("2/3"));
  // While the rock is incomplete, its count is drawn in faded ink.
  EXPECT_EQ(child<QLabel>(multi, QStringLiteral("awarenessRockCount"))->palette().color(QPalette::WindowText), theme::kFadedInk);
  QStringList cells;
  // One cell per day in date order, each carrying its status in the "status" property.
  for (QWidget* c : multi->findChildren<QWidget*>(QStringLiteral("awarenessDayCell"))) cells << c->property("status").toString();
  EXPECT_EQ(cells, (QStringList{"done", "done", "open"}));
  // The same title without the goal is a rock of its own; the appointment ends at 10:00, the time now.
  QWidget* single = card->findChild<QWidget*>(QStringLiteral("awarenessRockLine"));
  ASSERT_NE(single, nullptr);
  // The cancelled single-day rock shows a cross mark and a struck-out title.
  EXPECT_EQ(labelText(single, QStringLiteral("awarenessRockMark")), QStringLiteral("✗"));
  EXPECT_TRUE(child<kit::ElidedLabel>(single, QStringLiteral("awarenessRockTitle"))->font().strikeOut());
  QWidget* appointment = card->findChild<QWidget*>(QStringLiteral("awarenessRockAppointmentLine"));
  ASSERT_NE(appointment, nullptr);
  EXPECT_EQ(labelText(appointment, QStringLiteral("awarenessRockMark")), QStringLiteral("未动"));
  EXPECT_EQ(texts(card, QStringLiteral("awarenessValueName")), QStringList{QStringLiteral("健康")});
  auto* bar = card->findChild<QWidget*>(QStringLiteral("awarenessBar"));
  // With a single value, its count is also the largest, so its bar is full.
  EXPECT_DOUBLE_EQ(bar->property("fraction").toDouble(), 1.0) << "the largest count fills the bar";
  auto* name = card->findChild<QWidget*>(QStringLiteral("awarenessValueName"));
  ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
  // The name column is a fixed 72 px wide.
  EXPECT_EQ(name->width(), 72);
  EXPECT_GT(bar->x(), name->geometry().right()) << "the bar starts after the name's column";


  // All three done: the count turns ochre. Another week follows its own rows.
  await(p.tasks().completeTask(rock[2]));
  ASSERT_TRUE(waitUntil([&] {
    QWidget* m = card->findChild<QWidget*>(QStringLiteral("awarenessMultiDayRockLine"));
    return m && labelText(m, QStringLiteral("awarenessRockCount")) == QStringLiteral("3/3");
  }));
  EXPECT_EQ(child<QLabel>(card->findChild<QWidget*>(QStringLiteral("awarenessMultiDayRockLine")),
                          QStringLiteral("awarenessRockCount"))
                ->palette()
                .color(QPalette::WindowText),
            theme::kOchre);
  // The next week has no tasks, so the completion line falls back to the empty-week sentence and
  // no value row is built.
  card->setWeek(kToday.addDays(7));
  ASSERT_TRUE(waitUntil([&] { return labelText(card, QStringLiteral("awarenessCompletion")) == QStringLiteral("本周还没有安排任务。"); }));
  EXPECT_EQ(child(card, QStringLiteral("awarenessValueRow")), nullptr);
}

TEST(SayNo, ATaskIsOldAfterFourteenWholeDaysOfTwentyFourHours) {
  // now is 10:00 on kToday.
  const QDateTime now(kToday, QTime(10, 0));
  struct Case {
    const char* name;
    QDateTime created;
    QDateTime now;
    std::optional<qint64> goal;
    bool listed;
  };
  // 13 days and 23 hours is 335 hours, one short of 14 × 24 = 336, so that task is not listed;
  // exactly 336 hours is listed. A task linked to a goal is never listed, however old it is.
  const Case cases[] = {
      {"13 days 23 hours", now.addSecs(-(13 * 24 + 23) * 3600), now, std::nullopt, false},
      {"exactly 14 days", now.addSecs(-14 * 24 * 3600), now, std::nullopt, true},
      {"a year, with a goal", now.addDays(-365), now, 1, false},
      // Berlin's clocks moved on 31 March: 14 calendar days are 335 hours, 13 whole days.
      {"14 calendar days across a clock change", QDateTime(QDate(2024, 3, 24), QTime(10, 0)),
       QDateTime(QDate(2024, 4, 7), QTime(10, 0)), std::nullopt, false},
  };
  for (const Case& c : cases) {
    Task t = task(TaskStatus::Open, c.goal);
    t.createdAt = c.created;
    EXPECT_EQ(say_no::staleTasks({t}, c.now).size(), c.listed ? 1 : 0) << c.name;
  }
}

TEST(SayNoCard, LinkingAGoalOrLettingGoRemovesTheTaskAndUndoBringsItBack) {
  Planner p;
  const qint64 goal = p.addGoal(QStringLiteral("学英语"));
  const qint64 young = p.addTask(QStringLiteral("刚记下的"), std::nullopt);
  const qint64 old = p.addTask(QStringLiteral("整理书架"), std::nullopt);
  const qint64 older = p.addTask(QStringLiteral("报名课程"), std::nullopt);
  // The fixture clock's wall time is turned into seconds to match created_at, which is written in
  // seconds.
  const qint64 nowSeconds = p.clock->wallMs() / 1000;
  // young is 335 hours old, old exactly 336 hours and older 30 days, so only old and older are
  // stale.
  p.sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2").arg(nowSeconds - (13 * 24 + 23) * 3600).arg(young),
        QStringLiteral("tasks"));
  p.sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2").arg(nowSeconds - 14 * 24 * 3600).arg(old),
        QStringLiteral("tasks"));
  p.sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2").arg(nowSeconds - 30 * 24 * 3600).arg(older),
        QStringLiteral("tasks"));

  auto* card = new SayNoCard(*p.container, *p.snackBars);
  p.show(card);
  auto shownTitles = [&] {
    QStringList out;
    for (const Task& t : card->shownTasks()) out << t.title;
    return out;
  };
  // The oldest task comes first: older sits above old, and young is not shown.
  ASSERT_TRUE(waitUntil([&] { return shownTitles() == QStringList({"报名课程", "整理书架"}); }));
  EXPECT_TRUE(card->isVisible());

  // "放弃" on the second row, then "撤销".
  QList<QPushButton*> dismiss = card->findChildren<QPushButton*>(QStringLiteral("sayNoDismiss"));
  // dismiss[1] is the button on old's row.
  tap(dismiss[1]);
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已放它走"); }));
  EXPECT_EQ(p.snackAction(), QStringLiteral("撤销"));
  ASSERT_TRUE(waitUntil([&] { return shownTitles() == QStringList{"报名课程"}; }));
  // Letting a task go marks its row syncDeleted = 1, and the undo below brings it back.
  EXPECT_EQ(p.task(old).syncDeleted, 1);
  p.snackBars->triggerAction();
  ASSERT_TRUE(waitUntil([&] { return shownTitles() == QStringList({"报名课程", "整理书架"}); }));

  // "挂目标" on the first row, through the goal picker.
  tap(card->findChildren<QPushButton*>(QStringLiteral("sayNoLink"))[0]);
  // The goal picker opens as a sheet.
  QWidget* list = p.waitForSheet(QStringLiteral("goalPickerSheet"));
  ASSERT_NE(list, nullptr);
  // Picking the only goal links older to it, which takes older off the card.
  tap(list->findChild<QWidget*>(QStringLiteral("goalPickRow")));
  ASSERT_TRUE(waitUntil([&] { return shownTitles() == QStringList{"整理书架"}; }));
  EXPECT_EQ(p.task(older).goalId.value_or(-1), goal);

  // "不挂靠" changes nothing; letting the last one go hides the card.
  tap(card->findChildren<QPushButton*>(QStringLiteral("sayNoLink"))[0]);
  list = p.waitForSheet(QStringLiteral("goalPickerSheet"));
  // Choosing no goal closes the picker and leaves old unlinked, so it stays on the card.
  tap(child(list, QStringLiteral("goalPickerNone")));
  ASSERT_TRUE(p.waitSheetClosed());
  EXPECT_FALSE(p.task(old).goalId.has_value());
  // Letting the last row go empties the list, and the card hides.
  tap(card->findChildren<QPushButton*>(QStringLiteral("sayNoDismiss"))[0]);
  ASSERT_TRUE(waitUntil([&] { return !card->isVisible(); }));
}
