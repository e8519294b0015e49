/*
 * Builds the page for one Monday-started week: app-bar buttons to return to the current week or
 * open weekly planning, a header with previous/next arrows and a title, two note cards, seven day
 * rows, then the awareness and say-no cards. `showWeek` turns any day into its week start and
 * rebuilds only when that start changes. `renderWeek` re-watches the note, deletes and recreates
 * the seven `DayOverviewRow`s, and rethreads tab order. Each row watches its day's tasks and
 * appointments. A tap on its header animates a `ClipBox` that reveals a `DayItemList` from the
 * top. The list reuses `ItemLine`s by position, appointments first and then tasks.
 */
#include "features/weekly/weekly_page.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "common/date_ext.h"
#include "common/markdown_utils.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/status_mark.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_markers.h"
#include "features/weekly/say_no_card.h"
#include "features/weekly/week_awareness_card.h"
#include "common/week_utils.h"
#include "common/providers/weekly_providers.h"
#include "kit/core/clock.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"

namespace weekly_page_detail {

namespace {

// Reads the date through `kit::Clock::current()`. That date decides the first week shown, the
// highlighted row and whether the back-to-this-week button appears.
QDate today() { return kit::Clock::current().now().date(); }

// How a task line is drawn: the glyph, its colour, the title colour and a strike-through. `struck`
// defaults to false, so only the Cancelled case below sets it.
struct GlyphLook {
  QString glyph;
  QColor glyphColor;
  QColor titleColor;
  bool struck = false;
};

// A status that `known()` cannot map is treated as Open. Done fades the title and colours the tick
// ochre; Undone keeps Open's circle but fades the title.
GlyphLook lookOf(const codes::Stored<TaskStatus>& status) {
  switch (status.known().value_or(TaskStatus::Open)) {
    case TaskStatus::Done: return {QStringLiteral("✓"), theme::kOchre, theme::kFadedInk};
    case TaskStatus::Forwarded: return {QStringLiteral("→"), theme::kFadedInk, theme::kInk};
    case TaskStatus::Cancelled: return {QStringLiteral("✗"), theme::kFadedInk, theme::kFadedInk, true};
    case TaskStatus::Undone: return {QStringLiteral("○"), theme::kFadedInk, theme::kFadedInk};
    // Open breaks out to the shared return below, so Open and any unmapped status get one look.
    case TaskStatus::Open: break;
  }
  return {QStringLiteral("○"), theme::kFadedInk, theme::kInk};
}

}  // namespace

// ---- one read-only line of a day ---------------------------------------------

// A line's text asks for its whole width, however long, so the markers after
// it sit right behind its last character; short of room it is cut with "…"
// and the markers stay in sight.
class LineText : public kit::ElidedLabel {
 public:
  using kit::ElidedLabel::ElidedLabel;
  // Reports the width of the whole unelided text, rounded up, plus the side margins. For example,
  // a 101.3 px advance with zero margins gives 102. The layout therefore only elides when it
  // cannot give that much.
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const int w = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + m.left() + m.right();
    return QSize(w, kit::ElidedLabel::sizeHint().height());
  }
};

