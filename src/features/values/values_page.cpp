/*
 * Shows the values and their goals from two auto-disposed streams. render() picks one of four
 * stacked panes: error, loading, empty (sample and write-your-own buttons), or the ValuesList with
 * a floating add button. Each stream update stores the latest data and re-renders, unless a card
 * is being dragged. Edits and new goals save through the dialogs into the goal repository. A
 * reorder writes the changed ranks one after another and renders when the chain stops. Deletes,
 * sample adds and goal actions report through the window's snack bars. The floating button is
 * placed by hand whenever the column resizes or the snack-bar height changes.
 */
#include "features/values/values_page.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "common/theme/theme.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "data/repos/goal_repo.h"
#include "features/values/value_card.h"
#include "features/values/values_dialogs.h"
#include "features/values/values_list.h"
#include "kit/core/chain.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"

using values_page_detail::ValueCard;
using values_page_detail::ValuesList;

namespace {

// The live values by rank and the live, unarchived goals by id; they go when
// the page goes.
const auto valuesProvider = kit::streamProvider<QList<GoverningValue>>(
    [](kit::Ref& ref) { return ref.read(goalRepoProvider).watchValues(); }, kit::AutoDispose);
const auto goalsProvider = kit::streamProvider<QList<Goal>>(
    [](kit::Ref& ref) { return ref.read(goalRepoProvider).watchActiveGoals(); }, kit::AutoDispose);

// Drops a write's value: the dialogs only need to know that it landed.
template <class T>
QFuture<void> landed(QFuture<T> write, QObject* context) {
  // The continuation discards the write's result, so the caller only waits for the write to
  // finish.
  return kit::then(write, context, [](const T&) {});
}

// A dialog closes with its page, so this only guards a save that somehow
// outlived it: it is refused, not reported as done.
void requirePage(const QPointer<ValuesPage>& page) {
  if (!page) throw kit::StateError(QStringLiteral("页面已关闭"));
}

}  // namespace

const QList<ValuesPage::Sample>& ValuesPage::samples() {
  // The static list is built once, on the first call.
  static const QList<Sample> list = {
      {QStringLiteral("健康"), QStringLiteral("身体是一切的本钱。规律运动、充足睡眠，让我有精力去做真正重要的事。")},
      {QStringLiteral("家庭"), QStringLiteral("家人是我最深的牵挂。再忙，也要留出高质量的陪伴时间。")},
      {QStringLiteral("专业成长"), QStringLiteral("持续精进专业能力，做出让自己骄傲的作品。")},
  };
  return list;
}

