/*
 * Shows one goal: its title, a wrapping row of chips, a progress card with a slider that snaps to
 * tens, and the goal's linked tasks. Three auto-disposing stream providers feed watches set up in
 * the constructor, and each update stores its AsyncValue and re-renders only its own part. A
 * QStackedWidget switches between a loading pane, a message label for errors or a missing goal,
 * and the scrolling detail view. The slider reports live values with dragMoved and a final value
 * with dragEnded. The card shows the live value and writes the final one through the goal repo.
 * The stored value then returns through the goal stream into setGoal.
 */
#include "features/values/goal_detail_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "data/repos/goal_repo.h"
#include "data/repos/task_repo.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/status_mark.h"
#include "features/values/values_dialogs.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

// The goal row (none while no row has the id; deleted rows included), its
// newest 20 linked tasks, and the live values for the value chip.
const auto goalProvider = kit::streamFamily<qint64, std::optional<Goal>>(
    [](kit::Ref& ref, qint64 id) { return ref.read(goalRepoProvider).watchGoal(id); }, kit::AutoDispose);
// A family keyed by goal id, so each page watches the stream for its own goal only.
const auto goalTasksProvider = kit::streamFamily<qint64, QList<Task>>(
    [](kit::Ref& ref, qint64 id) { return ref.read(taskRepoProvider).watchTasksForGoal(id); }, kit::AutoDispose);
const auto valuesProvider = kit::streamProvider<QList<GoverningValue>>(
    [](kit::Ref& ref) { return ref.read(goalRepoProvider).watchValues(); }, kit::AutoDispose);

const QColor kGold = theme::kOchre;
const QColor kMuted = theme::kFadedInk;

// Halves away from zero, as the percentage is shown.
int roundHalfAway(double v) { return static_cast<int>(std::round(v)); }

// `tone`: "gold", "seal" or empty for faded ink (the theme's chip tones).
QLabel* chip(const QString& text, const char* tone, QWidget* parent) {
  // Callers pass a null parent; ChipRow::setChips reparents the label.
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("goalChip"));
  label->setTextFormat(Qt::PlainText);
  label->setFont(ink_text::font(12.5));
  // An empty tone still sets the property, as an empty string, so the stylesheet can tell the
  // three tones apart.
  label->setProperty("tone", QString::fromLatin1(tone));
  theme::setRole(label, "chip");
  return label;
}

// Children laid out left to right, wrapping onto new lines.
class ChipRow : public QWidget {
 public:
  static constexpr int kGap = 8;
  explicit ChipRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, parent layouts ask heightForWidth for the wrapped height instead
    // of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void setChips(const QList<QLabel*>& chips) {
    // The previous chips are deleted immediately, so any pointers to them from earlier chips()
    // calls become invalid.
    qDeleteAll(chips_);
    chips_ = chips;
    for (QLabel* c : chips_) {
      c->setParent(this);
      c->show();
    }
    // Places the chips at the current width, then tells the parent layout that the wrapped height
    // may have changed.
    arrange(width());
    updateGeometry();
  }
  const QList<QLabel*>& chips() const { return chips_; }
  bool hasHeightForWidth() const override { return true; }
  // Measures without moving anything. At width 100 with two chips 60 and 50 wide and 20 high, the
  // second wraps to y 28, giving a height of 48.
  int heightForWidth(int w) const override { return arrange(w, false); }
  // A nominal 300-pixel width gives the hint a height consistent with the wrapping.
  QSize sizeHint() const override { return {300, heightForWidth(300)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width()); }

 private:
  int arrange(int w, bool place = true) const {
    int x = 0, y = 0, line = 0;
    for (QLabel* c : chips_) {
      const QSize s = c->sizeHint();
      // The x > 0 test keeps a chip wider than the row on the current line when it is first,
      // rather than wrapping onto an empty line.
      if (x > 0 && x + s.width() > w) {
        x = 0;
        y += line + kGap;
        line = 0;
      }
      if (place) c->setGeometry(x, y, s.width(), s.height());
      x += s.width() + kGap;
      line = std::max(line, s.height());
    }
    return chips_.isEmpty() ? 0 : y + line;
  }
  QList<QLabel*> chips_;
};

}  // namespace

