/*
 * Builds a week's awareness card and the pure functions it draws from: completion rate, the share
 * of done work that serves goals or rocks, the week's rocks grouped per rock, rock appointments,
 * and done tasks per governing value. Goals and values are watched for the card's lifetime. The
 * three per-week lists are attached by watchWeek. Every emission stores its list and calls render,
 * which throws away the previous body and builds a new one from all stored lists. setWeek reduces
 * any date to its Monday and does nothing when that week is already shown.
 */
#include "features/weekly/week_awareness_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/providers/weekly_providers.h"
#include "kit/core/clock.h"
#include "kit/widgets/elided_label.h"

namespace week_awareness {

// Examples: 1 of 3 gives (200 + 3) / 6 = 33, 2 of 3 gives 403 / 6 = 67, and 1 of 8 gives 208 / 16
// = 13. whole must be non-zero, and both callers check for zero first.
int roundedPercent(int part, int whole) {
  // (part × 100 + whole / 2) / whole, doubled so an odd whole rounds too.
  return (part * 200 + whole) / (2 * whole);
}

// Cancelled tasks leave the denominator, while forwarded, undone and open ones count against
// completion. For example, 10 tasks with 2 cancelled and 6 done give 6/8 (75%).
QString completionLine(const QString& label, const QList<Task>& weekTasks) {
  int cancelled = 0;
  int done = 0;
  for (const Task& t : weekTasks) {
    if (t.status == TaskStatus::Cancelled) ++cancelled;
    if (t.status == TaskStatus::Done) ++done;
  }
  const int counted = int(weekTasks.size()) - cancelled;
  // This is also reached when every task was cancelled, not only for an empty week.
  if (counted == 0) return label + QStringLiteral("还没有安排任务。");
  return label + QStringLiteral("任务完成 %1/%2（%3%）").arg(done).arg(counted).arg(roundedPercent(done, counted));
}

// Important at least half of done gives the first verdict, at least a fifth the second, and less
// the third. With 10 done: 5 important gives the first, 3 gives the second (15 ≥ 10), and 1 gives
// the third (5 < 10).
QString verdict(int important, int done) {
  if (2 * important >= done) return QStringLiteral("时间花在了你说重要的事上。");
  if (5 * important >= done) return QStringLiteral("重要与紧急各占一半，下周试着再偏向重要的事一点。");
  return QStringLiteral("这周多在救火，重要的事被挤掉了。");
}

// Only done tasks count, and one is important when it has a goal or a rock week. With nothing done
// it returns a default value whose empty line makes render skip the section.
ImportantShare importantShare(const QList<Task>& weekTasks) {
  int done = 0;
  int important = 0;
  for (const Task& t : weekTasks) {
    if (t.status != TaskStatus::Done) continue;
    ++done;
    if (t.goalId || t.rockWeek) ++important;
  }
  if (done == 0) return {};
  return {QStringLiteral("完成的 %1 件里，%2 件在推进目标（%3%）").arg(done).arg(important).arg(roundedPercent(important, done)),
          verdict(important, done)};
}

// Groups rocks by goal and exact title, keeping first-seen order for groups and for tasks within
// them, so a rock placed on three days comes back as one group of three. A goal-less rock keys on
// an empty goal part, so it never joins a goal-linked rock of the same title.
QList<QList<Task>> groupRocks(const QList<Task>& rocks) {
  QList<QList<Task>> groups;
  QHash<QString, qsizetype> at;
  for (const Task& t : rocks) {
    // Goal ids contain no '|', so the first '|' always ends the goal part. Goal 1 titled "2x"
    // (1|2x) therefore never meets goal 12 titled "x" (12|x).
    const QString key = (t.goalId ? QString::number(*t.goalId) : QString()) + QLatin1Char('|') + t.title;
    const auto found = at.constFind(key);
    if (found == at.constEnd()) {
      at.insert(key, groups.size());
      groups.append({t});
    } else {
      groups[*found].append(t);
    }
  }
  return groups;
}

// endMinute is minutes from midnight, so 870 is 14:30. The appointment has passed only when now is
// strictly later than that end.
bool appointmentPassed(const Appointment& appointment, const QDateTime& now) {
  const int end = int(appointment.endMinute);
  // The end as the clock on the wall shows it that day; a time that a
  // daylight-saving change skips counts from the day's start.
  QDateTime ends(appointment.date, QTime(end / 60, end % 60));
  // endMinute 1440 builds an invalid QTime(24, 0) and also takes this path, landing 86400 seconds
  // after the day's start.
  if (!ends.isValid()) ends = appointment.date.startOfDay().addSecs(qint64(end) * 60);
  return now > ends;
}

// Counts done tasks per governing value through each task's goal. Tasks without a goal, or whose
// goal is not in activeGoals, are skipped. A goal with no value or an unknown value is counted
// under the fallback name. Counts merge by name, so two values with the same name share one entry.
QList<ValueCount> valueDistribution(const QList<Task>& weekTasks, const QList<Goal>& activeGoals,
                                    const QList<GoverningValue>& values) {
  QHash<qint64, const Goal*> goals;
  for (const Goal& g : activeGoals) goals.insert(g.id, &g);
  QHash<qint64, QString> names;
  for (const GoverningValue& v : values) names.insert(v.id, v.name);

  QList<ValueCount> counts;
  for (const Task& t : weekTasks) {
    if (t.status != TaskStatus::Done || !t.goalId) continue;
    const Goal* goal = goals.value(*t.goalId, nullptr);
    if (!goal) continue;  // archived or deleted
    const QString name = goal->valueId && names.contains(*goal->valueId) ? names.value(*goal->valueId)
                                                                          : QStringLiteral("未分类");
    auto it = std::find_if(counts.begin(), counts.end(), [&](const ValueCount& c) { return c.name == name; });
    if (it == counts.end()) {
      counts.append({name, 1});
    } else {
      ++it->count;
    }
  }
  // The sort is stable, so equal counts keep the order in which their names were first seen.
  // Counts 5, 3, 3, 2, 1 keep only the first four after the cut below.
  std::stable_sort(counts.begin(), counts.end(), [](const ValueCount& a, const ValueCount& b) { return a.count > b.count; });
  if (counts.size() > 4) counts.resize(4);
  return counts;
}

}  // namespace week_awareness

