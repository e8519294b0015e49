/*
 * Builds the pages of a four-step morning planning flow, a closing summary page and the step
 * indicator above them, with small layout and drawing helpers kept private to this file. Each step
 * page derives from StepPage, holding the PageContext and a callback for read failures. Most pages
 * start watching a provider only when setToday() names a day; StepMaster watches the undated tasks
 * from construction. The watch callbacks redraw from the newest value. Writes run through
 * task_actions or the task repository wrapped in kit::attempt, and when they settle the page emits
 * a signal whether they worked or not, leaving the report to the write or to write_failure.
 */
#include "features/daily/planning_steps.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/add_task_bar.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/status_mark.h"
#include "common/widgets/task_actions.h"
#include "common/widgets/task_markers.h"
#include "common/widgets/write_failure.h"
#include "data/repos/task_repo.h"
#include "features/calendar/widgets/ink_date_picker.h"
#include "common/providers/daily_providers.h"
#include "features/daily/planning_master_list.h"
#include "common/widgets/task_title.h"
#include "kit/core/result.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"

namespace planning_flow {

namespace {

// Buttons laid out in rows that wrap onto a new line when short of room.
class WrapRow : public QLayout {
 public:
  // Spacing separates items within a line and lines from each other. place() uses the rect it is
  // given without subtracting margins, so zero margins keep the two in agreement.
  explicit WrapRow(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
  }
  // Takes items out one by one until takeAt() returns null, deleting each layout item.
  ~WrapRow() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // QList::value() yields nullptr past the end, which is what QLayout expects from itemAt() there.
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  // Out-of-range indexes give nullptr, which ends the loop in the destructor once the list is
  // empty.
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of place() at this width; the zero height of the rect plays no part.
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    place(rect, true);
  }
  // The hint is every item on a single line. For example, items 60 and 80 wide with spacing 2 give
  // a width of 60 + 80 + 2 = 142; spacing is only added once w is above zero, so the first item
  // adds none.
  QSize sizeHint() const override {
    int w = 0, h = 0;
    for (QLayoutItem* item : items_) {
      w += item->sizeHint().width() + (w > 0 ? spacing_ : 0);
      h = std::max(h, item->sizeHint().height());
    }
    return QSize(w, h);
  }
  // Each item may end up alone on its own line, so the minimum only has to fit the largest single
  // item.
  QSize minimumSize() const override {
    QSize s;
    for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
    return s;
  }

 private:
  // Walks the items left to right and moves to a new line when the next one would pass the right
  // edge. Returns the height used. Example: a rect 100 wide at x 0, items 60 and 50 wide and 30
  // high, spacing 2: the first goes at x 0; the second would end at 112, so it wraps to y 32; the
  // result is 32 + 30 = 62.
  int place(const QRect& rect, bool apply) const {
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    for (QLayoutItem* item : items_) {
      const QSize hint = item->sizeHint();
      // The check x > rect.x() keeps an item wider than the whole rect on the line it starts, so
      // no empty line is made for it. QRect::right() is x + width − 1, hence the + 1.
      if (x > rect.x() && x + hint.width() > rect.right() + 1) {
        x = rect.x();
        y += lineHeight + spacing_;
        lineHeight = 0;
      }
      if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + spacing_;
      lineHeight = std::max(lineHeight, hint.height());
    }
    // The height is measured from the rect's top. With no items it is 0.
    return y + lineHeight - rect.y();
  }

  QList<QLayoutItem*> items_;
  int spacing_;
};

// With Qt::TabFocus the button takes focus by keyboard only, so a click does not pull focus away.
// The role string picks the theme's style.
QPushButton* textButton(const QString& text, const char* role, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::PointingHandCursor);
  theme::setRole(button, role);
  button->setFont(ink_text::font(13));
  return button;
}

// The object name lets styles and lookups find the frame; the "card" role gives it the card look.
QFrame* card(const QString& name, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  theme::setRole(frame, "card");
  return frame;
}

// The page's body inside a vertical scroll area that fills the page.
QWidget* scrolledBody(QWidget* page) {
  // The page gets a margin-free layout whose only widget is the scroll area, so the area fills the
  // page; callers put their content on the returned body.
  auto* fill = new QVBoxLayout(page);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("planningStepBody"));
  auto* scroll = page_scaffold::scrollArea(body, page);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
  fill->addWidget(scroll);
  return body;
}