namespace goal_detail_detail {

// ---- slider ------------------------------------------------------------------

ProgressSlider::ProgressSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setObjectName(QStringLiteral("progressSlider"));
  // The range is 0 to 100 with every step 10, matching the stops that stopAt snaps to.
  setRange(0, 100);
  setSingleStep(10);
  setPageStep(10);
  setTickInterval(10);
  // Tab-only focus, so clicking to drag does not move keyboard focus onto the slider.
  setFocusPolicy(Qt::TabFocus);
  setMinimumHeight(28);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("进度"));
  theme::setRole(this, "progress");
}

// Maps a pointer x to a stop by working out the thumb's travel, which is the groove width minus
// the handle width, and centring the handle on the pointer. With the groove at 0 and 220 wide and
// a 20-pixel handle, the span is 200. Then x 110 gives 50, and x 125 gives about 57.5, which snaps
// to 60.
int ProgressSlider::stopAt(int x) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  // The floor of 1 keeps the span above zero when the handle fills the groove.
  const int span = std::max(1, groove.width() - handle.width());
  const int pos = std::clamp(x - groove.x() - handle.width() / 2, 0, span);
  const int raw = QStyle::sliderValueFromPosition(0, 100, pos, span);
  return std::clamp(roundHalfAway(raw / 10.0) * 10, 0, 100);
}

void ProgressSlider::mousePressEvent(QMouseEvent* event) {
  // Non-left presses are neither accepted nor acted on, so they pass on to the parent.
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  dragging_ = true;
  // Marking the slider down stops ProgressCard::refresh from pushing stored values into it
  // mid-drag.
  setSliderDown(true);
  const int v = stopAt(event->position().toPoint().x());
  setValue(v);
  // Emitting on press makes a plain click jump the thumb and percent to that stop.
  emit dragMoved(v);
}

void ProgressSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  event->accept();
  const int v = stopAt(event->position().toPoint().x());
  // Moving within the same stop emits nothing, so listeners see one signal per ten-point change.
  if (v == value()) return;
  setValue(v);
  emit dragMoved(v);
}

void ProgressSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  event->accept();
  dragging_ = false;
  setSliderDown(false);
  // The final stop is recomputed from the release position, and dragEnded fires even when the
  // value did not change.
  emit dragEnded(stopAt(event->position().toPoint().x()));
}

// Ignoring the wheel lets it reach the enclosing scroll area, so scrolling the page never changes
// progress.
void ProgressSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }
// Arrows move one stop and page keys two. Home and End jump to the ends, and any other key is
// ignored so it propagates.
void ProgressSlider::keyPressEvent(QKeyEvent* event) {
  int target = value();
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      target -= 10;
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      target += 10;
      break;
    case Qt::Key_PageDown:
      target -= 20;
      break;
    case Qt::Key_PageUp:
      target += 20;
      break;
    case Qt::Key_Home:
      target = 0;
      break;
    case Qt::Key_End:
      target = 100;
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
  if (dragging_) return;  // the pointer owns the thumb until it lets go
  target = std::clamp(target, 0, 100);
  // Pressing at a limit, such as End at 100, emits nothing and so triggers no write.
  if (target == value()) return;
  setValue(target);
  // Keys emit both signals, so the card shows and saves the value exactly as after a drag.
  emit dragMoved(target);
  emit dragEnded(target);
}

void ProgressSlider::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  // The ring is drawn on top of the style's painting, only while focused, with a radius of 12
  // around the handle's centre.
  if (!hasFocus()) return;
  // The focus mark: a ring around the thumb.
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::kInk, 2));
  p.setBrush(Qt::NoBrush);
  const QPointF c = QRectF(handle).center();
  p.drawEllipse(c, 12.0, 12.0);
}

// ---- progress card -------------------------------------------------------------