namespace {

using namespace week_awareness;

// A bar of one fraction: an ochre fill from the left over a rule-line track.
class ThinBar : public QWidget {
 public:
  // Clamping means a value above the largest still draws a full bar and a negative one draws none.
  ThinBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)) {
    setObjectName(QStringLiteral("awarenessBar"));
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("fraction", fraction_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kRuleLine);
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    if (fraction_ > 0) {
      p.setBrush(theme::kOchre);
      p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 3, 3);
    }
  }

 private:
  double fraction_;
};

// One day of a rock planned on several days: a filled seal-red square when
// done, else an outline with the status's inner mark.
class DayCell : public QWidget {
 public:
  DayCell(const codes::Stored<TaskStatus>& status, QWidget* parent) : QWidget(parent), status_(status) {
    setObjectName(QStringLiteral("awarenessDayCell"));
    setFixedSize(11, 11);
    setProperty("status", status.text());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Done fills the square and stops. Every other status draws the outline, then Cancelled adds a
    // slash, Forwarded a dot, Undone a ring, and Open or an unrecognised stored code nothing more.
    if (status_ == TaskStatus::Done) {
      p.setPen(QPen(theme::kSealRed, 1));
      p.setBrush(theme::kSealRed);
      p.drawRoundedRect(box, 2.5, 2.5);
      return;
    }
    p.setPen(QPen(theme::kRuleLine, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 2.5, 2.5);
    const QPointF centre = QRectF(rect()).center();
    if (status_ == TaskStatus::Cancelled) {
      p.setPen(QPen(theme::kFadedInk, 1.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(width() * 0.2, height() * 0.8), QPointF(width() * 0.8, height() * 0.2));
    } else if (status_ == TaskStatus::Forwarded) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::kFadedInk);
      p.drawEllipse(centre, 1.5, 1.5);
    } else if (status_ == TaskStatus::Undone) {
      p.setPen(QPen(theme::kFadedInk, 1));
      p.drawEllipse(centre, 2.5, 2.5);
    }
  }

 private:
  codes::Stored<TaskStatus> status_;
};

QLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = ink_text::label(text, 12, theme::kFadedInk, parent, 600);
  label->setObjectName(QStringLiteral("awarenessSection"));
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  label->setFont(f);
  return label;
}

