/*
 * Implements the big-rocks step of weekly planning. RockDrafts keeps drafts in lists keyed by
 * governing value id, with kOtherRocks for the rest, and keys_ records each key in the order it
 * first appeared. mergeExternalRocks folds rocks already stored for the week in as existing
 * drafts. saveRocks and retargetRocks turn drafts into Write steps that runWrites performs one
 * after another. StepRocks watches values and active goals and rebuilds one block per value, each
 * holding a RockDraftFields per draft plus an add button. Fields edit their draft in place by
 * serial, and RockDrafts::changed triggers a queued rebuild.
 */
#include "features/weekly/planning/rocks_step.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/guided_flow.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "data/repos/goal_repo.h"
#include "data/repos/task_repo.h"
#include "common/week_utils.h"
#include "common/providers/weekly_providers.h"
#include "features/weekly/planning/step_parts.h"

namespace big_rocks {

namespace {

// This turns a future of any result type into QFuture<void>, so repo calls with different results
// all fit a Write's run, which returns QFuture<void>.
template <class T>
QFuture<void> discard(QFuture<T> future) {
  return future.then([](T) {});
}

// Index 0 is Monday, matching the day offsets counted from the Monday of the week.
const QString kDayNames[7] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                              QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                              QStringLiteral("日")};

// Goal chips are pills around the goal's title; day chips are the round
// ones, a little smaller.
void styleChip(QPushButton* b, double px, const char* role) {
  // The role and the pixel size are kept as properties so that select can restyle the chip later
  // with the same values.
  b->setFocusPolicy(Qt::TabFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setProperty("chipRole", QByteArray(role));
  theme::setRole(b, role);
  b->setFont(ink_text::font(px));
  b->setProperty("chipPx", px);
}

QPushButton* chip(const QString& text, double px, const char* role, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  styleChip(b, px, role);
  return b;
}

// The first user-perceived character of `text` (a whole emoji, not half of one).
QString firstCharacter(const QString& text) {
  // Grapheme boundaries keep multi-unit characters whole. When no boundary past position 0 is
  // found, the whole text is returned.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return end > 0 ? text.left(end) : text;
}

void select(QPushButton* chip, bool selected) {
  {
    // Heard as the checked state; showing the draft is not choosing, and a
    // refused change (a rock's last day) is put back here.
    const QSignalBlocker quiet(chip);
    chip->setChecked(selected);
  }
  // On the first call the property is unset, so the chip is always styled once. After that,
  // restyling is skipped when the state has not changed.
  if (chip->property("selected").isValid() && chip->property("selected").toBool() == selected) return;
  chip->setProperty("selected", selected);
  chip->setFont(ink_text::font(chip->property("chipPx").toDouble(), selected ? 600 : 400));
  theme::setRole(chip, chip->property("chipRole").toByteArray().constData());  // re-polish for the new property
}

}  // namespace

// The result is negative, or above 6, for dates outside the week; callers check the range.
qint64 dayOffset(QDate monday, QDate day) { return monday.daysTo(day); }

// ---- the drafts ----------------------------------------------------------------------

RockDrafts::RockDrafts(kit::ProviderContainer& container, QObject* parent) : QObject(parent), container_(container) {}

// A missing key returns a shared empty list without creating an entry, unlike rocksFor.
const QList<RockDraft>& RockDrafts::list(qint64 key) const {
  static const QList<RockDraft> none;
  auto it = lists_.constFind(key);
  return it == lists_.constEnd() ? none : *it;
}

RockDraft RockDrafts::newDraft(bool existing) {
  RockDraft d;
  // Serials only ever increase, so each draft stays identifiable even as positions in the lists
  // shift or drafts are dropped.
  d.serial = nextSerial_++;
  d.existing = existing;
  return d;
}

// The first access for a key creates its list with one blank draft and appends the key to keys_.
// That order then governs the order of the writes.
QList<RockDraft>& RockDrafts::rocksFor(qint64 key) {
  if (!lists_.contains(key)) {
    keys_.append(key);
    lists_.insert(key, {newDraft(false)});
  }
  return lists_[key];
}

void RockDrafts::addRock(qint64 key) { rocksFor(key).append(newDraft(false)); }

// This is a linear search over every list. It returns null when the draft is gone, for example
// after dropExternalDrafts.
RockDraft* RockDrafts::find(qint64 serial) {
  for (auto& list : lists_)
    for (RockDraft& d : list)
      if (d.serial == serial) return &d;
  return nullptr;
}

// Drafts under values that are not shown are left out, but kOtherRocks is always counted. For
// example, with shown values [3, 5] and titled drafts under 3, 7 and kOtherRocks, the count is 2.
int RockDrafts::rockCount(const QList<qint64>& shownValueIds) const {
  int count = 0;
  QList<qint64> counted = shownValueIds;
  if (!counted.contains(kOtherRocks)) counted.append(kOtherRocks);
  for (qint64 key : counted)
    for (const RockDraft& d : list(key))
      if (d.hasTitle()) ++count;
  return count;
}

bool RockDrafts::mergeRows(QDate monday, const QList<Task>& rocks, const QList<Goal>& activeGoals) {
  // known collects every task id already tied to a draft, so a repeated merge never drafts the
  // same task twice.
  QSet<qint64> known;
  for (const auto& list : lists_)
    for (const RockDraft& d : list)
      for (const auto& [offset, id] : d.taskIdByDay) known.insert(id);
  QHash<qint64, std::optional<qint64>> valueOfGoal;
  for (const Goal& g : activeGoals) valueOfGoal.insert(g.id, g.valueId);

  // The same rock on several days is one draft: tasks of one goal and title.
  QList<QString> order;
  QHash<QString, QList<Task>> groups;
  for (const Task& t : rocks) {
    // Tasks without a date cannot be placed on a day and are skipped.
    if (known.contains(t.id) || !t.date) continue;
    // For example, goal 4's task "Run" on Monday and Thursday gives the key "4|Run" twice, which
    // becomes one draft with days [0, 3].
    const QString key = (t.goalId ? QString::number(*t.goalId) : QStringLiteral("null")) + QLatin1Char('|') + t.title;
    // order keeps the groups in the order they first appear among the rows, so the drafts are
    // added in that order.
    if (!groups.contains(key)) order.append(key);
    groups[key].append(t);
  }
  for (const QString& key : order) {
    const QList<Task>& group = groups[key];
    RockDraft d = newDraft(true);
    d.goalId = group.first().goalId;
    d.title = group.first().title;
    d.days.clear();
    for (const Task& t : group) {
      const qint64 offset = dayOffset(monday, *t.date);
      // Dates outside Monday to Sunday are dropped, and a group left with no day is skipped
      // entirely.
      if (offset < 0 || offset > 6) continue;
      const int day = static_cast<int>(offset);
      if (!d.days.contains(day)) d.days.append(day);
      // When one group has two tasks on the same day, days holds that day once and the later
      // task's id wins.
      d.taskIdByDay[day] = t.id;
    }
    if (d.days.isEmpty()) continue;
    // A draft goes under kOtherRocks when it has no goal, its goal is not active, or the goal has
    // no value.
    qint64 listKey = kOtherRocks;
    if (d.goalId) {
      auto it = valueOfGoal.constFind(*d.goalId);
      if (it != valueOfGoal.constEnd() && it->has_value()) listKey = **it;
    }
    // A new key is added here without the blank draft that rocksFor would create.
    if (!lists_.contains(listKey)) {
      keys_.append(listKey);
      lists_.insert(listKey, {});
    }
    QList<RockDraft>& list = lists_[listKey];
    // A blank draft stays last, ready for the user's own next rock.
    if (!list.isEmpty() && list.last().isBlank()) {
      list.insert(list.size() - 1, d);
    } else {
      list.append(d);
    }
  }
  // Returns true once at least one group was formed; the caller emits changed on true.
  return !order.isEmpty();
}

void RockDrafts::mergeExternalRocks(QDate monday, Settled done) {
  // The week's key marks the week as merged. A second merge of the same week is answered at once,
  // until dropExternalDrafts or a failure resets the mark.
  const QString key = OrvantaDateExt::dayKey(monday);
  if (mergedWeekKey_ == key) {
    done(kit::Result<void>());
    return;
  }
  // Taken before the read, so a second call while it runs merges nothing twice.
  mergedWeekKey_ = key;
  auto tasks = container_.readShared(taskRepoProvider);
  auto goals = container_.readShared(goalRepoProvider);
  auto rocks = kit::attempt([&] { return tasks->rocksForWeek(monday); });
  kit::onSettled(rocks, this, [this, key, monday, goals, done](kit::Result<QList<Task>> found) {
    // A failure clears the mark only if it still names this week, so a week switched in the
    // meantime is not undone.
    auto fail = [this, key, done](const kit::Error& error) {
      // Not merged after all: the next pass tries again.
      if (mergedWeekKey_ == key) mergedWeekKey_.reset();
      done(error);
    };
    if (!found) return fail(found.error());
    const QList<Task> rows = found.value();
    auto active = kit::attempt([&] { return goals->activeGoals(); });
    kit::onSettled(active, this, [this, key, monday, rows, done, fail](kit::Result<QList<Goal>> goalsFound) {
      if (!goalsFound) return fail(goalsFound.error());
      // The week was switched while the rows were read: they are no longer wanted.
      if (mergedWeekKey_ != key) return done(kit::Result<void>());
      if (mergeRows(monday, rows, goalsFound.value())) emit changed();
      done(kit::Result<void>());
    });
  });
}

// Removes the existing drafts from every list and drops lists left empty together with their keys.
// keys_.erase returns the next position, so the loop never skips a key. Resetting the mark lets
// the next merge read again.
void RockDrafts::dropExternalDrafts() {
  mergedWeekKey_.reset();
  bool dropped = false;
  for (auto it = keys_.begin(); it != keys_.end();) {
    QList<RockDraft>& list = lists_[*it];
    const auto before = list.size();
    list.removeIf([](const RockDraft& d) { return d.existing; });
    dropped = dropped || list.size() != before;
    if (list.isEmpty()) {
      lists_.remove(*it);
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  if (dropped) emit changed();
}

// Moves only this flow's own tasks to the same offset in the week starting at `monday` and retags
// their rock week; existing drafts are left alone. For example, a task at offset 2 moves to monday
// plus 2.
void RockDrafts::retargetRocks(QDate monday, Settled done) {
  const QString key = OrvantaDateExt::dayKey(monday);
  auto repo = container_.readShared(taskRepoProvider);
  QList<Write> writes;
  for (qint64 listKey : keys_) {
    for (const RockDraft& d : lists_[listKey]) {
      if (d.existing) continue;
      for (const auto& [offset, id] : d.taskIdByDay) {
        TaskUpdate change;
        change.date = kit::present(week_utils::addDays(monday, offset));
        change.rockWeek = kit::present(key);
        // These writes need no after step, because the task ids stay the same.
        writes.append({[repo, id, change] { return discard(repo->updateTask(id, change)); }, {}});
      }
    }
  }
  runWrites(std::move(writes), std::move(done));
}

QList<RockDrafts::Write> RockDrafts::writesForSave(const RockDraft& draft, QDate monday) {
  const QString key = OrvantaDateExt::dayKey(monday);
  auto repo = container_.readShared(taskRepoProvider);
  const qint64 serial = draft.serial;
  // A title that is blank after trimming gives up every stored day of the draft.
  const QString title = draft.title.trimmed();
  QList<Write> writes;
  // A day given up: a stored rock's task stays as a plain task, one of this
  // flow's own goes.
  auto giveUp = [&](int offset, qint64 id) {
    std::function<QFuture<void>()> run;
    if (draft.existing) {
      TaskUpdate change;
      // A null rock week removes the rock status and keeps the task.
      change.rockWeek = kit::Value<QString>::null();
      run = [repo, id, change] { return discard(repo->updateTask(id, change)); };
    } else {
      run = [repo, id] { return discard(repo->softDeleteTask(id)); };
    }
    writes.append({run, [this, serial, offset] {
                     if (RockDraft* d = find(serial)) d->taskIdByDay.erase(offset);
                   }});
  };
  if (title.isEmpty()) {
    for (const auto& [offset, id] : draft.taskIdByDay) giveUp(offset, id);
    return writes;
  }
  for (const auto& [offset, id] : draft.taskIdByDay)
    if (!draft.days.contains(offset)) giveUp(offset, id);
  for (int offset : draft.days) {
    const QDate date = week_utils::addDays(monday, offset);
    auto it = draft.taskIdByDay.find(offset);
    if (it == draft.taskIdByDay.end()) {
      AddTaskOptions options;
      options.date = date;
      options.goalId = draft.goalId;
      // New rock tasks get priority B, the day's date, the draft's goal and the week's rockWeek
      // key.
      options.priority = TaskPriority::B;
      options.rockWeek = key;
      // created is shared by the two closures: run stores the new id in it, and after copies that
      // id into the draft.
      auto created = std::make_shared<qint64>(0);
      writes.append({[repo, title, options, created] {
                       return repo->addTask(title, options).then([created](qint64 id) { *created = id; });
                     },
                     [this, serial, offset, created] {
                       // Kept at once, so a later pass updates this task instead of adding another.
                       if (RockDraft* d = find(serial)) d->taskIdByDay[offset] = *created;
                     }});
    } else {
      TaskUpdate change;
      change.title = title;
      change.date = kit::present(date);
      // ofNullable carries an absent goal too, so clearing the goal clears it on the task.
      change.goalId = kit::Value<qint64>::ofNullable(draft.goalId);
      change.rockWeek = kit::present(key);
      const qint64 id = it->second;
      writes.append({[repo, id, change] { return discard(repo->updateTask(id, change)); }, {}});
    }
  }
  return writes;
}

// Writes follow keys_ order, then list order. Within each draft, the give-ups come before the adds
// and updates.
void RockDrafts::saveRocks(QDate monday, Settled done) {
  QList<Write> writes;
  for (qint64 listKey : keys_)
    for (const RockDraft& d : lists_[listKey]) writes.append(writesForSave(d, monday));
  runWrites(std::move(writes), std::move(done));
}

// Each write starts only after the previous one has settled, through recursion on the rest of the
// list. The first failure ends the run with that error, and later writes are not attempted.
void RockDrafts::runWrites(QList<Write> writes, Settled done) {
  if (writes.isEmpty()) {
    done(kit::Result<void>());
    return;
  }
  Write first = writes.takeFirst();
  auto written = kit::attempt([&] { return first.run(); });
  kit::onSettled(written, this,
                 [this, after = first.after, rest = std::move(writes), done = std::move(done)](kit::Result<void> result) mutable {
                   // What was written before a failure stays written and known.
                   if (!result) return done(result);
                   if (after) after();
                   runWrites(std::move(rest), std::move(done));
                 });
}

// ---- a goal chip ------------------------------------------------------------------------

GoalChip::GoalChip(const QString& title, QWidget* parent) : QPushButton(title, parent) {
  // Together with minimumSizeHint, this lets a row squeeze the chip below its whole title instead
  // of widening.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // may shrink below the whole title
  setAccessibleName(title);
}

int GoalChip::textWidth() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  // The width of the contents rectangle is the room the eliding has to work with.
  return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
}

QString GoalChip::shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, textWidth()); }