ProgressCard::ProgressCard(const PageContext& ctx, const Goal& goal, QWidget* parent)
    : QFrame(parent), ctx_(ctx), goal_(goal) {
  setObjectName(QStringLiteral("progressCard"));
  theme::setRole(this, "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 12);
  col->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->addWidget(page_scaffold::serifLabel(QStringLiteral("进度"), 16, this));
  row->addStretch(1);
  percent_ = page_scaffold::serifLabel(QString(), 18, this, theme::kSealRed);
  percent_->setObjectName(QStringLiteral("progressPercent"));
  row->addWidget(percent_);
  col->addLayout(row);
  slider_ = new ProgressSlider(this);
  col->addWidget(slider_);

  // The live value overrides the stored progress in refresh until the drag ends.
  connect(slider_, &ProgressSlider::dragMoved, this, [this](int v) {
    dragged_ = v;
    refresh();
  });
  connect(slider_, &ProgressSlider::dragEnded, this, [this](int v) {
    dragged_.reset();
    refresh();  // the stored progress until the new one arrives
    // The id is copied before the write so the request uses the goal shown when the drag ended.
    const qint64 id = goal_.id;
    auto written = kit::attempt(
        [&] { return ctx_.container.read(goalRepoProvider).updateGoal(id, GoalUpdate{roundHalfAway(v), std::nullopt}); });
    // A refused write leaves the stored progress on the card and says why.
    kit::onSettled(written, this, [this](kit::Result<int> done) {
      if (done) return;
      // Hiding the current bar first means repeated failures replace each other instead of
      // queueing.
      ctx_.snackBars.hideCurrent();
      ctx_.snackBars.show(QStringLiteral("保存失败：") + done.error().message);
    });
  });
  // The page constructs the card with an empty Goal, so this first shows its default progress
  // until the goal stream delivers.
  refresh();
}

void ProgressCard::setGoal(const Goal& goal) {
  // A stream update during a drag replaces the snapshot, but dragged_ still wins in refresh, so
  // the number does not jump.
  goal_ = goal;
  refresh();
}

void ProgressCard::refresh() {
  const double v = dragged_ ? *dragged_ : static_cast<double>(goal_.progress);
  // The percent text is not clamped, while the slider below is. A stored 120 shows "120%" with the
  // thumb at 100.
  percent_->setText(QStringLiteral("%1%").arg(roundHalfAway(v)));
  // While the pointer holds the thumb, incoming values update only the text, so the thumb does not
  // fight the drag.
  if (!slider_->isSliderDown()) slider_->setValue(static_cast<int>(std::clamp(v, 0.0, 100.0)));
}

}  // namespace goal_detail_detail

// ---- page ----------------------------------------------------------------------

QString GoalDetailPage::statusGlyph(const codes::Stored<TaskStatus>& stored) {
  const auto status = stored.known();
  // A status this build cannot decode gets the same hollow circle as an open task.
  if (!status) return QStringLiteral("○");
  switch (*status) {
    case TaskStatus::Done: return QStringLiteral("✓");
    case TaskStatus::Forwarded: return QStringLiteral("→");
    case TaskStatus::Cancelled: return QStringLiteral("✗");
    case TaskStatus::Open:
    case TaskStatus::Undone: return QStringLiteral("○");
  }
  // Reached only for a value outside the listed enumerators.
  return QString();
}

QString GoalDetailPage::statusLabel(const codes::Stored<TaskStatus>& stored) {
  const auto status = stored.known();
  if (!status) return stored.text();  // a status this build does not know, as it is
  return StatusMark::statusText(*status);
}

// Joins the date, or the unscheduled text, the status label and the priority with middle dots. The
// priority text gets a level suffix.
QString GoalDetailPage::taskMeta(const Task& task) {
  const QString day = task.date ? chineseDate(*task.date) : QStringLiteral("未排期");
  return day + QStringLiteral(" · ") + statusLabel(task.status) + QStringLiteral(" · ") + task.priority.text() +
         QStringLiteral(" 级");
}