// True only while the first value is still loading. A reload that still carries the earlier value
// does not count, so callbacks that check this keep showing the old content instead of blanking.
template <class T>
bool waitingForFirst(const kit::AsyncValue<T>& value) {
  return value.isLoading() && !value.hasValue();
}

// The seal-red stamp of the summary.
class Stamp : public QLabel {
 public:
  // The left margin is 6 px wider than the right, matching the 6 px letter spacing that trails the
  // last letter, so the text appears centred inside the border.
  Stamp(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(QStringLiteral("planningStamp"));
    setTextFormat(Qt::PlainText);
    theme::TextStyle style = theme::serifTitleStyle(22, theme::kSealRed);
    QFont f = style.font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    theme::TextStyle(f, style.color()).apply(this);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(22, 10, 16, 10);  // the letter spacing trails the last letter
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  // The text is painted first and the border over it. Inset by 1 px, the 2 px pen stays inside the
  // widget rather than being clipped at the edge.
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kSealRed, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
};

// Four bars side by side: seal red up to the step, rule line after it.
class StepBars : public QWidget {
 public:
  explicit StepBars(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("planningStepBars"));
    setFixedHeight(3);
  }
  // No range check: an index above 3 fills every bar and a negative one fills none.
  void setIndex(int index) {
    index_ = index;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    constexpr int kGap = 6;
    // Width of one bar: the widget width minus three gaps, split four ways. Example: at 300 px
    // each bar is (300 − 18) / 4 = 70.5, and bar i starts at i × 76.5.
    const qreal w = (width() - 3.0 * kGap) / 4.0;
    for (int i = 0; i < 4; ++i) {
      // The bars up to and including the current step are red.
      p.setBrush(i <= index_ ? theme::kSealRed : theme::kRuleLine);
      p.drawRoundedRect(QRectF(i * (w + kGap), 0, w, height()), 1.5, 1.5);
    }
  }

 private:
  int index_ = 0;
};

}  // namespace

// ---- texts ----------------------------------------------------------------------

QString stepName(int index) {
  // Names for steps 0 to 3. Any other index gives an empty string, which StepIndicator puts after
  // its "step N" prefix as it is.
  switch (index) {
    case 0: return QStringLiteral("处置昨日");
    case 1: return QStringLiteral("看本周");
    case 2: return QStringLiteral("取待安排");
    case 3: return QStringLiteral("排优先级");
    default: return QString();
  }
}

// Only open tasks are counted. One task can count both as a rock and as an A task. goalTasks
// leaves out rocks, so a goal-linked rock counts once. Example: an open rock task of priority A
// with a goal gives rocks 1, aTasks 1, goalTasks 0.
SummaryCounts countOpenTasks(const QList<Task>& todaysTasks) {
  SummaryCounts c;
  for (const Task& t : todaysTasks) {
    if (t.status != TaskStatus::Open) continue;
    if (t.rockWeek) ++c.rocks;
    if (t.priority == TaskPriority::A) ++c.aTasks;
    if (t.goalId && !t.rockWeek) ++c.goalTasks;
  }
  return c;
}

// The first matching case wins: rocks and A tasks, rocks alone, goal tasks, A tasks, then the
// light-load line. Goal tasks outrank A tasks when there are no rocks: rocks 0, goalTasks 2 and
// aTasks 3 give the goal line with 2, and the A count goes unmentioned. Zero tasks also ends on
// the last line.
QString summaryLine(const SummaryCounts& c) {
  if (c.rocks >= 1 && c.aTasks >= 1) {
    return QStringLiteral("今天 %1 块大石头、%2 件 A 级任务——先搬石头，再处理急事").arg(c.rocks).arg(c.aTasks);
  }
  if (c.rocks >= 1) return QStringLiteral("今天 %1 块大石头，先把它们搬了").arg(c.rocks);
  if (c.goalTasks >= 1) return QStringLiteral("今天 %1 件事服务于你的目标，别让急事把它们挤掉").arg(c.goalTasks);
  if (c.aTasks >= 1) return QStringLiteral("今天有 %1 件 A 级任务，先做最要紧的那件").arg(c.aTasks);
  return QStringLiteral("今天没有 A 级任务，轻装上阵");
}

// ---- the page base ---------------------------------------------------------------