QSize GoalChip::minimumSizeHint() const {
  // Room for a first character and the ellipsis: a long title gives way to
  // the row instead of pushing the page out under the scroll bar.
  const QSize whole = sizeHint();
  const QFontMetrics metrics = fontMetrics();
  const int shortest = metrics.horizontalAdvance(firstCharacter(text()) + QChar(0x2026));
  const int full = metrics.horizontalAdvance(text());
  // For example, with sizeHint 200 wide, the full title 160 and the first character plus ellipsis
  // 24, the result is 64. The min keeps short titles from asking for more than sizeHint.
  return QSize(std::min(whole.width(), whole.width() - full + shortest), whole.height());
}

void GoalChip::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // Only the painted text is elided; text() and the accessible name keep the whole title.
  option.text = shownText();
  painter.drawControl(QStyle::CE_PushButton, option);
}

// ---- a draft's fields ------------------------------------------------------------------

RockDraftFields::RockDraftFields(RockDrafts& drafts, qint64 serial, const QList<Goal>& goals, const QString& fieldKey,
                                 const QString& accessibleName, QWidget* parent)
    : QWidget(parent), drafts_(drafts), serial_(serial), goals_(goals) {
  setObjectName(QStringLiteral("rockDraft"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(8);
  // The draft can be null when its serial no longer exists, so every use checks for it.
  const RockDraft* initial = draft();
  title_ = new QLineEdit(this);
  title_->setObjectName(fieldKey);
  // Clearing an existing rock's title keeps its task, matching giveUp, and the placeholder says
  // so.
  title_->setPlaceholderText(initial && initial->existing ? QStringLiteral("清空即取消石头身份（任务保留）")
                                                    : QStringLiteral("写一件事，或留空跳过"));
  title_->setAccessibleName(accessibleName);
  title_->setAccessibleDescription(title_->placeholderText());
  title_->setFont(ink_text::font(15));
  if (initial) title_->setText(initial->title);
  connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Edits go straight into the draft without a rebuild. Only edited is emitted, so the step
    // refreshes its count and add buttons.
    if (RockDraft* d = draft()) d->title = text;
    refresh();
    emit edited();
  });
  connect(title_, &QLineEdit::returnPressed, title_, [this] { title_->clearFocus(); });
  column->addWidget(title_);

  if (!goals_.isEmpty()) {
    // A few to a row, so long goal titles never widen the page.
    constexpr int kPerRow = 3;
    auto* rows = new QVBoxLayout;
    rows->setSpacing(6);
    QHBoxLayout* row = nullptr;
    for (const Goal& g : goals_) {
      // A new row starts every kPerRow chips. For example, seven goals make rows of 3, 3 and 1,
      // and each row ends with a stretch.
      if (goalChips_.size() % kPerRow == 0) {
        if (row) row->addStretch(1);
        row = new QHBoxLayout;
        row->setSpacing(6);
        rows->addLayout(row);
      }
      auto* c = new GoalChip(g.title, this);
      styleChip(c, 13, "pillChip");
      c->setObjectName(QStringLiteral("rockGoalChip"));
      const qint64 id = g.id;
      // Toggled, not clicked: a screen reader's toggle chooses as a click does.
      c->setCheckable(true);
      // Checking a chip makes its goal the draft's. refresh then re-selects every chip from
      // goalId, which unchecks the others. Unchecking clears the goal only when it is the current
      // one.
      connect(c, &QPushButton::toggled, this, [this, id](bool on) {
        RockDraft* d = draft();
        if (!d) return;
        if (on) {
          d->goalId = id;
        } else if (d->goalId == id) {
          d->goalId.reset();
        }
        refresh();
      });
      goalChips_.append(c);
      row->addWidget(c);
    }
    row->addStretch(1);
    column->addLayout(rows);
  }

  days_ = new QWidget(this);
  auto* row = new QHBoxLayout(days_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(ink_text::label(QStringLiteral("落在"), 13, theme::kFadedInk, days_));
  for (int offset = 0; offset < 7; ++offset) {
    QPushButton* c = chip(kDayNames[offset], 12, "chip", days_);
    c->setObjectName(QStringLiteral("rockDayChip"));
    c->setToolTip(QStringLiteral("周") + kDayNames[offset]);
    c->setCheckable(true);
    connect(c, &QPushButton::toggled, this, [this, offset](bool on) {
      RockDraft* d = draft();
      if (!d) return;
      if (!on) {
        // Unchecking the last day is refused: days is left as it was, and refresh puts the check
        // back through select.
        if (d->days.size() > 1) d->days.removeOne(offset);  // a rock keeps at least one day
      } else if (!d->days.contains(offset)) {
        d->days.append(offset);
      }
      refresh();
    });
    dayChips_.append(c);
    row->addWidget(c);
  }
  row->addStretch(1);
  column->addWidget(days_);
  refresh();
}

void RockDraftFields::refresh() {
  const RockDraft* d = draft();
  if (!d) return;
  // goalChips_ was built in goals_ order, so chip i belongs to goals_[i].
  for (int i = 0; i < goalChips_.size(); ++i) select(goalChips_[i], d->goalId == goals_[i].id);
  for (int offset = 0; offset < dayChips_.size(); ++offset) select(dayChips_[offset], d->days.contains(offset));
  // The day chips only show once the draft has a title.
  days_->setVisible(d->hasTitle());
}

// ---- the step ----------------------------------------------------------------------------

StepRocks::StepRocks(kit::ProviderContainer& container, RockDrafts& drafts, QDate monday, bool forNextWeek,
                     QWidget* parent)
    : QWidget(parent), container_(container), drafts_(drafts), monday_(monday), forNextWeek_(forNextWeek) {
  setObjectName(QStringLiteral("weeklyPlanningRocks"));
  QWidget* body = guided_flow::scrolledBody(this, QStringLiteral("weeklyPlanningRocksBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(6);
  column->addWidget(weekly_planning::heading(QStringLiteral("定") + weekly_planning::plannedWord(forNextWeek_) +
                                                 QStringLiteral("的大石头（") + week_utils::weekRangeLabel(monday_) +
                                                 QStringLiteral("）"),
                                             body));
  auto* lead = ink_text::label(
      QStringLiteral("先为重要的事占好位置，紧急的事自然往缝里填。每个价值观想一件要推进的事，想不出就跳过。"), 13,
      theme::kFadedInk, body);
  lead->setWordWrap(true);
  column->addWidget(lead);
  column->addSpacing(8);
  blocks_ = new QWidget(body);
  // The layout is installed on blocks_, which rebuild reaches through blocks_->layout().
  new QVBoxLayout(blocks_);
  blocks_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(blocks_);
  count_ = ink_text::label(QString(), 13, theme::kFadedInk, body);
  count_->setObjectName(QStringLiteral("rockCount"));
  column->addWidget(count_);
  warning_ = ink_text::label(QStringLiteral("大石头贵在少而重，太多就成了碎石——考虑只留最重要的几件。"), 13,
                             theme::kSealRed, body);
  warning_->setObjectName(QStringLiteral("rockWarning"));
  warning_->setWordWrap(true);
  column->addWidget(warning_);
  column->addStretch(1);

  valuesWatch_ = container_.watch(weekly_providers::governingValuesProvider, this,
                                  [this](const kit::AsyncValue<QList<GoverningValue>>& values) {
                                    // Emissions without a value are ignored, so a reload or an
                                    // error keeps the blocks already shown.
                                    if (!values.hasValue()) return;
                                    values_ = values.valueOr({});
                                    valuesArrived_ = true;
                                    rebuild();
                                  });
  goalsWatch_ = container_.watch(weekly_providers::activeGoalsProvider, this,
                                 [this](const kit::AsyncValue<QList<Goal>>& goals) {
                                   if (!goals.hasValue()) return;
                                   goals_ = goals.valueOr({});
                                   rebuild();
                                 });
  connect(&drafts_, &RockDrafts::changed, this, [this] {
    // From the event loop: a change may come from a tap inside a block.
    if (std::exchange(rebuildQueued_, true)) return;
    QTimer::singleShot(0, this, [this] {
      rebuildQueued_ = false;
      rebuild();
    });
  });
  rebuild();
}

QList<qint64> StepRocks::shownValueIds() const {
  QList<qint64> ids;
  for (const GoverningValue& v : values_) ids.append(v.id);
  return ids;
}

QString StepRocks::countText() const { return count_->text(); }
// isVisibleTo(this) reports the warning's own state even while the step itself is hidden.
bool StepRocks::warningShown() const { return warning_->isVisibleTo(this); }

void StepRocks::rebuild() {
  // The blocks are drawn afresh; the focused title keeps its place.
  QString focusedKey;
  int cursor = -1;
  // The focused title is remembered by its object name, "rockInput<key>_<index>", and by its
  // cursor position, so it can be found again among the new fields.
  if (auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget()); focused && blocks_->isAncestorOf(focused)) {
    focusedKey = focused->objectName();
    cursor = focused->cursorPosition();
  }
  QLayout* layout = blocks_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Later, as a tap inside it may be what asked for the new blocks.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  addButtons_.clear();

  // The block for other rocks appears only when that list already holds drafts; list() does not
  // create it.
  const bool others = !drafts_.list(kOtherRocks).isEmpty();
  if (values_.isEmpty() && !others) {
    auto* none = ink_text::label(
        QStringLiteral("还没有价值观。先到「更多 → 价值观与目标」里写下对你最重要的几件事，大石头才有出处。"), 14,
        theme::kInk, blocks_);
    none->setObjectName(QStringLiteral("rockNoValues"));
    none->setWordWrap(true);
    layout->addWidget(none);
    count_->hide();
    warning_->hide();
    return;
  }

  struct Block {
    qint64 key;
    QString title;
    QList<Goal> goals;
  };
  QList<Block> blocks;
  for (const GoverningValue& v : values_) {
    QList<Goal> goals;
    for (const Goal& g : goals_)
      if (g.valueId == v.id) goals.append(g);
    // Sorting by id gives the goal chips a stable order across rebuilds.
    std::sort(goals.begin(), goals.end(), [](const Goal& a, const Goal& b) { return a.id < b.id; });
    blocks.append({v.id, QStringLiteral("这周为「") + v.name + QStringLiteral("」推进一件什么事？"), goals});
  }
  if (others) {
    blocks.append({kOtherRocks, (forNextWeek_ ? QStringLiteral("下周") : QStringLiteral("本周")) + QStringLiteral("已标的其他大石头"), {}});
  }

  QLineEdit* refocus = nullptr;
  for (const Block& block : blocks) {
    auto* box = new QWidget(blocks_);
    box->setObjectName(QStringLiteral("rockBlock") + QString::number(block.key));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(2);
    auto* title = ink_sheet::title(block.title, 15, box);
    title->setWordWrap(true);
    column->addWidget(title);
    // rocksFor creates a list with one blank draft for a value met for the first time.
    const QList<RockDraft>& list = drafts_.rocksFor(block.key);
    for (int i = 0; i < list.size(); ++i) {
      if (i > 0) column->addWidget(theme::makeDivider(Qt::Horizontal, box));
      // For example, block 12's second draft gets the key "rockInput12_1".
      const QString key = QStringLiteral("rockInput") + QString::number(block.key) + QLatin1Char('_') + QString::number(i);
      // From the second draft on, the accessible name adds its ordinal, such as "（第 2 块）".
      const QString name = i == 0 ? block.title : block.title + QStringLiteral("（第 %1 块）").arg(i + 1);
      auto* fields = new RockDraftFields(drafts_, list[i].serial, block.goals, key, name, box);
      connect(fields, &RockDraftFields::edited, this, [this] {
        refreshCounts();
        refreshAddButtons();
      });
      if (key == focusedKey) refocus = fields->titleField();
      column->addWidget(fields);
    }
    auto* add = new QPushButton(QStringLiteral("再加一块"), box);
    add->setObjectName(QStringLiteral("addRock") + QString::number(block.key));
    add->setIcon(ink_icons::icon(ink_icons::Kind::Plus, theme::kSealRed, 14));
    add->setIconSize(QSize(14, 14));
    add->setFocusPolicy(Qt::TabFocus);
    add->setCursor(Qt::PointingHandCursor);
    theme::setRole(add, "sealText");
    add->setFont(ink_text::font(13));
    const qint64 blockKey = block.key;
    // The list's size before addRock is the index the new draft takes, so that field can be
    // focused after the rebuild.
    const int newIndex = static_cast<int>(list.size());
    connect(add, &QPushButton::clicked, this, [this, blockKey, newIndex] {
      drafts_.addRock(blockKey);
      rebuild();
      const QString key =
          QStringLiteral("rockInput") + QString::number(blockKey) + QLatin1Char('_') + QString::number(newIndex);
      if (auto* field = blocks_->findChild<QLineEdit*>(key)) field->setFocus(Qt::TabFocusReason);
    });
    addButtons_.insert(block.key, add);
    column->addWidget(add, 0, Qt::AlignLeft);
    layout->addWidget(box);
  }
  if (refocus) {
    refocus->setFocus(Qt::OtherFocusReason);
    // The cursor position is set after focus is given, restoring where the user was typing.
    refocus->setCursorPosition(cursor);
  }
  refreshCounts();
  refreshAddButtons();
  emit rebuilt();
}

void StepRocks::refreshCounts() {
  const int count = drafts_.rockCount(shownValueIds());
  count_->setText(QStringLiteral("已定 %1 块大石头（建议 3–5 块）").arg(count));
  count_->show();
  warning_->setVisible(count > kSuggestedMost);
}

void StepRocks::refreshAddButtons() {
  for (auto it = addButtons_.constBegin(); it != addButtons_.constEnd(); ++it) {
    const QList<RockDraft>& list = drafts_.list(it.key());
    // The add button is shown only when the last draft has a title, so each block holds at most
    // one trailing blank draft that the user added.
    it.value()->setVisible(!list.isEmpty() && list.last().hasTitle());
  }
}

}  // namespace big_rocks