ValuesPage::ValuesPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  auto* col = page_scaffold::barPage(this, QStringLiteral("价值观与目标"), page_scaffold::backOrMore(ctx_.router));
  column_ = col->parentWidget();
  // The filter watches the column for resizes so the floating button can be placed again; see
  // eventFilter.
  column_->installEventFilter(this);

  stack_ = new QStackedWidget(column_);
  col->addWidget(stack_, 1);

  loading_ = page_scaffold::loadingPane(stack_);
  stack_->addWidget(loading_);

  error_ = ink_text::label(QString(), 14, theme::kInk, stack_);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(error_);

  empty_ = new QWidget(stack_);
  {
    auto* l = new QVBoxLayout(empty_);
    l->setContentsMargins(32, 24, 32, 24);
    l->setSpacing(16);
    l->addStretch(1);
    auto* heading = page_scaffold::serifLabel(QStringLiteral("治理价值观"), 26, empty_);
    heading->setAlignment(Qt::AlignHCenter);
    l->addWidget(heading);
    auto* text = ink_text::label(QStringLiteral("想象在自己的葬礼上，你希望人们如何评价你的一生。\n那些答案，就是你的治理价值观——\n它们是所有目标与每日任务的源头。"),
                                 14.5, theme::kInk, empty_);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    l->addWidget(text);
    l->addSpacing(8);
    sampleButton_ = new QPushButton(QStringLiteral("一键添加示例（健康 · 家庭 · 专业成长）"), empty_);
    sampleButton_->setObjectName(QStringLiteral("addSamplesButton"));
    theme::setRole(sampleButton_, "filled");
    sampleButton_->setFocusPolicy(Qt::TabFocus);
    sampleButton_->setMinimumHeight(40);
    l->addWidget(sampleButton_, 0, Qt::AlignHCenter);
    writeOwn_ = new QPushButton(QStringLiteral("自己写一条"), empty_);
    writeOwn_->setObjectName(QStringLiteral("writeOwnButton"));
    theme::setRole(writeOwn_, "outlinedSeal");
    writeOwn_->setFocusPolicy(Qt::TabFocus);
    writeOwn_->setMinimumHeight(40);
    writeOwn_->setMinimumWidth(140);
    l->addWidget(writeOwn_, 0, Qt::AlignHCenter);
    l->addStretch(2);
    connect(sampleButton_, &QPushButton::clicked, this, &ValuesPage::addSamples);
    connect(writeOwn_, &QPushButton::clicked, this, [this] { addOrEditValue(); });
  }
  stack_->addWidget(empty_);

  list_ = new ValuesList(nullptr);
  listPage_ = page_scaffold::scrollArea(list_, stack_);
  stack_->addWidget(listPage_);
  connect(list_, &ValuesList::reordered, this, &ValuesPage::reorder);
  // Whatever the streams delivered while a card was held is shown now.
  connect(list_, &ValuesList::dragFinished, this, [this] {
    // When the card moved, reorder() has already started its writes and set reordering_. The
    // dragged order then stays on screen until the chain ends and renders. A drag without a move
    // renders here.
    if (!reordering_) render();
  });
  connect(list_, &ValuesList::editRequested, this, [this](qint64 id) {
    // The value is looked up in the latest stream data. An id no longer there opens no dialog.
    if (auto value = shownValue(id)) addOrEditValue(value);
  });
  connect(list_, &ValuesList::deleteRequested, this, &ValuesPage::confirmDelete);
  connect(list_, &ValuesList::addGoalRequested, this, &ValuesPage::addGoal);
  connect(list_, &ValuesList::goalAction, this, &ValuesPage::onGoalAction);
  connect(list_, &ValuesList::goalTapped, this,
          [this](qint64 goalId) { ctx_.router.push(QStringLiteral("/goal/%1").arg(goalId)); });

  fab_ = new QPushButton(ink_icons::icon(ink_icons::Kind::Plus, theme::kPaper, 18), QStringLiteral("添加价值观"), column_);
  fab_->setObjectName(QStringLiteral("addValueFab"));
  theme::setRole(fab_, "fab");
  fab_->setFocusPolicy(Qt::TabFocus);
  fab_->setCursor(Qt::PointingHandCursor);
  fab_->setMinimumHeight(48);
  // The button stays hidden until render() shows the list pane.
  fab_->hide();
  connect(fab_, &QPushButton::clicked, this, [this] { addOrEditValue(); });
  connect(&ctx_.snackBars, &kit::SnackBarHost::occupiedHeightChanged, this, [this] {
    if (fab_->isVisible()) placeFab();
  });

  valuesWatch_ = ctx_.container.watch(valuesProvider, this, [this](const kit::AsyncValue<QList<GoverningValue>>& v) {
    values_ = v;
    render();
  });
  goalsWatch_ = ctx_.container.watch(goalsProvider, this, [this](const kit::AsyncValue<QList<Goal>>& g) {
    // A failing or loading goals stream counts as no goals; only the values stream chooses the
    // pane.
    goals_ = g.valueOr({});
    render();
  });
}

ValuesPage::~ValuesPage() = default;

ValuesPage::View ValuesPage::view() const {
  QWidget* current = stack_->currentWidget();
  if (current == error_) return View::Error;
  if (current == empty_) return View::Empty;
  if (current == listPage_) return View::List;
  // Any widget other than these three, i.e. the loading pane, counts as loading.
  return View::Loading;
}

ValueCard* ValuesPage::cardFor(qint64 valueId) const {
  for (ValueCard* card : list_->cards())
    if (card->valueId() == valueId) return card;
  return nullptr;
}

std::optional<GoverningValue> ValuesPage::shownValue(qint64 id) const {
  // valueIfAny is null while loading or after an error, so nothing is found then.
  if (const auto* values = values_.valueIfAny())
    for (const auto& v : *values)
      if (v.id == id) return v;
  return std::nullopt;
}

void ValuesPage::render() {
  // A drag in progress owns the card order until it is dropped.
  if (list_->isDragging()) return;
  bool showFab = false;
  if (values_.hasError()) {
    error_->setText(QStringLiteral("加载失败：") + values_.error().message);
    stack_->setCurrentWidget(error_);
  } else if (!values_.hasValue()) {
    stack_->setCurrentWidget(loading_);
  } else if (values_.value().isEmpty()) {
    list_->setValues({}, goals_);  // no hidden card may name a value that is gone
    stack_->setCurrentWidget(empty_);
  } else {
    list_->setValues(values_.value(), goals_);
    stack_->setCurrentWidget(listPage_);
    showFab = true;
  }
  fab_->setVisible(showFab);
  // The button is placed after it is shown, so it sits above a snack bar that is already up.
  if (showFab) placeFab();
}