GoalDetailPage::GoalDetailPage(const PageContext& ctx, qint64 goalId, QWidget* parent)
    : QWidget(parent), ctx_(ctx), goalId_(goalId) {
  auto* col = page_scaffold::barPage(this, QStringLiteral("目标详情"), page_scaffold::back(ctx_.router));

  // The stack is ordered loading, message, detail. render switches between them by widget, not by
  // index.
  stack_ = new QStackedWidget(col->parentWidget());
  col->addWidget(stack_, 1);
  loading_ = page_scaffold::loadingPane(stack_);
  stack_->addWidget(loading_);
  message_ = ink_text::label(QString(), 14, kMuted, stack_);
  message_->setObjectName(QStringLiteral("goalMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  stack_->addWidget(message_);

  detail_ = new QWidget;
  auto* body = new QVBoxLayout(detail_);
  body->setContentsMargins(0, 12, 0, 24);
  body->setSpacing(12);
  title_ = page_scaffold::serifLabel(QString(), 24, detail_);
  title_->setObjectName(QStringLiteral("goalTitle"));
  title_->setWordWrap(true);
  title_->setContentsMargins(20, 0, 20, 0);
  body->addWidget(title_);
  auto* chipsHolder = new QWidget(detail_);
  auto* chipsLayout = new QHBoxLayout(chipsHolder);
  chipsLayout->setContentsMargins(20, 0, 20, 0);
  chips_ = new ChipRow(chipsHolder);
  chipsLayout->addWidget(chips_);
  body->addWidget(chipsHolder);
  auto* cardHolder = new QWidget(detail_);
  auto* cardLayout = new QHBoxLayout(cardHolder);
  cardLayout->setContentsMargins(theme::kCardMargins.left(), 0, theme::kCardMargins.right(), 0);
  // The card starts from an empty Goal and is filled by setGoal once the goal row arrives.
  progress_ = new goal_detail_detail::ProgressCard(ctx_, Goal{}, cardHolder);
  cardLayout->addWidget(progress_);
  body->addWidget(cardHolder);
  auto* heading = page_scaffold::serifLabel(QStringLiteral("关联任务（近 20 条）"), 16, detail_);
  heading->setContentsMargins(20, 8, 20, 0);
  body->addWidget(heading);
  tasks_ = new QWidget(detail_);
  tasks_->setObjectName(QStringLiteral("goalTasks"));
  auto* tasksLayout = new QVBoxLayout(tasks_);
  tasksLayout->setContentsMargins(20, 0, 20, 0);
  tasksLayout->setSpacing(10);
  body->addWidget(tasks_);
  body->addStretch(1);
  auto* scroll = page_scaffold::scrollArea(detail_, stack_);
  stack_->addWidget(scroll);
  detailPage_ = scroll;

  // Each watch stores the latest AsyncValue and re-renders only its own part: the goal drives
  // render, values drive the chips, and tasks drive the task list.
  goalWatch_ = ctx_.container.watch(goalProvider(goalId_), this, [this](const kit::AsyncValue<std::optional<Goal>>& g) {
    goal_ = g;
    render();
  });
  valuesWatch_ = ctx_.container.watch(valuesProvider, this, [this](const kit::AsyncValue<QList<GoverningValue>>& v) {
    // The last good list is kept when the stream is loading or failing, so the value chip keeps
    // its name.
    if (v.hasValue()) values_ = v.value();
    renderChips();
  });
  tasksWatch_ = ctx_.container.watch(goalTasksProvider(goalId_), this, [this](const kit::AsyncValue<QList<Task>>& t) {
    taskList_ = t;
    renderTasks();
  });
}

GoalDetailPage::~GoalDetailPage() = default;

GoalDetailPage::View GoalDetailPage::view() const { return view_; }

// Error takes precedence over loading, and loading over missing. Only a present, undeleted row
// reaches the detail view.
void GoalDetailPage::render() {
  if (goal_.hasError()) {
    view_ = View::Error;
    message_->setText(QStringLiteral("加载失败：") + goal_.error().message);
    stack_->setCurrentWidget(message_);
    return;
  }
  if (!goal_.hasValue()) {
    view_ = View::Loading;
    stack_->setCurrentWidget(loading_);
    return;
  }
  const std::optional<Goal>& goal = goal_.value();
  // A row with a nonzero syncDeleted flag is treated the same as no row at all.
  if (!goal || goal->syncDeleted != 0) {
    view_ = View::Missing;
    message_->setText(QStringLiteral("目标不存在或已删除"));
    stack_->setCurrentWidget(message_);
    return;
  }
  view_ = View::Detail;
  title_->setText(goal->title);
  progress_->setGoal(*goal);
  renderChips();
  stack_->setCurrentWidget(detailPage_);
}

void GoalDetailPage::renderChips() {
  // Does nothing until a goal row exists, because the values watch can fire before the goal
  // arrives.
  if (!goal_.hasValue() || !goal_.value()) return;
  const Goal& goal = *goal_.value();
  QList<QLabel*> chips;
  // Any type other than Long gets the medium-term label.
  chips << chip(goal.type == GoalType::Long ? QStringLiteral("长期目标") : QStringLiteral("中期目标"), "gold",
                nullptr);
  std::optional<GoverningValue> value;
  // Until values have loaded, a goal with a value id shows the unclassified chip. When the values
  // arrive, the values watch re-renders the chips.
  if (goal.valueId && values_)
    for (const auto& v : *values_)
      if (v.id == *goal.valueId) value = v;
  chips << (value ? chip(QStringLiteral("价值观 · ") + value->name, "seal", nullptr)
                  : chip(QStringLiteral("未分类"), "", nullptr));
  if (goal.deadline) chips << chip(QStringLiteral("截止 ") + chineseDate(*goal.deadline), "", nullptr);
  if (goal.archived) chips << chip(QStringLiteral("已归档"), "", nullptr);
  // The cast holds because chips_ is always constructed as a ChipRow in the constructor.
  static_cast<ChipRow*>(chips_)->setChips(chips);
}

QStringList GoalDetailPage::chipTexts() const {
  QStringList out;
  for (QLabel* c : static_cast<ChipRow*>(chips_)->chips()) out << c->text();
  return out;
}

// Rebuilds the whole list on every stream update: it clears the layout, then adds an error
// message, a busy bar, an empty-state message or one row per task.
void GoalDetailPage::renderTasks() {
  auto* layout = static_cast<QVBoxLayout*>(tasks_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // Hidden at once but destroyed only when control returns to the event loop, after the layout
      // item itself is removed.
      w->deleteLater();
    }
    delete item;
  }
  auto message = [&](const QString& text, const QColor& color) {
    auto* label = ink_text::label(text, 13.5, color, tasks_);
    label->setObjectName(QStringLiteral("goalTasksMessage"));
    label->setWordWrap(true);
    layout->addWidget(label);
  };
  if (taskList_.hasError()) {
    message(QStringLiteral("加载失败：") + taskList_.error().message, theme::kInk);
    return;
  }
  if (!taskList_.hasValue()) {
    auto* ring = new QProgressBar(tasks_);
    // A 0..0 range puts the bar in its indeterminate busy state.
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setFixedSize(80, 3);
    layout->addWidget(ring);
    return;
  }
  const QList<Task>& tasks = taskList_.value();
  if (tasks.isEmpty()) {
    message(QStringLiteral("还没有任务挂靠此目标。\n在每日任务中选择归属目标后，会出现在这里。"), kMuted);
    return;
  }
  for (const Task& task : tasks) {
    auto* row = new QWidget(tasks_);
    row->setObjectName(QStringLiteral("goalTaskRow"));
    row->setProperty("taskTitle", task.title);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    // Only done tasks get the gold glyph; every other status is muted.
    auto* glyph = ink_text::label(statusGlyph(task.status), 15, task.status == TaskStatus::Done ? kGold : kMuted,
                                  row, 700);
    glyph->setFixedWidth(18);
    glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    h->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const bool cancelled = task.status == TaskStatus::Cancelled;
    // Cancelled tasks are faded and struck through, while undone tasks are faded only.
    const bool faded = cancelled || task.status == TaskStatus::Undone;
    auto* title = new kit::ElidedLabel(task.title, row);
    // Long titles are cut at two lines by the elided label.
    title->setMaxLines(2);
    ink_text::style(title, 14.5, faded ? kMuted : theme::kInk);
    if (cancelled) {
      QFont f = title->font();
      f.setStrikeOut(true);
      title->setFont(f);
    }
    texts->addWidget(title);
    texts->addWidget(ink_text::label(taskMeta(task), 12, kMuted, row));
    h->addLayout(texts, 1);
    layout->addWidget(row);
  }
}

QList<QWidget*> GoalDetailPage::taskRows() const {
  QList<QWidget*> out;
  auto* layout = tasks_->layout();
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget(); w && w->objectName() == QStringLiteral("goalTaskRow")) out << w;
  return out;
}

QStringList GoalDetailPage::taskTitles() const {
  QStringList out;
  // Reads the title from the row property, not the label, so elision does not change what is
  // returned.
  for (QWidget* row : taskRows()) out << row->property("taskTitle").toString();
  return out;
}
