/*
 * Step 0 lists yesterday's tasks that are still open, one card each, and lets the user deal with
 * each card through four buttons. StepYesterday watches yesterday's task list, keeps only Open
 * tasks, and show() reconciles the cards by task id: it reuses the cards it has, creates new ones,
 * deletes the cards whose task has gone, and rebuilds the Tab order. Each card's signal leads to
 * setStatus, forwardOrPool or pickDay. setStatus and forwardOrPool both write through run(), which
 * ignores a second action on the same id until the first write settles and then emits
 * actionSettled. WrapRow lays out a card's buttons.
 */
#include "features/daily/planning/yesterday_step.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/providers/daily_providers.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/task_actions.h"
#include "data/repos/task_repo.h"
#include "features/calendar/widgets/ink_date_picker.h"
#include "kit/core/result.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"

namespace planning_flow {

namespace {

// Buttons laid out in rows that wrap onto a new line when short of room.
class WrapRow : public QLayout {
 public:
  // Zero margins keep the first button flush with the card's title above it.
  explicit WrapRow(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
  }
  // Deleting a layout item does not delete its widget; the buttons belong to their parent widget.
  ~WrapRow() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  // With height-for-width, the enclosing layout asks how tall the wrapped rows are at the width it
  // offers, so a narrow card grows downward instead of clipping.
  bool hasHeightForWidth() const override { return true; }
  // place() without apply only measures, and moves nothing.
  int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    place(rect, true);
  }
  // The preferred size is every button on one line: widths 80 and 100 with spacing 2 give 182
  // wide.
  QSize sizeHint() const override {
    int w = 0, h = 0;
    for (QLayoutItem* item : items_) {
      w += item->sizeHint().width() + (w > 0 ? spacing_ : 0);
      h = std::max(h, item->sizeHint().height());
    }
    return QSize(w, h);
  }
  // The minimum is the widest single button, since at worst each button stands on its own line.
  QSize minimumSize() const override {
    QSize s;
    for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
    return s;
  }

 private:
  // Walks the items left to right and breaks a line when the next one would cross the right edge.
  // Example: width 150 at x 0, buttons 80, 100 and 60, spacing 2. The first goes at 0 and x
  // becomes 82; 82+100 > 150, so the second wraps to x 0 and x becomes 102; 102+60 > 150, so the
  // third wraps again. Returns the used height, measured from the rect's top.
  int place(const QRect& rect, bool apply) const {
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    for (QLayoutItem* item : items_) {
      const QSize hint = item->sizeHint();
      // The x > rect.x() test lets a button wider than the whole row still take a line alone
      // instead of wrapping forever. right()+1 is the exclusive edge, since QRect::right() is
      // left+width-1.
      if (x > rect.x() && x + hint.width() > rect.right() + 1) {
        x = rect.x();
        y += lineHeight + spacing_;
        lineHeight = 0;
      }
      if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + spacing_;
      lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
  }

  QList<QLayoutItem*> items_;
  int spacing_;
};

QPushButton* textButton(const QString& text, const char* role, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  // Tab focus only, so a click does not leave a focus mark on the button.
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::PointingHandCursor);
  theme::setRole(button, role);
  button->setFont(ink_text::font(13));
  return button;
}
}  // namespace

// ---- step 0: yesterday -------------------------------------------------------------

YesterdayCard::YesterdayCard(const Task& task, QWidget* parent) : QWidget(parent), task_(task) {
  // Buttons emit the id held in task_ when they are clicked, so after setTask the same buttons act
  // on the new task.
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
  // Each button is bound to one of the four signals through a member-signal pointer, which keeps
  // the four connections identical.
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
  // Called after the buttons exist, so their accessible descriptions get the title too.
  setTask(task);
}

void YesterdayCard::setTask(const Task& task) {
  task_ = task;
  title_->setText(task.title);
  // The buttons say what they do; the card says to which task.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAccessibleDescription(task.title);
}