StepPage::StepPage(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onReadFailure_(std::move(onReadFailure)) {}

// Installs a new column layout on body, so body must have none yet. Order: heading, a faded
// wrapped label per line, then 12 px of space. Callers add their own widgets under this.
QVBoxLayout* StepPage::headed(QWidget* body, const QString& heading, const QStringList& lines) {
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(4);
  auto* title = ink_sheet::title(heading, 20, body);
  title->setObjectName(QStringLiteral("planningStepHeading"));
  title->setWordWrap(true);
  column->addWidget(title);
  for (const QString& line : lines) {
    auto* l = ink_text::label(line, 12, theme::kFadedInk, body);
    l->setWordWrap(true);
    column->addWidget(l);
  }
  column->addSpacing(12);
  return column;
}

// ---- step 0: yesterday -------------------------------------------------------------

YesterdayCard::YesterdayCard(const Task& task, QWidget* parent) : QWidget(parent), task_(task) {
  // Cards sit with zero spacing in their list, so the 4 px top and bottom margins make the gap
  // between them.
  setObjectName(QStringLiteral("planningYesterdayCard"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 4, 0, 4);
  auto* box = card(QStringLiteral("planningYesterdayCardBox"), this);
  outer->addWidget(box);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(14, 12, 10, 8);
  column->setSpacing(6);
  title_ = new kit::ElidedLabel(box);
  title_->setObjectName(QStringLiteral("planningYesterdayTitle"));
  title_->setMaxLines(0);
  ink_text::style(title_, 15, theme::kInk);
  column->addWidget(title_);
  auto* buttons = new QWidget(box);
  auto* wrap = new WrapRow(buttons, 2);
  // Each button goes into the wrapping row. A click emits the given card signal with task_.id as
  // it stands at click time, so after setTask() the same buttons act on the new task.
  auto add = [&](const QString& text, const char* role, void (YesterdayCard::*signal)(qint64)) {
    QPushButton* b = textButton(text, role, buttons);
    wrap->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, signal] { emit(this->*signal)(task_.id); });
  };
  add(QStringLiteral("顺延到今天"), "text", &YesterdayCard::forwardToToday);
  add(QStringLiteral("顺延到其他日期"), "text", &YesterdayCard::forwardToOtherDate);
  add(QStringLiteral("未完成"), "fadedText", &YesterdayCard::markUndone);
  add(QStringLiteral("取消"), "fadedText", &YesterdayCard::cancel);
  column->addWidget(buttons);
  // Called after the buttons exist, so their accessible descriptions get the title.
  setTask(task);
}

void YesterdayCard::setTask(const Task& task) {
  task_ = task;
  title_->setText(task.title);
  // The buttons say what they do; the card says to which task.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAccessibleDescription(task.title);
}