// One row of a day, reused for both appointments and tasks. Each `show*` call resets the glyph,
// the text, the style, the properties and the markers, so a reused line can change kind safely.
class ItemLine : public QWidget {
 public:
  explicit ItemLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyItemLine"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 3, 0, 3);
    l->setSpacing(6);
    glyph_ = new QLabel(this);
    glyph_->setObjectName(QStringLiteral("weeklyItemGlyph"));
    glyph_->setFixedWidth(18);
    glyph_->setAlignment(Qt::AlignCenter);
    l->addWidget(glyph_);
    text_ = new LineText(this);
    text_->setObjectName(QStringLiteral("weeklyItemText"));
    text_->setMaxLines(1);
    // Preferred lets the layout shrink the text below its hint, which is where the elision starts.
    // The stretch added after the markers takes any surplus width.
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    l->addWidget(text_);
    rock_ = new RockSeal(13, false, false, this);
    rock_->setObjectName(QStringLiteral("weeklyItemRock"));
    l->addWidget(rock_);
    goal_ = new GoalFlag(13, QString(), this);
    goal_->setObjectName(QStringLiteral("weeklyItemGoal"));
    l->addWidget(goal_);
    l->addStretch(1);  // the room left over goes after the markers
  }

  // Hides the glyph column entirely, so an appointment's times start where a task's glyph would
  // be. The times come from `week_utils::minuteLabel` and sit before the title.
  void showAppointment(const Appointment& a) {
    glyph_->setVisible(false);
    // Two spaces between the times and the title, as the times are a column of their own.
    text_->setText(week_utils::minuteLabel(int(a.startMinute)) + QStringLiteral("–") +
                   week_utils::minuteLabel(int(a.endMinute)) + QStringLiteral("  ") + a.title);
    ink_text::style(text_, 13, theme::kFadedInk);
    setProperty("kind", QStringLiteral("appointment"));
    setAccessibleName(QString());  // the line reads as its text
    setMarkers(a.rockWeek.has_value(), a.goalId.has_value());
  }

  // Takes the glyph and colours from `lookOf`. The text is the priority's text, a middle dot, then
  // the title.
  void showTask(const Task& t) {
    const GlyphLook look = lookOf(t.status);
    glyph_->setVisible(true);
    glyph_->setText(look.glyph);
    ink_text::style(glyph_, 13, look.glyphColor, 600);
    text_->setText(t.priority.text() + QStringLiteral(" · ") + t.title);
    ink_text::style(text_, 13.5, look.titleColor, 400, look.struck);
    setProperty("kind", QStringLiteral("task"));
    // Stores the raw stored status text, so even a status that `known()` does not recognise is
    // visible as a property.
    setProperty("status", t.status.text());
    // The glyph is heard in words, and the line says the status after its text.
    const TaskStatus status = t.status.known().value_or(TaskStatus::Open);
    glyph_->setAccessibleName(StatusMark::statusSaid(status));
    setAccessibleName(text_->text() + QStringLiteral("，") + StatusMark::statusText(status));
    setMarkers(t.rockWeek.has_value(), t.goalId.has_value());
  }

 private:
  // Hidden markers take no room in the layout, so the stretch absorbs their space.
  void setMarkers(bool rock, bool goal) {
    rock_->setVisible(rock);
    goal_->setVisible(goal);
  }

  QLabel* glyph_ = nullptr;
  kit::ElidedLabel* text_ = nullptr;
  RockSeal* rock_ = nullptr;
  GoalFlag* goal_ = nullptr;
};

// ---- the day's items ---------------------------------------------------------

class DayItemList : public QWidget {
 public:
  // The empty label is added first and stays at the top. Item lines are appended after it as they
  // are needed.
  explicit DayItemList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyDayItems"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 0, 16, 10);
    layout_->setSpacing(0);
    empty_ = ink_text::label(QStringLiteral("无安排"), 13, theme::kRuleLine, this);
    empty_->setObjectName(QStringLiteral("weeklyDayEmpty"));
    empty_->setContentsMargins(0, 3, 0, 3);
    layout_->addWidget(empty_);
  }

  // Lines are reused by position, so a re-emitted day changes texts in place.
  void show(const QList<Task>& tasks, const QList<Appointment>& appointments) {
    // Shown only when both lists are empty; otherwise the lines alone stand.
    empty_->setVisible(tasks.isEmpty() && appointments.isEmpty());
    int at = 0;
    for (const Appointment& a : appointments) lineAt(at++)->showAppointment(a);
    for (const Task& t : tasks) lineAt(at++)->showTask(t);
    for (int i = 0; i < lines_.size(); ++i) lines_[i]->setVisible(i < at);
  }

 private:
  // Grows the pool until `index` exists and never shrinks it. So `lines_.size()` is the most items
  // this day has ever shown.
  ItemLine* lineAt(int index) {
    while (lines_.size() <= index) {
      auto* line = new ItemLine(this);
      layout_->addWidget(line);
      lines_.append(line);
    }
    return lines_[index];
  }

  QVBoxLayout* layout_ = nullptr;
  QLabel* empty_ = nullptr;
  QList<ItemLine*> lines_;
};

// ---- a box that reveals its child from the top -------------------------------