// Two panes, the list and the "nothing left" message, share one column; both stay hidden until the
// first read settles.
StepYesterday::StepYesterday(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent)
    : StepPage(ctx, std::move(onReadFailure), parent) {
  setObjectName(QStringLiteral("planningStepYesterday"));
  QWidget* body = scrolledBody();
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
  // The cards get their own layout under the hint, so card index i in show() is row i here, and
  // cards() sees no other widget.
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

void StepYesterday::setToday(QDate today) {
  if (today == today_) return;
  today_ = today;
  // The calendar day before, whatever the clock did overnight.
  const QDate yesterday = today.addDays(-1);
  // The watch is keyed by yesterday's date, so a new today replaces it with the day before that
  // new date.
  watch_ = ctx_.container.watch(dailyTasksProvider(yesterday), this, [this](const kit::AsyncValue<QList<Task>>& tasks) {
    if (waitingForFirst(tasks)) return;
    // After an error, valueOr gives an empty list, so the empty pane shows as well as the reported
    // failure.
    if (tasks.hasError() && onReadFailure_) onReadFailure_(tasks.error().message);
    QList<Task> open;
    for (const Task& t : tasks.valueOr({})) {
      if (t.status == TaskStatus::Open) open.append(t);
    }
    show(open);
  });
}

// Reads the layout rather than cards_, whose hash order is not the list's order.
QList<YesterdayCard*> StepYesterday::cards() const {
  QList<YesterdayCard*> out;
  for (int i = 0; i < cardsLayout_->count(); ++i) {
    if (auto* c = qobject_cast<YesterdayCard*>(cardsLayout_->itemAt(i)->widget())) out.append(c);
  }
  return out;
}

// Reconciles the shown cards with the open tasks by id. take() removes each matched card from
// cards_, so whatever is left in cards_ after the loop belongs to tasks no longer open.
void StepYesterday::show(const QList<Task>& open) {
  open_ = open;
  QHash<qint64, YesterdayCard*> kept;
  for (int i = 0; i < open.size(); ++i) {
    const Task& t = open[i];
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
    // Removing and then reinserting at i puts an existing card at its task's current position.
    cardsLayout_->removeWidget(c);
    cardsLayout_->insertWidget(i, c);
    kept.insert(t.id, c);
  }
  // Gone cards are hidden at once and deleted only when control returns to the event loop.
  for (YesterdayCard* gone : std::as_const(cards_)) {
    cardsLayout_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  cards_ = kept;
  // Tab walks the cards in the order they stand.
  QWidget* previous = nullptr;
  // Every card's buttons are chained in list order, so Tab walks card by card.
  for (YesterdayCard* c : cards()) {
    for (QPushButton* b : c->findChildren<QPushButton*>()) {
      if (previous) QWidget::setTabOrder(previous, b);
      previous = b;
    }
  }
  listPane_->setVisible(!open.isEmpty());
  emptyPane_->setVisible(open.isEmpty());
}

// Searches the list as of the last show(), not the store.
std::optional<Task> StepYesterday::openTask(qint64 id) const {
  for (const Task& t : open_) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

// The guard is per id: actions on different cards may run at the same time.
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
  run(id, [this, id, status] { return task_actions::setStatus({ctx_.container, ctx_.snackBars}, id, status); });
}

// A missing day means back to the pool. If the task has left the list meanwhile, nothing is
// written: a refusal chosen by the kind of action is shown, and actionSettled is still emitted so
// a waiting caller sees an end.
void StepYesterday::forwardOrPool(qint64 id, std::optional<QDate> day) {
  const std::optional<Task> task = openTask(id);
  if (!task) {
    // Done or dealt with meanwhile: it left the list and keeps its day.
    task_actions::sayRefused(ctx_.snackBars, day ? task_actions::kForwardRefused : task_actions::kPoolRefused);
    emit actionSettled();
    return;
  }
  // The task is captured by value, since open_ can change before the write runs.
  run(id, [this, open = *task, day] {
    return task_actions::forwardOrReturn({ctx_.container, ctx_.snackBars}, open, day);
  });
}

// The picker starts on the day after today_ and offers the pool. A dismissal or an error does
// nothing; a pick goes to forwardOrPool with its date, which may be absent.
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

}  // namespace planning_flow