QLabel* line(const QString& text, const QString& name, QWidget* parent, const QColor& color = theme::kInk,
             double px = 14) {
  auto* label = ink_text::label(text, px, color, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  return label;
}

kit::ElidedLabel* oneLine(const QString& text, const QString& name, const QColor& color, bool struck, QWidget* parent) {
  auto* label = new kit::ElidedLabel(text, parent);
  label->setObjectName(name);
  label->setMaxLines(1);
  ink_text::style(label, 14, color, 400, struck);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

QLabel* mark(const QString& text, const QColor& color, QWidget* parent) {
  auto* label = ink_text::label(text, 13, color, parent, 600);
  label->setObjectName(QStringLiteral("awarenessRockMark"));
  return label;
}

struct MarkLook {
  QString text;
  QColor color;
};

// An unrecognised stored status falls back to Open and shows the same 未动 mark.
MarkLook rockMarkOf(const codes::Stored<TaskStatus>& status) {
  switch (status.known().value_or(TaskStatus::Open)) {
    case TaskStatus::Done: return {QStringLiteral("✓"), theme::kOchre};
    case TaskStatus::Forwarded: return {QStringLiteral("→"), theme::kFadedInk};
    case TaskStatus::Cancelled: return {QStringLiteral("✗"), theme::kFadedInk};
    case TaskStatus::Undone: return {QStringLiteral("○"), theme::kFadedInk};
    case TaskStatus::Open: break;
  }
  return {QStringLiteral("未动"), theme::kFadedInk};
}

QWidget* rockLine(const Task& task, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("awarenessRockLine"));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 2, 0, 2);
  l->setSpacing(8);
  // Done and Undone titles are faded, Cancelled is struck through, and Forwarded and Open keep
  // full ink.
  const bool faded = task.status == TaskStatus::Done || task.status == TaskStatus::Undone;
  const bool struck = task.status == TaskStatus::Cancelled;
  l->addWidget(oneLine(task.title, QStringLiteral("awarenessRockTitle"), faded ? theme::kFadedInk : theme::kInk, struck, row), 1);
  const MarkLook look = rockMarkOf(task.status);
  l->addWidget(mark(look.text, look.color, row));
  return row;
}

// All tasks of a group share one title by the way groupRocks keys them. The row shows one day cell
// per task in group order and a count such as 2/3 that turns ochre only when every day is done.
QWidget* multiDayRockLine(const QList<Task>& tasks, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("awarenessMultiDayRockLine"));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 2, 0, 2);
  l->setSpacing(8);
  const int done = int(std::count_if(tasks.begin(), tasks.end(), [](const Task& t) { return t.status == TaskStatus::Done; }));
  const bool allDone = done == tasks.size();
  l->addWidget(oneLine(tasks.first().title, QStringLiteral("awarenessRockTitle"), allDone ? theme::kFadedInk : theme::kInk,
                       false, row),
               1);
  auto* cells = new QHBoxLayout;
  cells->setSpacing(3);
  for (const Task& t : tasks) cells->addWidget(new DayCell(t.status, row));
  l->addLayout(cells);
  auto* count = mark(QStringLiteral("%1/%2").arg(done).arg(tasks.size()), allDone ? theme::kOchre : theme::kFadedInk, row);
  count->setObjectName(QStringLiteral("awarenessRockCount"));
  l->addWidget(count);
  return row;
}

QWidget* rockAppointmentLine(const Appointment& appointment, const QDateTime& now, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("awarenessRockAppointmentLine"));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 2, 0, 2);
  l->setSpacing(8);
  // An appointment has no status, so it shows as done once its end has passed.
  const bool passed = appointmentPassed(appointment, now);
  l->addWidget(oneLine(appointment.title, QStringLiteral("awarenessRockTitle"), passed ? theme::kFadedInk : theme::kInk,
                       false, row),
               1);
  l->addWidget(passed ? mark(QStringLiteral("✓"), theme::kOchre, row) : mark(QStringLiteral("未动"), theme::kFadedInk, row));
  return row;
}

// The bar length is this count over largest, so counts 6 and 3 draw a full bar and a half bar.
// largest is at least 1, because only counted names appear.
QWidget* valueRow(const ValueCount& value, int largest, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("awarenessValueRow"));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 2, 0, 2);
  l->setSpacing(10);
  auto* name = oneLine(value.name, QStringLiteral("awarenessValueName"), theme::kInk, false, row);
  name->setFixedWidth(72);
  name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  l->addWidget(name);
  l->addWidget(new ThinBar(double(value.count) / largest, row), 1);
  auto* count = ink_text::label(QString::number(value.count), 13, theme::kFadedInk, row);
  count->setObjectName(QStringLiteral("awarenessValueCount"));
  count->setMinimumWidth(16);
  count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->addWidget(count);
  return row;
}

template <class T>
void keep(QList<T>& into, const kit::AsyncValue<QList<T>>& value) {
  into = value.valueOr({});
}

}  // namespace