bool ValuesPage::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on, not consumed, so the column still handles its own resize.
  if (watched == column_ && event->type() == QEvent::Resize) placeFab();
  return QWidget::eventFilter(watched, event);
}

void ValuesPage::placeFab() {
  fab_->adjustSize();
  // A snack bar rises from the window's bottom edge; the button steps up
  // above it while it shows, as a floating button does, and back after.
  int lift = 0;
  // Example: the window is 800 high and a snack bar occupies 60, so the bar's top is at 740. If
  // the column's bottom maps to 780, the lift is 40. A column ending above the bar gets a lift of
  // 0.
  if (const int occupied = ctx_.snackBars.occupiedHeight(); occupied > 0 && window()) {
    const int barTop = window()->height() - occupied;
    const int columnBottom = column_->mapTo(window(), QPoint(0, column_->height())).y();
    lift = std::max(0, columnBottom - barTop);
  }
  // The button is inset 16 from the column's right and bottom edges.
  fab_->move(column_->width() - fab_->width() - 16, column_->height() - fab_->height() - 16 - lift);
  fab_->raise();
}

void ValuesPage::say(const QString& text) {
  // The message showing is hidden first, so the new text takes its place.
  ctx_.snackBars.hideCurrent();
  ctx_.snackBars.show(text);
}

void ValuesPage::addOrEditValue(std::optional<GoverningValue> value) {
  QPointer<ValuesPage> self(this);
  // The save runs later, so it holds a QPointer and not `this`; requirePage refuses it if the page
  // is gone. The captured `value` decides between an update and an append. The update leaves the
  // third field empty, the one reorder() uses for the rank.
  new ValueDialog(this, value, [self, value](const ValueAnswer& answer) -> QFuture<void> {
    requirePage(self);
    GoalRepo& repo = self->ctx_.container.read(goalRepoProvider);
    if (value) return landed(repo.updateValue(value->id, ValueUpdate{answer.name, answer.statement, std::nullopt}), self);
    // The store puts it last, past any gap a delete left in the ranks.
    return landed(repo.appendValue(answer.name, answer.statement), self);
  });
}

void ValuesPage::addSamples() {
  // While the write runs, a second click is ignored and the button is disabled.
  if (addingSamples_) return;
  addingSamples_ = true;
  sampleButton_->setEnabled(false);
  QPointer<ValuesPage> self(this);
  QList<NewValue> values;
  for (const Sample& sample : samples()) values << NewValue{sample.name, sample.statement};
  // One transaction: the three are added together or not at all.
  auto added = kit::attempt([&] { return ctx_.container.read(goalRepoProvider).addValues(values); });
  kit::onSettled(added, self, [self](kit::Result<QList<qint64>> result) {
    self->addingSamples_ = false;
    self->sampleButton_->setEnabled(true);
    if (!result) {
      self->say(QStringLiteral("保存失败：") + result.error().message);
      return;
    }
    self->say(QStringLiteral("已添加示例价值观，点击卡片即可修改"));
  });
}

void ValuesPage::reorder(int from, int to) {
  const auto* shown = values_.valueIfAny();
  // With no data or out-of-range indices nothing is written. Rendering puts back the stored order
  // the drag may have changed on screen.
  if (!shown || from == to || from < 0 || to < 0 || from >= shown->size() || to >= shown->size()) {
    render();
    return;
  }
  QList<GoverningValue> order = *shown;
  // Example: ranks A0,B1,C2,D3 and a move from 3 to 2 give A,B,D,C. Only D (to 2) and C (to 3) are
  // written.
  order.move(from, to);
  // One write at a time, in list order, and only where the rank differs.
  QList<std::pair<qint64, qint64>> writes;
  for (int i = 0; i < order.size(); ++i)
    if (order[i].rank != i) writes << std::pair<qint64, qint64>{order[i].id, i};
  reordering_ = true;
  QPointer<ValuesPage> self(this);
  // The function only holds a weak pointer to itself, so the closure does not own itself. Each
  // pending callback locks it into a strong reference, which keeps the chain alive while a write
  // is out.
  auto step = std::make_shared<std::function<void(int)>>();
  std::weak_ptr<std::function<void(int)>> weakStep = step;
  *step = [self, weakStep, writes](int i) {
    if (!self) return;
    // After the last write, or at once when no rank differs, reordering_ is cleared and the stored
    // order is drawn.
    if (i == writes.size()) {
      self->reordering_ = false;
      self->render();
      return;
    }
    auto written = kit::attempt([&] {
      return self->ctx_.container.read(goalRepoProvider)
          .updateValue(writes[i].first, ValueUpdate{std::nullopt, std::nullopt, writes[i].second});
    });
    kit::onSettled(written, self, [self, step = weakStep.lock(), i](kit::Result<int> done) {
      if (!done) {
        // The stored order stands; show it again, and why.
        self->reordering_ = false;
        self->render();
        self->say(QStringLiteral("保存失败：") + done.error().message);
        return;
      }
      (*step)(i + 1);
    });
  };
  (*step)(0);
}