// The list pane and the empty pane share one column. Both stay hidden until show() runs on the
// first value, so the empty state does not flash while loading.
StepYesterday::StepYesterday(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  setObjectName(QStringLiteral("planningStepYesterday"));
  QWidget* body = scrolledBody(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(0);

  listPane_ = new QWidget(body);
  auto* list = new QVBoxLayout(listPane_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(4);
  auto* hint = ink_text::label(QStringLiteral("昨天还有没做完的事，逐条处置："), 13, theme::kFadedInk, listPane_);
  hint->setObjectName(QStringLiteral("planningYesterdayHint"));
  list->addWidget(hint);
  cardsLayout_ = new QVBoxLayout;
  cardsLayout_->setSpacing(0);
  list->addLayout(cardsLayout_);
  column->addWidget(listPane_);

  emptyPane_ = new QWidget(body);
  emptyPane_->setObjectName(QStringLiteral("planningYesterdayEmpty"));
  auto* empty = new QVBoxLayout(emptyPane_);
  empty->setContentsMargins(0, 48, 0, 0);
  empty->setSpacing(8);
  auto* tick = ink_text::label(QStringLiteral("✓"), 48, theme::kOchre, emptyPane_, 700);
  auto* title = ink_sheet::title(QStringLiteral("昨日事，昨日毕"), 22, emptyPane_);
  auto* line = ink_text::label(QStringLiteral("昨天没有遗留任务"), 13, theme::kFadedInk, emptyPane_);
  for (QLabel* l : {tick, title, line}) {
    l->setAlignment(Qt::AlignHCenter);
    empty->addWidget(l);
  }
  column->addWidget(emptyPane_);
  column->addStretch();
  listPane_->hide();
  emptyPane_->hide();
}

// Calling again with the same day keeps the running watch. A new day replaces watch_ with a watch
// on the new yesterday's tasks.
void StepYesterday::setToday(QDate today) {
  if (today == today_) return;
  today_ = today;
  // The calendar day before, whatever the clock did overnight.
  const QDate yesterday = today.addDays(-1);
  watch_ = ctx_.container.watch(dailyTasksProvider(yesterday), this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (waitingForFirst(tasks)) return;
    // After a read error the callback still carries on with an empty list, so the empty pane
    // follows the report.
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    QList<Task> open;
    for (const Task& t : tasks.valueOr({})) {
      if (t.status == TaskStatus::Open) open.append(t);
    }
    show(open);
  });
}

// Reads the cards in layout order, which the cards_ hash does not keep. qobject_cast skips any
// item that is not a card.
QList<YesterdayCard*> StepYesterday::cards() const {
  QList<YesterdayCard*> out;
  for (int i = 0; i < cardsLayout_->count(); ++i) {
    if (auto* c = qobject_cast<YesterdayCard*>(cardsLayout_->itemAt(i)->widget())) out.append(c);
  }
  return out;
}

// Matches cards to the open tasks by id: an existing card is kept and updated, a missing one is
// created, and each is moved to its index. Example: cards for ids 1, 2 and 3, then open [3, 1]: 3
// and 1 are reused at positions 0 and 1, and 2 is removed.
void StepYesterday::show(const QList<Task>& open) {
  open_ = open;
  QHash<qint64, YesterdayCard*> kept;
  for (int i = 0; i < open.size(); ++i) {
    const Task& t = open[i];
    // take() removes the card from cards_, so after the loop cards_ holds only cards whose tasks
    // left the list.
    YesterdayCard* c = cards_.take(t.id);
    if (!c) {
      c = new YesterdayCard(t, listPane_);
      connect(c, &YesterdayCard::forwardToToday, this, [this](qint64 id) { forwardOrPool(id, today_); });
      connect(c, &YesterdayCard::forwardToOtherDate, this, &StepYesterday::pickDay);
      connect(c, &YesterdayCard::markUndone, this, [this](qint64 id) { setStatus(id, TaskStatus::Undone); });
      connect(c, &YesterdayCard::cancel, this, [this](qint64 id) { setStatus(id, TaskStatus::Cancelled); });
    } else {
      c->setTask(t);
    }
    // Removing and reinserting moves a reused card to position i. For a new card the removal does
    // nothing.
    cardsLayout_->removeWidget(c);
    cardsLayout_->insertWidget(i, c);
    kept.insert(t.id, c);
  }
  for (YesterdayCard* gone : std::as_const(cards_)) {
    cardsLayout_->removeWidget(gone);
    // Hiding takes the card off screen at once; deleteLater() leaves the deletion to the event
    // loop.
    gone->hide();
    gone->deleteLater();
  }
  cards_ = kept;
  // Tab walks the cards in the order they stand.
  QWidget* previous = nullptr;
  for (YesterdayCard* c : cards()) {
    for (QPushButton* b : c->findChildren<QPushButton*>()) {
      if (previous) QWidget::setTabOrder(previous, b);
      previous = b;
    }
  }
  listPane_->setVisible(!open.isEmpty());
  emptyPane_->setVisible(open.isEmpty());
}

// A linear search of the tasks last passed to show(). A task missing from there has been dealt
// with since.
std::optional<Task> StepYesterday::openTask(qint64 id) const {
  for (const Task& t : open_) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

// At most one write runs per task id; a repeat tap for the same id does nothing until the first
// settles. running_ is cleared and actionSettled emitted whether the write succeeded or failed;
// the result itself is dropped.
void StepYesterday::run(qint64 id, const std::function<QFuture<void>()>& write) {
  // A second tap while the first write runs would act on a task that is
  // about to leave the list.
  if (running_.contains(id)) return;
  running_.insert(id);
  // The write says itself what became of it; the card waits for it.
  kit::onSettled(kit::attempt(write), this, [this, id](kit::Result<void>) {
    running_.remove(id);
    emit actionSettled();
  });
}

void StepYesterday::setStatus(qint64 id, TaskStatus status) {
  // The write captures the id and the target status; run() then guards against a second tap for
  // the same task.
  run(id, [this, id, status] { return task_actions::setStatus({ctx_.container, ctx_.snackBars}, id, status); });
}

// An empty day means back to the undated tasks instead of to a date; it also picks which refused
// message is shown. The refused path still emits actionSettled, so anything waiting on it moves
// on.
void StepYesterday::forwardOrPool(qint64 id, std::optional<QDate> day) {
  const std::optional<Task> task = openTask(id);
  if (!task) {
    // Done or dealt with meanwhile: it left the list and keeps its day.
    task_actions::sayRefused(ctx_.snackBars, day ? task_actions::kForwardRefused : task_actions::kPoolRefused);
    emit actionSettled();
    return;
  }
  // The task is copied as it stood in the list when tapped and handed to forwardOrReturn().
  run(id, [this, open = *task, day] {
    return task_actions::forwardOrReturn({ctx_.container, ctx_.snackBars}, open, day);
  });
}

// The picker opens on tomorrow. With the pool option an answer may carry no date, which
// forwardOrPool() treats as back to the undated tasks. A dismissed picker writes nothing and emits
// no actionSettled.
void StepYesterday::pickDay(qint64 id) {
  ink_date_picker::Options options;
  options.initialDate = today_.addDays(1);
  options.showPoolOption = true;
  auto picked = ink_date_picker::showInkDatePicker(this, QStringLiteral("顺延到哪一天"), options);
  kit::onSettled(picked, this, [this, id](kit::Result<std::optional<InkDatePick>> answer) {
    if (!answer || !answer.value()) return;  // dismissed
    forwardOrPool(id, answer.value()->date);
  });
}

// ---- step 1: the week ----------------------------------------------------------------

StepWeek::StepWeek(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  // The plan card and the empty note both stay hidden until the first value arrives.
  setObjectName(QStringLiteral("planningStepWeek"));
  QWidget* body = scrolledBody(this);
  QVBoxLayout* column =
      headed(body, QStringLiteral("今天要为哪件推进？"), {QStringLiteral("本周计划是每日 A 级任务的来源")});
  planBox_ = card(QStringLiteral("planningWeekPlanBox"), body);
  auto* inner = new QVBoxLayout(planBox_);
  inner->setContentsMargins(16, 14, 16, 14);
  plan_ = new kit::ElidedLabel(planBox_);
  plan_->setObjectName(QStringLiteral("planningWeekPlan"));
  plan_->setMaxLines(0);
  plan_->setLineHeight(1.7);
  ink_text::style(plan_, 14.5, theme::kInk);
  inner->addWidget(plan_);
  column->addWidget(planBox_);
  empty_ = ink_text::label(QStringLiteral("本周还没写计划，可稍后到「本周」页补上"), 13, theme::kFadedInk, body);
  empty_->setObjectName(QStringLiteral("planningWeekEmpty"));
  empty_->setWordWrap(true);
  column->addWidget(empty_);
  column->addStretch();
  planBox_->hide();
  empty_->hide();
}

void StepWeek::setToday(QDate today) {
  if (today == today_) return;
  today_ = today;
  // Same pattern as the yesterday step: the watch is replaced only when the day changes, and the
  // first loading state is skipped.
  watch_ = ctx_.container.watch(weekNoteProvider(today), this, [this](const kit::AsyncValue<std::optional<WeeklyNote>>& note) {
    if (waitingForFirst(note)) return;
    if (note.hasError() && onReadFailure_) onReadFailure_(note.error().message);
    const auto value = note.valueOr(std::nullopt);
    // Shown as written: the Markdown marks stay.
    const QString text = value ? value->plan.trimmed() : QString();
    plan_->setText(text);
    planBox_->setVisible(!text.isEmpty());
    empty_->setVisible(text.isEmpty());
  });
}

// ---- step 2: the undated tasks -----------------------------------------------------------

StepMaster::StepMaster(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  // The column sits on the page itself, not on a scrolled body. The zero bottom margin and stretch
  // factor 1 let the list run to the bottom edge. The watch starts here, not in setToday(),
  // because the undated tasks do not depend on the day.
  setObjectName(QStringLiteral("planningStepMaster"));
  // The list scrolls by itself, so the page does not.
  QVBoxLayout* column = headed(this, QStringLiteral("从待安排任务取任务"), {QStringLiteral("勾选的任务将移入今天的任务清单")});
  column->setContentsMargins(20, 16, 20, 0);
  empty_ = ink_text::label(QStringLiteral("待安排任务是空的"), 13, theme::kFadedInk, this);
  empty_->setObjectName(QStringLiteral("planningMasterEmpty"));
  column->addWidget(empty_);
  list_ = new MasterTaskList(this);
  column->addWidget(list_, 1);
  column->addStretch();
  empty_->hide();
  list_->hide();
  // Toggles pass through unchanged. The owner decides what is ticked and sends it back through
  // showSelection().
  connect(list_, &MasterTaskList::toggled, this, &StepMaster::toggled);
  watch_ = ctx_.container.watch(daily_providers::masterTasksProvider, this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (waitingForFirst(tasks)) return;
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    // After a failed read this is an empty list, which shows the empty note.
    const QList<Task> list = tasks.valueOr({});
    list_->setTasks(list);
    empty_->setVisible(list.isEmpty());
    list_->setVisible(!list.isEmpty());
    // Ticked ids missing from the new list are reported so the owner can drop them. Example:
    // ticked [4, 7] and a new list holding only 7 emit unlisted([4]).
    QList<qint64> gone;
    // Read after setTasks(), so it reflects the new list.
    const QList<qint64> listed = listedIds();
    for (const qint64 id : ticked_) {
      if (!listed.contains(id)) gone.append(id);
    }
    if (!gone.isEmpty()) emit unlisted(gone);
  });
}

// Only stored; this step's list does not change with the day.
void StepMaster::setToday(QDate today) { today_ = today; }

// The copy kept here is what the unlisted check compares against. The list shows the ticks without
// reporting toggles.
void StepMaster::showSelection(const QList<qint64>& ids) {
  ticked_ = ids;
  list_->setTicked(ids);
}

QList<qint64> StepMaster::listedIds() const {
  QList<qint64> out;
  for (const Task& t : list_->taskModel()->tasks()) out.append(t.id);
  return out;
}

// ---- step 3: ranking ----------------------------------------------------------------------

PrioritizeTile::PrioritizeTile(const Task& task, const QString& rankLabel, QWidget* parent)
    : TaskRowWidget(parent), task_(task), rank_(rankLabel) {
  // Row layout: rank, title, rock seal, goal flag, a stretch, then one checkable letter per
  // priority in the order codes::all gives, so letters_[i] always belongs to all[i].
  setObjectName(QStringLiteral("planningPrioritizeTile"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(6);
  rankText_ = ink_text::label(QString(), 12, theme::kSealRed, this, 700);
  rankText_->setObjectName(QStringLiteral("planningPrioritizeRank"));
  rankText_->setFixedWidth(26);
  row->addWidget(rankText_, 0, Qt::AlignVCenter);
  title_ = new TaskTitle(this);
  title_->setObjectName(QStringLiteral("planningPrioritizeTitle"));
  title_->setMaxLines(1);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  rock_ = new RockSeal(14, false, false, this);
  row->addWidget(rock_, 0, Qt::AlignVCenter);
  goal_ = new GoalFlag(14, QString(), this);
  row->addWidget(goal_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  auto* letters = new QHBoxLayout;
  letters->setSpacing(0);
  const auto all = codes::all<TaskPriority>();
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    const TaskPriority p = all[i];
    auto* b = new QPushButton(codes::text(p), this);
    b->setObjectName(QStringLiteral("planningPriority") + codes::text(p));
    b->setCheckable(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    theme::setRole(b, "segment");
    // These mark the segment ends; with only one code, "last" overwrites "first".
    if (i == 0) b->setProperty("segment", QStringLiteral("first"));
    if (i == static_cast<int>(all.size()) - 1) b->setProperty("segment", QStringLiteral("last"));
    b->setFont(ink_text::font(12));
    // A click and the toggle action of assistive technology both arrive
    // here. The letters go on showing the stored priority; a new one comes
    // with the list's next version.
    connect(b, &QPushButton::toggled, this, [this, p](bool on) {
      // refresh() calls setChecked(), which fires toggled again. The flag stops that from
      // re-entering refresh().
      if (refreshing_) return;
      // The checks go straight back to the stored priority. A click on B while A is stored leaves
      // A checked until the list's next version brings B. Unchecking the checked letter checks it
      // again.
      refresh();
      // Emits only when a letter other than the stored one is switched on.
      if (on && task_.priority != p) emit priorityChosen(task_.id, p);
    });
    letters->addWidget(b);
    letters_.append(b);
  }
  row->addLayout(letters);
  refresh();
}

void PrioritizeTile::setTask(const Task& task, const QString& rankLabel) {
  task_ = task;
  rank_ = rankLabel;
  refresh();
}

// Maps a priority to its button by its position in codes::all. Gives nullptr when the code is not
// there or letters_ is shorter.
QPushButton* PrioritizeTile::letter(TaskPriority priority) const {
  const auto all = codes::all<TaskPriority>();
  const auto at = std::find(all.begin(), all.end(), priority);
  return at == all.end() ? nullptr : letters_.value(static_cast<int>(at - all.begin()), nullptr);
}

bool PrioritizeTile::titleStruck() const { return title_->isStruck(); }

// Texts are set only when they differ. A task that is not open is drawn faded; only a cancelled
// one is struck through.
void PrioritizeTile::refresh() {
  const bool open = task_.status == TaskStatus::Open;
  if (rankText_->text() != rank_) rankText_->setText(rank_);
  if (title_->text() != task_.title) title_->setText(task_.title);
  ink_text::style(title_, 14, open ? theme::kInk : theme::kFadedInk);
  title_->setStruck(task_.status == TaskStatus::Cancelled);
  rock_->setVisible(task_.rockWeek.has_value());
  goal_->setVisible(task_.goalId.has_value());
  const auto all = codes::all<TaskPriority>();
  // The flag is held while the letters are set, so their toggled handlers return at once.
  refreshing_ = true;
  for (int i = 0; i < letters_.size(); ++i) {
    letters_[i]->setChecked(task_.priority == all[i]);
    letters_[i]->setAccessibleDescription(task_.title);
  }
  refreshing_ = false;
  // Struck or faded is not heard: the row says its status after its name.
  setAccessibleName(rank_ + QLatin1Char(' ') + task_.title + QStringLiteral("，") +
                    StatusMark::statusText(task_.status.orDefault()));
}

// Structure from the top: heading, the add bar, the empty note, and the list grouped by priority.
// Failures from adding or from the list's own writes go to the snack bars with the save message.
StepPrioritize::StepPrioritize(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  setObjectName(QStringLiteral("planningStepPrioritize"));
  QWidget* body = scrolledBody(this);
  QVBoxLayout* column = headed(body, QStringLiteral("为今天的任务排优先级"),
                               {QStringLiteral("A/B/C 排今天的先后：A 必须做 · B 应该做 · C 可以做"),
                                QStringLiteral("重不重要，看它挂不挂目标（小旗）与石印")});
  // The bar has no date until setToday() gives it one; new tasks default to priority B.
  addBar_ = new AddTaskBar(QDate(), TaskPriority::B, ctx_.container, body);
  column->addWidget(addBar_);
  column->addSpacing(8);
  empty_ = ink_text::label(QStringLiteral("今天还没有任务，在上面直接添加"), 13, theme::kFadedInk, body);
  empty_->setObjectName(QStringLiteral("planningPrioritizeEmpty"));
  column->addWidget(empty_);
  // The factory makes a tile per task and links its chosen priority to choose().
  list_ = new PriorityGroupedTasks(
      {},
      [this](const Task& task, const QString& rank) -> TaskRowWidget* {
        auto* tile = new PrioritizeTile(task, rank);
        connect(tile, &PrioritizeTile::priorityChosen, this, &StepPrioritize::choose);
        return tile;
      },
      ctx_.container, body);
  column->addWidget(list_);
  column->addStretch();
  empty_->hide();
  list_->hide();
  // The lambdas capture the snack bar host, not the page.
  kit::SnackBarHost* bars = &ctx_.snackBars;
  connect(addBar_, &AddTaskBar::addFailed, this,
          [bars](const QString& message) { write_failure::report(*bars, write_failure::kSave, message); });
  connect(list_, &PriorityGroupedTasks::writeFailed, this,
          [bars](const QString& message) { write_failure::report(*bars, write_failure::kSave, message); });
}

void StepPrioritize::setToday(QDate today) {
  if (today == today_) return;
  today_ = today;
  // The bar is given the day before the watch starts, so tasks added here land on the day being
  // listed.
  addBar_->setDate(today);
  watch_ = ctx_.container.watch(dailyTasksProvider(today), this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (waitingForFirst(tasks)) return;
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    const QList<Task> list = tasks.valueOr({});
    empty_->setVisible(list.isEmpty());
    list_->setVisible(!list.isEmpty());
    list_->setTasks(list);
  });
}

// Only the priority field is written. The int result is not used. prioritySettled is emitted after
// success and after failure alike, and a failure is reported first.
void StepPrioritize::choose(qint64 id, TaskPriority priority) {
  kit::SnackBarHost* bars = &ctx_.snackBars;
  // The priority alone: the task keeps its sort order and so takes its place
  // in the new group by it.
  TaskUpdate change;
  change.priority = priority;
  auto written = kit::attempt([&] { return ctx_.container.read(taskRepoProvider).updateTask(id, change); });
  kit::onSettled(written, this, [this, bars](kit::Result<int> done) {
    if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
    emit prioritySettled();
  });
}

// ---- step 4: the summary ----------------------------------------------------------------------

DoneStep::DoneStep(const PageContext& ctx, ReadFailure onReadFailure, std::function<void()> onFinish, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  // Top to bottom: stamp, heading, summary line, and a finish button that calls onFinish.
  setObjectName(QStringLiteral("planningDoneStep"));
  QWidget* body = scrolledBody(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 56, 24, 24);
  column->setSpacing(0);
  column->addWidget(new Stamp(QStringLiteral("Tavrin"), body), 0, Qt::AlignHCenter);
  column->addSpacing(24);
  auto* heading = ink_sheet::title(QStringLiteral("今日计划完成"), 24, body);
  heading->setAlignment(Qt::AlignHCenter);
  column->addWidget(heading);
  column->addSpacing(12);
  summary_ = ink_text::label(QString(), 14, theme::kFadedInk, body);
  summary_->setObjectName(QStringLiteral("planningSummary"));
  summary_->setAlignment(Qt::AlignHCenter);
  summary_->setWordWrap(true);
  column->addWidget(summary_);
  column->addSpacing(36);
  auto* finish = new QPushButton(QStringLiteral("完成"), body);
  finish->setObjectName(QStringLiteral("planningFinish"));
  finish->setFocusPolicy(Qt::TabFocus);
  finish->setCursor(Qt::PointingHandCursor);
  theme::setRole(finish, "filled");
  finish->setFont(ink_text::font(17, 600));
  finish->setMinimumHeight(48);
  // onFinish moves into the lambda; the click calls it with no check, so a caller must pass one
  // that can be called.
  connect(finish, &QPushButton::clicked, this, [onFinish = std::move(onFinish)] { onFinish(); });
  column->addWidget(finish);
  column->addStretch();
}

// Unlike the other steps, this callback does not skip the first loading state. While no value
// exists, valueOr({}) gives zero counts and the light-load line shows until the tasks arrive.
void DoneStep::setToday(QDate today) {
  if (today == today_) return;
  today_ = today;
  watch_ = ctx_.container.watch(dailyTasksProvider(today), this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    summary_->setText(summaryLine(countOpenTasks(tasks.valueOr({}))));
  });
}

// Returns the text currently shown.
QString DoneStep::summary() const { return summary_->text(); }

// ---- the step indicator ---------------------------------------------------------------------------

StepIndicator::StepIndicator(QWidget* parent) : QWidget(parent) {
  // A title and a count on one row, with the four bars beneath them.
  setObjectName(QStringLiteral("planningStepIndicator"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 8);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  title_ = ink_sheet::title(QString(), 15, this);
  title_->setObjectName(QStringLiteral("planningStepTitle"));
  row->addWidget(title_, 1);
  count_ = ink_text::label(QString(), 12, theme::kFadedInk, this);
  count_->setObjectName(QStringLiteral("planningStepCount"));
  row->addWidget(count_);
  column->addLayout(row);
  bars_ = new StepBars(this);
  column->addWidget(bars_);
  setIndex(0);
}

// Takes a 0-based index and shows it as 1-based out of 4. Example: index 2 gives "第 3 步 · 取待安排",
// "3 / 4", and three red bars. The cast holds because bars_ is the StepBars made in the
// constructor.
void StepIndicator::setIndex(int index) {
  index_ = index;
  title_->setText(QStringLiteral("第 %1 步 · ").arg(index + 1) + stepName(index));
  count_->setText(QStringLiteral("%1 / 4").arg(index + 1));
  static_cast<StepBars*>(bars_)->setIndex(index);
}

}  // namespace planning_flow