// week may be any day. It is stored as its Monday so setWeek can compare weeks directly.
WeekAwarenessCard::WeekAwarenessCard(kit::ProviderContainer& container, QDate week, QString label, QMargins margin,
                                     QWidget* parent)
    : QWidget(parent), container_(container), week_(OrvantaDateExt::weekStart(week)), label_(std::move(label)) {
  setObjectName(QStringLiteral("weekAwarenessCard"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(margin);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("weekAwarenessFrame"));
  theme::setRole(card_, "card");
  auto* inner = new QVBoxLayout(card_);
  inner->setContentsMargins(16, 16, 16, 16);
  inner->setSpacing(0);
  outer->addWidget(card_);

  goalsWatch_ = container_.watch(weekly_providers::activeGoalsProvider, this, [this](const kit::AsyncValue<QList<Goal>>& v) {
    keep(goals_, v);
    render();
  });
  valuesWatch_ = container_.watch(weekly_providers::governingValuesProvider, this,
                                  [this](const kit::AsyncValue<QList<GoverningValue>>& v) {
                                    keep(values_, v);
                                    render();
                                  });
  watchWeek();
}

void WeekAwarenessCard::setWeek(QDate week) {
  const QDate monday = OrvantaDateExt::weekStart(week);
  // For the same Monday the watches are kept, so the lists are neither cleared nor fetched again.
  if (monday == week_) return;
  week_ = monday;
  watchWeek();
}

void WeekAwarenessCard::watchWeek() {
  // The last week's lists belong to that week; until the new ones arrive the
  // card shows an empty week, not the old one.
  tasks_.clear();
  rocks_.clear();
  rockAppointments_.clear();
  tasksWatch_ = container_.watch(weekly_providers::weekTasksProvider(week_), this, [this](const kit::AsyncValue<QList<Task>>& v) {
    keep(tasks_, v);
    render();
  });
  rocksWatch_ = container_.watch(weekly_providers::weekRocksProvider(week_), this, [this](const kit::AsyncValue<QList<Task>>& v) {
    keep(rocks_, v);
    render();
  });
  rockAppointmentsWatch_ = container_.watch(weekly_providers::weekRockAppointmentsProvider(week_), this,
                                            [this](const kit::AsyncValue<QList<Appointment>>& v) {
                                              keep(rockAppointments_, v);
                                              render();
                                            });
}

void WeekAwarenessCard::render() {
  // Nothing in the card takes focus or holds state, so it is drawn anew from
  // the lists each time one of them changes.
  delete body_;
  body_ = new QWidget(card_);
  body_->setObjectName(QStringLiteral("weekAwarenessBody"));
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto section = [&](const QString& title) {
    col->addSpacing(6);
    col->addWidget(sectionLabel(title, body_));
  };

  auto* title = new QLabel(label_ + QStringLiteral("觉察"), body_);
  title->setObjectName(QStringLiteral("awarenessTitle"));
  title->setTextFormat(Qt::PlainText);
  theme::serifTitleStyle(17).apply(title);
  col->addWidget(title);

  section(QStringLiteral("完成率"));
  col->addWidget(line(completionLine(label_, tasks_), QStringLiteral("awarenessCompletion"), body_));

  if (const ImportantShare share = importantShare(tasks_); !share.line.isEmpty()) {
    section(QStringLiteral("重要事占比"));
    col->addWidget(line(share.line, QStringLiteral("awarenessImportant"), body_));
    col->addWidget(line(share.verdict, QStringLiteral("awarenessVerdict"), body_, theme::kFadedInk, 12.5));
  }

  section(QStringLiteral("大石头"));
  // The no-rocks line shows only when there are neither rock tasks nor rock appointments.
  // Otherwise task groups come first, then appointments.
  if (rocks_.isEmpty() && rockAppointments_.isEmpty()) {
    col->addWidget(line(label_ + QStringLiteral("没有立大石头。"), QStringLiteral("awarenessNoRocks"), body_, theme::kFadedInk));
  } else {
    // A group of one task is a single-day rock with its status mark. Larger groups get the day
    // cells and count.
    for (const QList<Task>& group : groupRocks(rocks_))
      col->addWidget(group.size() == 1 ? rockLine(group.first(), body_) : multiDayRockLine(group, body_));
    // The clock is read once per render, so every appointment line is judged against the same
    // moment.
    const QDateTime now = kit::Clock::current().now();
    for (const Appointment& a : rockAppointments_) col->addWidget(rockAppointmentLine(a, now, body_));
  }

  if (const QList<ValueCount> counts = valueDistribution(tasks_, goals_, values_); !counts.isEmpty()) {
    section(QStringLiteral("价值观分布"));
    // counts is sorted from the largest down, so its first count sets the full bar length.
    for (const ValueCount& c : counts) col->addWidget(valueRow(c, counts.first().count, body_));
  }

  // The body joins the card only once it is filled. The old body was deleted at the top, so the
  // layout holds only this one.
  card_->layout()->addWidget(body_);
}