// The child keeps its full height and stays anchored at the top; the box
// shows `revealed` (0..1) of it, so collapsing slides the lines up under the
// header instead of squeezing them.
class ClipBox : public QWidget {
 public:
  // Takes ownership of the child by reparenting it. The fixed vertical policy with
  // height-for-width makes layouts ask `heightForWidth` for the revealed height.
  ClipBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    child_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Hidden at zero, so a fully collapsed box takes no space in the layout. `updateGeometry` makes
  // the parent layout re-ask the height on every animation step.
  void setRevealed(qreal revealed) {
    revealed_ = revealed;
    setVisible(revealed_ > 0);
    updateGeometry();
  }
  qreal revealed() const { return revealed_; }
  QSize sizeHint() const override {
    // Before the box has a width, it measures the child at the child's own hinted width. A full
    // height of 120 at revealed 0.25 gives 30.
    return QSize(child_->sizeHint().width(), qRound(fullHeight(width() > 0 ? width() : child_->sizeHint().width()) * revealed_));
  }
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return qRound(fullHeight(w) * revealed_); }
  // The child's content changed: the box follows its height.
  void childChanged() {
    place();
    updateGeometry();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  bool event(QEvent* e) override {
    // A layout request reaching the box is treated like a content change: the child is re-placed
    // and the box's own size is re-announced.
    if (e->type() == QEvent::LayoutRequest) childChanged();
    return QWidget::event(e);
  }

 private:
  // Uses the child's height for the given width when the child supports it, otherwise its hinted
  // height.
  int fullHeight(int w) const {
    return child_->hasHeightForWidth() ? child_->heightForWidth(w) : child_->sizeHint().height();
  }
  // The child always gets its full height, anchored at the top. The box's smaller height therefore
  // clips off the bottom part.
  void place() { child_->setGeometry(0, 0, width(), fullHeight(width())); }

  QWidget* child_;
  // Starts fully revealed, matching `collapsed_ = false` in the row.
  qreal revealed_ = 1.0;
};

// ---- a note card -------------------------------------------------------------

WeekNoteCard::WeekNoteCard(const QString& name, const QString& title, const QString& placeholder, QWidget* parent)
    : QWidget(parent), placeholder_(placeholder) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(theme::kCardMargins);
  // The inner `TapArea` carries the object name, the card role and the focus-mark radius. It is
  // the part that is tapped and focused, while the outer widget only adds the card margins.
  area_ = new TapArea(this);
  area_->setObjectName(name);
  theme::setRole(area_, "card");
  area_->setProperty("focusMarkRadius", theme::kCardRadius);
  auto* col = new QVBoxLayout(area_);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->addWidget(ink_sheet::title(title, 15, area_), 1);
  auto* icon = new QLabel(area_);
  icon->setPixmap(ink_icons::pixmap(ink_icons::Kind::EditNote, theme::kFadedInk, 20, devicePixelRatioF()));
  head->addWidget(icon);
  col->addLayout(head);
  text_ = new kit::ElidedLabel(area_);
  text_->setObjectName(name + QStringLiteral("Text"));
  text_->setMaxLines(4);
  text_->setLineHeight(1.5);
  col->addWidget(text_);
  outer->addWidget(area_);
  // A tap on the area is re-emitted as the card's own `tapped` signal.
  connect(area_, &TapArea::tapped, this, &WeekNoteCard::tapped);
  // Starts in the placeholder state, so `placeholderShown_` and the faded style agree before any
  // note arrives.
  setText(QString());
}

void WeekNoteCard::setText(const QString& markdown) {
  // Trims before and after stripping the Markdown. A blank note, or one that is empty once
  // stripped, shows the placeholder in faded ink instead.
  const QString plain = markdown_utils::stripMarkdown(markdown.trimmed()).trimmed();
  placeholderShown_ = plain.isEmpty();
  text_->setText(placeholderShown_ ? placeholder_ : plain);
  ink_text::style(text_, 13.5, placeholderShown_ ? theme::kFadedInk : theme::kInk);
}

// Returns whatever the label holds: the plain note text, or the placeholder.
QString WeekNoteCard::shownText() const { return text_->text(); }

// ---- a day row ---------------------------------------------------------------

