/*
 * The planner's day page: a fixed date header, a scrolling column of banners and sections, and a
 * quick-add bar below, all following one selected day. That day lives in
 * dailySelectedDateProvider; the header's arrows, its "回到今天" button and horizontal swipes only
 * write that state, and the page's watch on it calls showDay, which hands the day to every part.
 * Each section then assigns a new watch on its own provider for that day in place of the previous
 * one. Read failures go to reportStoreFailure, which shows at most one dialog; write failures from
 * the bar and the task list go to the snack bars.
 */
#include "features/daily/daily_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/markdown_utils.h"
#include "common/theme/theme.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/add_task_bar.h"
#include "common/widgets/appointment_sheet.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/priority_grouped_tasks.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/task_markers.h"
#include "common/widgets/write_failure.h"
#include "common/providers/daily_providers.h"
#include "features/daily/daily_task_tile.h"
#include "kit/core/clock.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/reorderable_column.h"
#include "kit/widgets/snack_bar_host.h"
#include "kit/widgets/swipe_detector.h"

namespace daily_page_detail {

namespace {

// Today's date from kit::Clock; callers compare against it at the moment they redraw, so it is
// read each time.
QDate today() { return kit::Clock::current().now().date(); }

// A card on raised paper with a rule-line border (the theme's card role),
// with the theme's outer margin around it.
TapArea* card(const QString& name, QWidget* parent) {
  // The card role and the focus mark radius are properties the theme reads; returning the TapArea
  // lets the caller connect its tapped signal.
  auto* area = new TapArea(parent);
  area->setObjectName(name);
  theme::setRole(area, "card");
  area->setProperty("focusMarkRadius", theme::kCardRadius);
  return area;
}

// Wraps a card in a plain widget with the theme's card margins.
QWidget* withCardMargins(QWidget* inner, QWidget* parent) {
  auto* wrap = new QWidget(parent);
  auto* l = new QVBoxLayout(wrap);
  l->setContentsMargins(theme::kCardMargins);
  l->addWidget(inner);
  return wrap;
}

}  // namespace

// ---- the fixed date header -------------------------------------------------

class DateHeader : public QWidget {
 public:
  // Knows no date until show() is called; the arrows only call move with -1 or +1, and the page
  // decides what a move means.
  DateHeader(std::function<void(int)> move, std::function<void()> backToToday, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dailyDateHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* prev = page_scaffold::iconButton(ink_icons::Kind::ChevronLeft, QStringLiteral("dailyPrevDay"), QStringLiteral("前一天"), this);
    auto* next = page_scaffold::iconButton(ink_icons::Kind::ChevronRight, QStringLiteral("dailyNextDay"), QStringLiteral("后一天"), this);
    QObject::connect(prev, &QToolButton::clicked, this, [move] { move(-1); });
    QObject::connect(next, &QToolButton::clicked, this, [move] { move(1); });
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    date_ = ink_sheet::title(QString(), 26, this);
    date_->setObjectName(QStringLiteral("dailyDateTitle"));
    date_->setAlignment(Qt::AlignHCenter);
    weekday_ = ink_text::label(QString(), 13, theme::kFadedInk, this);
    weekday_->setObjectName(QStringLiteral("dailyWeekday"));
    QFont f = weekday_->font();
    // 4 px letter spacing spreads the weekday name out under the date.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    weekday_->setFont(f);
    weekday_->setAlignment(Qt::AlignHCenter);
    texts->addWidget(date_);
    texts->addWidget(weekday_);
    row->addWidget(prev);
    row->addLayout(texts, 1);
    row->addWidget(next);
    column->addLayout(row);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("dailyBackToToday"));
    back_->setText(QStringLiteral("回到今天"));
    back_->setAutoRaise(true);
    // Reachable by Tab only, so a click does not leave the focus on it.
    back_->setFocusPolicy(Qt::TabFocus);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setFont(ink_text::font(13));
    theme::setRole(back_, "sealText");
    QObject::connect(back_, &QToolButton::clicked, this, [backToToday] { backToToday(); });
    column->addWidget(back_, 0, Qt::AlignHCenter);
    column->addWidget(theme::makeDivider(Qt::Horizontal, this));
  }

  // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Monday picks names[0] "一" and Sunday
  // names[6] "日".
  void show(QDate day) {
    date_->setText(QStringLiteral("%1月%2日").arg(day.month()).arg(day.day()));
    static const char* const names[] = {"一", "二", "三", "四", "五", "六", "日"};
    weekday_->setText(QStringLiteral("星期") + QString::fromUtf8(names[day.dayOfWeek() - 1]));
    // "回到今天" shows only while another day than today is displayed.
    back_->setVisible(day != today());
  }

 private:
  QLabel* date_ = nullptr;
  QLabel* weekday_ = nullptr;
  QToolButton* back_ = nullptr;
};

// ---- the guide banner --------------------------------------------------------

class GuideBanner : public QWidget {
 public:
  // Its visibility follows guideSeenProvider alone; a tap on the card or its close button marks
  // the guide seen.
  explicit GuideBanner(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = card(QStringLiteral("dailyGuideBanner"), this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(box);
    icon->setPixmap(ink_icons::pixmap(ink_icons::Kind::Book, theme::kSealRed, 24, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ink_sheet::title(QStringLiteral("第一次用？"), 15, box));
    texts->addWidget(ink_text::label(QStringLiteral("两分钟读懂这套方法怎么用"), 12, theme::kFadedInk, box));
    row->addLayout(texts, 1);
    auto* close = new QToolButton(box);
    close->setObjectName(QStringLiteral("dailyGuideClose"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::TabFocus);
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setIcon(ink_icons::icon(ink_icons::Kind::Close, theme::kFadedInk, 18));
    row->addWidget(close);
    outer->addWidget(withCardMargins(box, this));
    // The flag is written before navigating away; the write continues after the page is left.
    QObject::connect(box, &TapArea::tapped, this, [this] {
      markSeen();
      ctx_.router.go(QStringLiteral("/more"));  // drops a guide left open there, so this one opens at the top
      ctx_.router.go(QStringLiteral("/more/guide"));
    });
    QObject::connect(close, &QToolButton::clicked, this, [this] { markSeen(); });
    watch_ = ctx_.container.watch(guideSeenProvider, this, [this](const kit::AsyncValue<bool>& seen) {
      // Only a loaded "not seen" shows it: hidden while loading and when the
      // store could not be read.
      setVisible(seen.phase() == kit::AsyncValue<bool>::Phase::Data && !seen.value());
    });
  }

 private:
  // Three asynchronous steps: wait for the shared preferences, write guideSeen = true, then
  // invalidate guideSeenProvider so the banner's watch re-reads and hides it. The callbacks
  // capture pointers to the container and the snack bar host, not this, and are scoped to the
  // host.
  void markSeen() {
    // Not tied to the banner: the card's tap leaves the page at once. The
    // window's bar host lives as long as the container it reaches.
    kit::ProviderContainer* container = &ctx_.container;
    QObject* scope = &ctx_.snackBars;
    auto prefs = daily_providers::sharedPrefs(*container);
    kit::onSettled(prefs, scope, [container, scope](kit::Result<std::shared_ptr<kit::SharedPreferences>> store) {
      // A failed or empty preferences future ends the chain silently and leaves the banner as it
      // is.
      if (!store || !store.value()) return;
      auto written = store.value()->setBool(QStringLiteral("guideSeen"), true);
      // The provider is invalidated whatever the write's result, so the banner then shows what the
      // store actually holds.
      kit::onSettled(written, scope, [container](kit::Result<bool>) { container->invalidate(guideSeenProvider); });
    });
  }

  PageContext ctx_;
  kit::Watch watch_;
};

// ---- the planning banner ----------------------------------------------------

class PlanningBanner : public QWidget {
 public:
  // Visible only on today when today has not been planned yet; it needs both the last planned date
  // and the shown day, so either change calls refresh.
  PlanningBanner(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new TapArea(this);
    box->setObjectName(QStringLiteral("dailyPlanningBanner"));
    theme::setRole(box, "accentCard");
    box->setProperty("focusMarkRadius", theme::kCardRadius);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(box);
    icon->setPixmap(ink_icons::pixmap(ink_icons::Kind::Sunrise, theme::kSealRed, 26, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = ink_sheet::title(QStringLiteral("开始今日计划 · 10 分钟"), 16, box);
    theme::serifTitleStyle(16, theme::kSealRed).apply(title);
    texts->addWidget(title);
    texts->addWidget(ink_text::label(QStringLiteral("神圣的计划时刻，先谋后动"), 12, theme::kFadedInk, box));
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(box);
    chevron->setPixmap(ink_icons::pixmap(ink_icons::Kind::ChevronRight, theme::kSealRed, 20, devicePixelRatioF()));
    row->addWidget(chevron);
    outer->addWidget(withCardMargins(box, this));
    QObject::connect(box, &TapArea::tapped, this, [this] { ctx_.router.push(QStringLiteral("/planning")); });
    watch_ = ctx_.container.watch(lastPlannedDateProvider, this,
                                  [this](const kit::AsyncValue<std::optional<QString>>& v) {
                                    // Keeps the latest state, including loading and error, for
                                    // refresh to judge.
                                    planned_ = v;
                                    refresh();
                                  });
  }

  void showDay(QDate day) {
    day_ = day;
    refresh();
  }

 private:
  // Before any day is given the banner stays hidden. Otherwise it shows on today, once loading is
  // over, when the stored key differs from today's dayKey: a key from an earlier day shows it,
  // today's key hides it.
  void refresh() {
    if (!day_.isValid()) return setVisible(false);
    const QDate now = today();
    // A failed read counts as "never planned", so the invitation still shows.
    const std::optional<QString> last =
        planned_.phase() == kit::AsyncValue<std::optional<QString>>::Phase::Data ? planned_.value() : std::nullopt;
    setVisible(day_ == now && !planned_.isLoading() && last != OrvantaDateExt::dayKey(now));
  }

  PageContext ctx_;
  QDate day_;
  kit::AsyncValue<std::optional<QString>> planned_;
  kit::Watch watch_;
};

// ---- the week's plan ---------------------------------------------------------

class WeekFocusStrip : public QWidget {
 public:
  // Shows the week's plan, or a prompt to write one, for the week of the shown day.
  WeekFocusStrip(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 6, 16, 6);
    auto* area = new TapArea(this);
    area->setObjectName(QStringLiteral("dailyWeekStrip"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    heading_ = ink_sheet::title(QStringLiteral("本周计划"), 14, area);
    theme::serifTitleStyle(14, theme::kFadedInk).apply(heading_);
    column->addWidget(heading_);
    plan_ = new kit::ElidedLabel(area);
    plan_->setObjectName(QStringLiteral("dailyWeekPlan"));
    plan_->setMaxLines(2);
    plan_->setLineHeight(1.5);
    ink_text::style(plan_, 13.5, theme::kInk);
    column->addWidget(plan_);
    empty_ = ink_text::label(QStringLiteral("本周还没写计划 →"), 13, theme::kFadedInk, area);
    empty_->setObjectName(QStringLiteral("dailyWeekPlanEmpty"));
    column->addWidget(empty_);
    outer->addWidget(area);
    // Opens the plan of the week that holds day_, keyed by the dayKey of its weekStart.
    QObject::connect(area, &TapArea::tapped, this, [this] {
      ctx_.router.push(QStringLiteral("/week-note/") + OrvantaDateExt::dayKey(OrvantaDateExt::weekStart(day_)) +
                       QStringLiteral("/plan"));
    });
  }

  // Each call assigns a new watch for the new day's week note; onError is called when the note
  // cannot be read, and the strip then shows the empty prompt.
  void showDay(QDate day, std::function<void(const QString&)> onError) {
    day_ = day;
    watch_ = ctx_.container.watch(weekNoteProvider(day), this,
                                  [this, onError](const kit::AsyncValue<std::optional<WeeklyNote>>& note) {
                                    if (note.hasError()) onError(note.error().message);
                                    const auto value = note.valueOr(std::nullopt);
                                    // Markdown is stripped and the text trimmed, so a plan of only
                                    // markup or whitespace counts as empty.
                                    const QString text =
                                        markdown_utils::stripMarkdown(value ? value->plan : QString()).trimmed();
                                    // Heading and plan show together when there is text; only the
                                    // prompt shows otherwise.
                                    heading_->setVisible(!text.isEmpty());
                                    plan_->setVisible(!text.isEmpty());
                                    plan_->setText(text);
                                    empty_->setVisible(text.isEmpty());
                                  });
  }

 private:
  PageContext ctx_;
  QDate day_;
  QLabel* heading_ = nullptr;
  kit::ElidedLabel* plan_ = nullptr;
  QLabel* empty_ = nullptr;
  kit::Watch watch_;
};

// ---- the day's tasks ---------------------------------------------------------

class TaskSection : public QWidget {
 public:
  // The row factory captures a copy of the context, not this, so each DailyTaskTile gets its own
  // PageContext.
  TaskSection(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("dailyTaskSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(page_scaffold::sectionHeading(QStringLiteral("今日任务"), nullptr, this));
    empty_ = ink_text::label(QStringLiteral("还没有任务，从下方输入条快速添加"), 13, theme::kFadedInk, this);
    empty_->setObjectName(QStringLiteral("dailyTasksEmpty"));
    empty_->setContentsMargins(16, 8, 16, 8);
    column->addWidget(empty_);
    PageContext rowCtx = ctx_;
    list_ = new PriorityGroupedTasks(
        {}, [rowCtx](const Task& task, const QString& rank) -> TaskRowWidget* { return new DailyTaskTile(task, rank, rowCtx); },
        ctx_.container, this);
    column->addWidget(list_);
  }

  // The page reaches the grouped list to connect its group columns and its writeFailed signal.
  PriorityGroupedTasks* list() const { return list_; }

  // Each call assigns a new watch on the day's task provider; an error is reported and then
  // treated as an empty list.
  void showDay(QDate day, std::function<void(const QString&)> onError) {
    watch_ = ctx_.container.watch(dailyTasksProvider(day), this, [this, onError](const kit::AsyncValue<QList<Task>>& tasks) {
      // Until the new day's list arrives the rows stay, so that they can be
      // handed its tasks instead of being dropped and built again.
      if (tasks.isLoading() && !tasks.hasValue() && list_->rowsBuilt() > 0) return;
      if (tasks.hasError()) onError(tasks.error().message);
      const QList<Task> list = tasks.valueOr({});
      // Either the empty hint or the list shows, never both.
      empty_->setVisible(list.isEmpty());
      list_->setVisible(!list.isEmpty());
      list_->setTasks(list);
    });
  }

 private:
  PageContext ctx_;
  QLabel* empty_ = nullptr;
  PriorityGroupedTasks* list_ = nullptr;
  kit::Watch watch_;
};

// ---- the day's appointments -------------------------------------------------

class AppointmentSection : public QWidget {
 public:
  // Lists the day's appointments under a heading whose "+" opens the appointment sheet for the
  // shown day.
  AppointmentSection(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("dailyAppointmentSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* add = new QToolButton(this);
    add_ = add;
    add->setObjectName(QStringLiteral("dailyAddAppointment"));
    add->setToolTip(QStringLiteral("添加约会"));
    add->setAccessibleName(QStringLiteral("添加约会"));
    add->setAutoRaise(true);
    add->setFocusPolicy(Qt::TabFocus);
    add->setIcon(ink_icons::icon(ink_icons::Kind::Plus, theme::kSealRed, 20));
    QObject::connect(add, &QToolButton::clicked, this,
                     [this] { daily_page::showAppointmentSheet(this, ctx_.container, day_); });
    column->addWidget(page_scaffold::sectionHeading(QStringLiteral("约会时间表"), add, this));
    empty_ = ink_text::label(QStringLiteral("今天没有约会"), 13, theme::kFadedInk, this);
    empty_->setObjectName(QStringLiteral("dailyAppointmentsEmpty"));
    empty_->setContentsMargins(16, 8, 16, 8);
    column->addWidget(empty_);
    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    column->addWidget(rows_);
  }

  // Each call assigns a new watch on the day's appointments; an error is reported and rendered as
  // an empty list.
  void showDay(QDate day, std::function<void(const QString&)> onError) {
    day_ = day;
    watch_ = ctx_.container.watch(daily_providers::dayAppointmentsProvider(day), this,
                                  [this, onError](const kit::AsyncValue<QList<Appointment>>& list) {
                                    if (list.hasError()) onError(list.error().message);
                                    render(list.valueOr({}));
                                  });
  }

 private:
  void render(const QList<Appointment>& list) {
    // Appointment rows hold no state of their own, so they are simply redrawn.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
      // Row widgets are released with deleteLater; the layout items themselves are deleted at
      // once.
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    empty_->setVisible(list.isEmpty());
    // The Tab chain starts at the header's "+" button.
    QWidget* previous = add_;
    for (const Appointment& a : list) {
      auto* row = new TapArea(rows_);
      row->setObjectName(QStringLiteral("dailyAppointmentRow"));
      row->setProperty("appointmentId", a.id);
      auto* l = new QHBoxLayout(row);
      l->setContentsMargins(16, 8, 16, 8);
      l->setSpacing(10);
      auto* times = ink_text::label(daily_page::formatMinute(a.startMinute) + QStringLiteral("–") +
                                        daily_page::formatMinute(a.endMinute),
                                    13, theme::kFadedInk, row);
      times->setObjectName(QStringLiteral("dailyAppointmentTime"));
      l->addWidget(times);
      auto* title = ink_text::label(a.title, 15, theme::kInk, row);
      title->setObjectName(QStringLiteral("dailyAppointmentTitle"));
      l->addWidget(title);
      // Rock-week appointments get a seal beside the title; a goal link adds a flag after the
      // stretch, at the row's right end.
      if (a.rockWeek) l->addWidget(new RockSeal(14, false, false, row));
      l->addStretch();
      if (a.goalId) l->addWidget(new GoalFlag(14, QString(), row));
      QObject::connect(row, &TapArea::tapped, this,
                       [this, a] { daily_page::showAppointmentSheet(this, ctx_.container, day_, a); });
      rowsLayout_->addWidget(row);
      // Tab walks the rows after the "+" of the header, not after the page.
      QWidget::setTabOrder(previous, row);
      previous = row;
    }
  }

  PageContext ctx_;
  QDate day_;
  QLabel* empty_ = nullptr;
  QToolButton* add_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  kit::Watch watch_;
};

// ---- the journal card --------------------------------------------------------

class JournalCard : public QWidget {
 public:
  // A card previewing the shown day's journal entry; a tap opens that day's journal by its dayKey.
  JournalCard(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    auto* box = card(QStringLiteral("dailyJournalCard"), this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(ink_sheet::title(QStringLiteral("每日记事"), 15, box), 1);
    auto* icon = new QLabel(box);
    icon->setPixmap(ink_icons::pixmap(ink_icons::Kind::Note, theme::kFadedInk, 20, devicePixelRatioF()));
    head->addWidget(icon);
    column->addLayout(head);
    preview_ = new kit::ElidedLabel(box);
    preview_->setObjectName(QStringLiteral("dailyJournalPreview"));
    preview_->setMaxLines(2);
    preview_->setLineHeight(1.5);
    column->addWidget(preview_);
    outer->addWidget(withCardMargins(box, this));
    QObject::connect(box, &TapArea::tapped, this,
                     [this] { ctx_.router.push(QStringLiteral("/journal/") + OrvantaDateExt::dayKey(day_)); });
  }

  void showDay(QDate day, std::function<void(const QString&)> onError) {
    day_ = day;
    // Each call assigns a new watch on the day's journal entry; an error is reported and shown as
    // no entry.
    watch_ = ctx_.container.watch(dayJournalProvider(day), this,
                                  [this, onError](const kit::AsyncValue<std::optional<JournalEntry>>& entry) {
                                    if (entry.hasError()) onError(entry.error().message);
                                    const auto value = entry.valueOr(std::nullopt);
                                    const QString text =
                                        markdown_utils::stripMarkdown(value ? value->content : QString()).trimmed();
                                    // With no text the card shows "今天还没有记录" in faded ink; real
                                    // text is drawn in ink.
                                    if (text.isEmpty()) {
                                      preview_->setText(QStringLiteral("今天还没有记录"));
                                      ink_text::style(preview_, 13, theme::kFadedInk);
                                    } else {
                                      preview_->setText(text);
                                      ink_text::style(preview_, 13, theme::kInk);
                                    }
                                  });
  }

 private:
  PageContext ctx_;
  QDate day_;
  kit::ElidedLabel* preview_ = nullptr;
  kit::Watch watch_;
};

}  // namespace daily_page_detail

using namespace daily_page_detail;

// Builds header, scroll column, swipe handling and quick-add bar, then watches the selected day;
// every section gets its day only through that watch.
DailyPage::DailyPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("dailyPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  kit::ProviderContainer* container = &ctx_.container;
  header_ = new DateHeader([this](int n) { moveDays(n); },
                           [container] { container->setState(dailySelectedDateProvider, today()); }, this);
  column->addWidget(header_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("dailyScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the list scrolls to each
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("dailyContent"));
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 8, 0, 24);
  list->setSpacing(0);
  guide_ = new GuideBanner(ctx_, content);
  planning_ = new PlanningBanner(ctx_, content);
  week_ = new WeekFocusStrip(ctx_, content);
  tasks_ = new TaskSection(ctx_, content);
  appointments_ = new AppointmentSection(ctx_, content);
  journal_ = new JournalCard(ctx_, content);
  // The column order is fixed: guide, planning, week plan, tasks, appointments, journal.
  for (QWidget* w : {static_cast<QWidget*>(guide_), static_cast<QWidget*>(planning_), static_cast<QWidget*>(week_),
                     static_cast<QWidget*>(tasks_), static_cast<QWidget*>(appointments_), static_cast<QWidget*>(journal_)}) {
    list->addWidget(w);
  }
  list->addStretch();
  scroll_->setWidget(content);
  column->addWidget(scroll_, 1);

  swipe_ = new kit::SwipeDetector(
      content,
      [this](double velocity) {
        // The velocity's sign gives the direction; anything between -kSwipeVelocity and
        // kSwipeVelocity changes nothing.
        if (velocity >= kSwipeVelocity) moveDays(-1);        // to the right: the day before
        else if (velocity <= -kSwipeVelocity) moveDays(1);   // to the left: the day after
      },
      [this] {
        // Dragging the list takes the focus from the quick-add field.
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
      });
  // A long-press reorder is not a swipe, however it moves.
  for (const TaskPriority p : codes::all<TaskPriority>()) {
    // One connection per priority group's column, so a drag in any group cancels the swipe under
    // way.
    connect(tasks_->list()->groupColumn(p), &kit::ReorderableColumn::dragStarted, this, [this] { swipe_->cancel(); });
  }

  // Starts on today with priority B; showDay moves the bar to each shown day.
  addBar_ = new AddTaskBar(today(), TaskPriority::B, ctx_.container, this);
  column->addWidget(addBar_);
  // The page's messages float above its quick-add bar, which stays usable.
  ctx_.snackBars.addBottomObstacle(addBar_);
  kit::SnackBarHost* snackBars = &ctx_.snackBars;
  connect(addBar_, &AddTaskBar::addFailed, this,
          [snackBars](const QString& message) { write_failure::report(*snackBars, write_failure::kSave, message); });
  connect(tasks_->list(), &PriorityGroupedTasks::writeFailed, this,
          [snackBars](const QString& message) { write_failure::report(*snackBars, write_failure::kSave, message); });

  dayWatch_ = ctx_.container.watch(dailySelectedDateProvider, this, [this](const QDate& day) { showDay(day); });
}

DailyPage::~DailyPage() = default;

// day_ is the day last shown; -1 selects the day before, and the redraw comes back through the
// selected-day watch.
void DailyPage::moveDays(int days) {
  // Calendar days: a day with a daylight-saving change is one day like any other.
  ctx_.container.setState(dailySelectedDateProvider, day_.addDays(days));
}

// day_ is stored first, since the sections' callbacks reach the page through it.
void DailyPage::showDay(QDate day) {
  day_ = day;
  // The QPointer drops any error that arrives after the page is gone.
  auto onError = [self = QPointer<DailyPage>(this)](const QString& message) {
    if (self) self->reportStoreFailure(message);
  };
  header_->show(day);
  planning_->showDay(day);
  week_->showDay(day, onError);
  tasks_->showDay(day, onError);
  appointments_->showDay(day, onError);
  journal_->showDay(day, onError);
  // The quick-add bar adds tasks to the shown day.
  addBar_->setDate(day);
}

void DailyPage::reportStoreFailure(const QString& message) {
  // A store that cannot be read would otherwise look like an empty planner;
  // the reason is said once, not once per section.
  if (failureShown_) return;
  failureShown_ = true;
  // Non-blocking: open() shows the box modal to the window, and it deletes itself when closed.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("无法读取数据"), message, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("dailyStoreFailureDialog"));
  // The store's message is shown as plain text, never read as rich text.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose, true);
  box->open();
}