void ValuesPage::confirmDelete(qint64 valueId) {
  ValueCard* card = cardFor(valueId);
  // A value without a card on screen gets no dialog.
  if (!card) return;
  const QString name = card->value().name;
  const int goals = card->goalCount();
  // The count is the number of goals the card currently shows.
  const QString text = goals > 0 ? QStringLiteral("删除后，旗下 %1 个目标将变为未分类。").arg(goals)
                                 : QStringLiteral("确定删除这条价值观吗？");
  auto answer = ink_dialog::confirm(
      this, {QStringLiteral("删除「%1」").arg(name), text, QStringLiteral("取消"), QStringLiteral("删除")});
  kit::onSettled(answer, this, [this, valueId](kit::Result<bool> yes) {
    // A cancelled or failed confirmation deletes nothing.
    if (!yes || !yes.value()) return;
    auto deleted = kit::attempt([&] { return ctx_.container.read(goalRepoProvider).deleteValue(valueId); });
    kit::onSettled(deleted, this, [this](kit::Result<void> done) {
      say(done ? QStringLiteral("已删除价值观") : QStringLiteral("删除失败：") + done.error().message);
    });
  });
}

void ValuesPage::addGoal(qint64 valueId) {
  QPointer<ValuesPage> self(this);
  // The goal is saved under the value whose card asked for it, with the type and deadline from the
  // dialog.
  new GoalDialog(this, [self, valueId](const GoalAnswer& answer) {
    requirePage(self);
    GoalRepo& repo = self->ctx_.container.read(goalRepoProvider);
    return landed(repo.addGoal(answer.title, answer.type, valueId, answer.deadline), self);
  });
}

void ValuesPage::onGoalAction(qint64 goalId, GoalMenuAction action) {
  // The snack-bar host belongs to the window, so the undo outlives the page.
  kit::SnackBarHost& snackBars = ctx_.snackBars;
  // Reading the repository as a shared pointer lets the callbacks below keep it alive. A failed
  // read ends the action with a message.
  const auto found = kit::collect(kit::attempt([this] { return ctx_.container.readShared(goalRepoProvider); }));
  if (!found) return say(QStringLiteral("保存失败：") + found.error().message);
  const std::shared_ptr<GoalRepo> repo = found.value();
  auto failed = [this](const QString& verb, const kit::Error& error) { say(verb + error.message); };
  switch (action) {
    case GoalMenuAction::Delete:
      kit::onSettled(kit::attempt([&] { return repo->deleteGoal(goalId); }), this,
                     [&snackBars, repo, goalId, failed](kit::Result<void> done) {
                       if (!done) return failed(QStringLiteral("删除失败："), done.error());
                       snackBars.hideCurrent();
                       // The undo revives the goal only; its tasks stay detached.
                       std::weak_ptr<GoalRepo> weak = repo;
                       snackBars.show(QStringLiteral("已删除"),
                                      kit::SnackBarOptions{QStringLiteral("撤销"),
                                                           [weak, goalId] {
                                                             if (auto r = weak.lock()) r->restoreGoal(goalId);
                                                           },
                                                           5000});
                     });
      break;
    case GoalMenuAction::Done:
    case GoalMenuAction::Archive: {
      const bool finished = action == GoalMenuAction::Done;
      // Done and Archive share one write. They differ only in the first field: 100 for Done, empty
      // for Archive.
      const GoalUpdate change = finished ? GoalUpdate{100, true} : GoalUpdate{std::nullopt, true};
      kit::onSettled(kit::attempt([&] { return repo->updateGoal(goalId, change); }), this,
                     [this, finished, failed](kit::Result<int> done) {
                       if (!done) return failed(QStringLiteral("保存失败："), done.error());
                       say(finished ? QStringLiteral("目标已完成") : QStringLiteral("目标已归档"));
                     });
      break;
    }
  }
}