DayOverviewRow::DayOverviewRow(kit::ProviderContainer& container, QDate day, QWidget* parent)
    : QWidget(parent), day_(day) {
  setObjectName(QStringLiteral("weeklyDayRow"));
  setProperty("dayKey", OrvantaDateExt::dayKey(day));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  header_ = new TapArea(this);
  header_->setObjectName(QStringLiteral("weeklyDayHeader"));
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(16, 10, 12, 10);
  row->setSpacing(10);
  // Compared once at construction, so a row keeps its today colouring until the rows are rebuilt.
  const bool isToday = day == today();
  weekday_ = ink_text::label(OrvantaDateExt::weekdayLabel(day), 15, isToday ? theme::kSealRed : theme::kInk, header_,
                             isToday ? 700 : 500);
  weekday_->setObjectName(QStringLiteral("weeklyDayWeekday"));
  row->addWidget(weekday_);
  auto* date = ink_text::label(QStringLiteral("%1/%2").arg(day.month()).arg(day.day()), 12, theme::kFadedInk, header_);
  date->setObjectName(QStringLiteral("weeklyDayDate"));
  row->addWidget(date);
  row->addStretch(1);
  count_ = ink_text::label(QString(), 12.5, theme::kFadedInk, header_);
  count_->setObjectName(QStringLiteral("weeklyDayCount"));
  row->addWidget(count_);
  expand_ = new QLabel(header_);
  expand_->setObjectName(QStringLiteral("weeklyDayExpand"));
  row->addWidget(expand_);
  col->addWidget(header_);

  // Created without a parent because the `ClipBox` below reparents it and so becomes its owner.
  items_ = new DayItemList(nullptr);
  clip_ = new ClipBox(items_, this);
  col->addWidget(clip_);

  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kAnimationMs);
  animation_->setEasingCurve(QEasingCurve::InOutCubic);
  // Each animation step sets the reveal fraction, and `setRevealed` reflows the layout.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { clip_->setRevealed(v.toReal()); });
  connect(header_, &TapArea::tapped, this, &DayOverviewRow::toggle);

  // A value that has not arrived yet falls back to an empty list, so the row shows as an empty day
  // until data comes.
  tasksWatch_ = container.watch(weekly_providers::dayTasksProvider(day), this, [this](const kit::AsyncValue<QList<Task>>& v) {
    tasks_ = v.valueOr({});
    render();
  });
  appointmentsWatch_ = container.watch(weekly_providers::dayAppointmentsProvider(day), this,
                                       [this](const kit::AsyncValue<QList<Appointment>>& v) {
                                         appointments_ = v.valueOr({});
                                         render();
                                       });
}

DayOverviewRow::~DayOverviewRow() = default;

// Stops any running animation and starts from the current reveal. A tap at 0.4 while collapsing
// therefore reopens from 0.4 to 1.0 without a jump. `render` updates the header and chevron at
// once.
void DayOverviewRow::toggle() {
  collapsed_ = !collapsed_;
  animation_->stop();
  animation_->setStartValue(clip_->revealed());
  animation_->setEndValue(collapsed_ ? 0.0 : 1.0);
  animation_->start();
  render();
}

// Counts tasks plus appointments only while collapsed. For example, 2 tasks and 1 appointment give
// the count text for 3.
QString DayOverviewRow::countText() const {
  if (!collapsed_) return QString();
  const qsizetype n = tasks_.size() + appointments_.size();
  return n == 0 ? QStringLiteral("无安排") : QStringLiteral("%1 项").arg(n);
}

// `adjustSize` gives the item list its new hinted size before `childChanged` reads the child's
// height. Without it, the clip box would place the list at its old height.
void DayOverviewRow::render() {
  count_->setText(countText());
  count_->setVisible(collapsed_);
  expand_->setPixmap(ink_icons::pixmap(collapsed_ ? ink_icons::Kind::ChevronDown : ink_icons::Kind::ChevronUp,
                                       theme::kFadedInk, 20, devicePixelRatioF()));
  header_->setAccessibleDescription(collapsed_ ? QStringLiteral("已收起") : QStringLiteral("已展开"));
  items_->show(tasks_, appointments_);
  items_->adjustSize();
  clip_->childChanged();
}

}  // namespace weekly_page_detail

using namespace weekly_page_detail;

WeeklyPage::WeeklyPage(const PageContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), weekStart_(OrvantaDateExt::weekStart(today())) {
  setObjectName(QStringLiteral("weeklyPage"));
  auto* scroll = page_scaffold::barAndScroll(this, QStringLiteral("本周"), {});
  scroll->setObjectName(QStringLiteral("weeklyScroll"));
  scroll->setFocusPolicy(Qt::NoFocus);

  QHBoxLayout* actions = page_scaffold::barActions(this);
  backToWeek_ = ink_dialog::textButton(QStringLiteral("回本周"), this);
  backToWeek_->setObjectName(QStringLiteral("weeklyBackToThisWeek"));
  // Goes through `showWeek`, which does nothing when the current week is already shown.
  connect(backToWeek_, &QPushButton::clicked, this, [this] { showWeek(today()); });
  actions->addWidget(backToWeek_);
  auto* plan = ink_dialog::textButton(QStringLiteral("周计划"), this);
  plan->setObjectName(QStringLiteral("weeklyPlanning"));
  plan->setIcon(ink_icons::icon(ink_icons::Kind::CalendarEdit, theme::kSealRed, 18));
  plan->setIconSize(QSize(18, 18));
  connect(plan, &QPushButton::clicked, this, [this] { ctx_.router.push(QStringLiteral("/weekly-planning")); });
  actions->addWidget(plan);

  // Has no parent until `setWidget` hands it to the scroll area at the end of the constructor.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("weeklyContent"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 40);
  list->setSpacing(0);

  auto* header = new QWidget(content);
  header->setObjectName(QStringLiteral("weeklyWeekHeader"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(8, 4, 8, 4);
  auto* prev = page_scaffold::iconButton(ink_icons::Kind::ChevronLeft, QStringLiteral("weeklyPrevWeek"), QStringLiteral("上一周"), header);
  auto* next = page_scaffold::iconButton(ink_icons::Kind::ChevronRight, QStringLiteral("weeklyNextWeek"), QStringLiteral("下一周"), header);
  // Steps exactly 7 days from the shown Monday. `showWeek` then normalises the result back to a
  // week start.
  connect(prev, &QToolButton::clicked, this, [this] { showWeek(week_utils::addDays(weekStart_, -7)); });
  connect(next, &QToolButton::clicked, this, [this] { showWeek(week_utils::addDays(weekStart_, 7)); });
  title_ = new QLabel(header);
  title_->setObjectName(QStringLiteral("weeklyWeekTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  theme::serifTitleStyle(16).apply(title_);
  headerRow->addWidget(prev);
  headerRow->addWidget(title_, 1);
  headerRow->addWidget(next);
  list->addWidget(header);
  list->addWidget(theme::makeDivider(Qt::Horizontal, content));

  planCard_ = new WeekNoteCard(QStringLiteral("weeklyPlanCard"), QStringLiteral("本周计划"),
                               QStringLiteral("写下这周要做的事…"), content);
  reviewCard_ = new WeekNoteCard(QStringLiteral("weeklyReviewCard"), QStringLiteral("周复盘"),
                                 QStringLiteral("回顾这一周：做成了什么、有什么发现…"), content);
  connect(planCard_, &WeekNoteCard::tapped, this, [this] { openNote(QStringLiteral("plan")); });
  connect(reviewCard_, &WeekNoteCard::tapped, this, [this] { openNote(QStringLiteral("review")); });
  list->addSpacing(6);
  list->addWidget(planCard_);
  list->addWidget(reviewCard_);
  list->addSpacing(6);
  list->addWidget(theme::makeDivider(Qt::Horizontal, content));

  auto* overview = new QLabel(QStringLiteral("七天概览"), content);
  overview->setTextFormat(Qt::PlainText);
  overview->setContentsMargins(16, 14, 16, 6);
  theme::serifTitleStyle(17).apply(overview);
  list->addWidget(overview);
  // Left empty here; `renderWeek` fills it with the rows and their dividers.
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(0);
  list->addLayout(rowsLayout_);

  // Starts on the initial week; `renderWeek` moves it along with `setWeek`.
  awareness_ = new WeekAwarenessCard(ctx_.container, weekStart_, QStringLiteral("本周"), WeekAwarenessCard::kDefaultMargin,
                                     content);
  list->addWidget(awareness_);
  sayNo_ = new SayNoCard(ctx_.container, ctx_.snackBars, content);
  list->addWidget(sayNo_);
  list->addStretch(1);
  scroll->setWidget(content);

  // Builds the rows and the note watch for the initial week.
  renderWeek();
}

WeeklyPage::~WeeklyPage() = default;

QString WeeklyPage::headerTitle() const {
  return week_utils::weekRangeLabel(weekStart_) + QStringLiteral(" · 第") + QString::number(week_utils::isoWeekNumber(weekStart_)) +
         QStringLiteral("周");
}

// Asking for any day of the shown week returns early. The existing rows, with their collapse
// states, are kept.
void WeeklyPage::showWeek(QDate day) {
  const QDate monday = OrvantaDateExt::weekStart(day);
  if (monday == weekStart_) return;
  weekStart_ = monday;
  renderWeek();
}

void WeeklyPage::showEvent(QShowEvent* event) {
  // Midnight may have passed while the tab was hidden.
  backToWeek_->setVisible(!OrvantaDateExt::isSameWeek(weekStart_, today()));
  QWidget::showEvent(event);
}

void WeeklyPage::renderWeek() {
  // Set here as well as in `showEvent`, so navigating between weeks updates the button while the
  // page is visible.
  backToWeek_->setVisible(!OrvantaDateExt::isSameWeek(weekStart_, today()));
  title_->setText(headerTitle());

  // The watch is assigned afresh for each week, so the cards follow that week's note. A missing
  // note shows both placeholders.
  noteWatch_ = ctx_.container.watch(weekly_providers::weeklyNoteProvider(weekStart_), this,
                                    [this](const kit::AsyncValue<std::optional<WeeklyNote>>& note) {
                                      const auto value = note.valueOr(std::nullopt);
                                      planCard_->setText(value ? value->plan : QString());
                                      reviewCard_->setText(value ? value->summary : QString());
                                    });

  // Another week: fresh rows, every one expanded.
  QWidget* focused = focusWidget();
  const bool rowHadFocus = focused && std::any_of(rows_.begin(), rows_.end(), [&](QWidget* r) { return r->isAncestorOf(focused); });
  rows_.clear();
  // Removes both the rows and the divider insets. Deleting a row also deletes its item list, its
  // animation and its watches.
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The sub-layout's parent widget is the content widget, so the new rows and insets belong to it.
  QWidget* parent = rowsLayout_->parentWidget();
  // Each day gets its row followed by a divider inset by 16 px on both sides. Monday comes first.
  for (int i = 0; i < 7; ++i) {
    auto* row = new DayOverviewRow(ctx_.container, week_utils::addDays(weekStart_, i), parent);
    rowsLayout_->addWidget(row);
    auto* inset = new QWidget(parent);
    auto* insetLayout = new QHBoxLayout(inset);
    insetLayout->setContentsMargins(16, 0, 16, 0);
    insetLayout->addWidget(theme::makeDivider(Qt::Horizontal, inset));
    rowsLayout_->addWidget(inset);
    rows_.append(row);
  }
  // Tab walks the new rows where they stand: after the notes, before the cards.
  QWidget* previous = reviewCard_->area();
  for (DayOverviewRow* row : rows_) {
    // Chains each header after the previous one, starting from the review card's tap area.
    QWidget::setTabOrder(previous, row->header());
    previous = row->header();
  }
  // Puts keyboard focus on Monday's header when a row held focus before, so it is not lost with
  // the deleted rows.
  if (rowHadFocus) rows_.first()->header()->setFocus(Qt::OtherFocusReason);
  awareness_->setWeek(weekStart_);
}

// The route is the week-note path, then the Monday's day key, then the kind, which is "plan" or
// "review".
void WeeklyPage::openNote(const QString& kind) {
  ctx_.router.push(QStringLiteral("/week-note/") + OrvantaDateExt::dayKey(weekStart_) + QLatin1Char('/') + kind);
}
