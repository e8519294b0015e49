#include "features/weekly/weekly_planning_page.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/ruled_paper_editor.h"
#include "common/widgets/write_failure.h"
#include "data/repos/week_repo.h"
#include "features/weekly/big_rocks_step.h"
#include "features/weekly/week_awareness_card.h"
#include "common/week_utils.h"
#include "common/providers/weekly_providers.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/snack_bar_host.h"

namespace weekly_planning {

QString reviewedWord(bool forNextWeek) { return forNextWeek ? QStringLiteral("本周") : QStringLiteral("上周"); }
QString plannedWord(bool forNextWeek) { return forNextWeek ? QStringLiteral("下周") : QStringLiteral("本周"); }

QDate targetWeekFor(QDate today) {
  const QDate monday = OrvantaDateExt::weekStart(today);
  return today.dayOfWeek() >= 6 ? week_utils::addDays(monday, 7) : monday;
}

namespace {

QDate today() { return OrvantaDateExt::dateOnly(kit::Clock::current().now().date()); }

QVBoxLayout* scrolledColumn(QWidget* step) {
  auto* fill = new QVBoxLayout(step);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("weeklyPlanningBody"));
  auto* scroll = page_scaffold::scrollArea(body, step);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside
  fill->addWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(6);
  return column;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = ink_sheet::title(text, 18, parent);
  label->setObjectName(QStringLiteral("weeklyPlanningHeading"));
  label->setWordWrap(true);
  return label;
}

QLabel* faded(const QString& text, QWidget* parent, double px = 13) {
  auto* label = ink_text::label(text, px, theme::kFadedInk, parent);
  label->setWordWrap(true);
  return label;
}

// A dot of the indicator: current (filled), passed (a gold tick) or later.
class Dot : public QWidget {
 public:
  explicit Dot(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(26, 26); }
  void setPhase(int phase) {  // -1 passed, 0 current, 1 later
    phase_ = phase;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor text;
    QString glyph = QString::number(number_);
    if (phase_ == 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::kSealRed);
      text = theme::kPaper;
    } else if (phase_ < 0) {
      p.setPen(QPen(theme::kOchre, 1.5));
      p.setBrush(Qt::NoBrush);
      text = theme::kOchre;
      glyph = QStringLiteral("✓");
    } else {
      p.setPen(QPen(theme::kRuleLine, 1.5));
      p.setBrush(Qt::NoBrush);
      text = theme::kFadedInk;
    }
    p.drawEllipse(r);
    p.setPen(text);
    p.setFont(ink_text::font(12, 600));
    p.drawText(rect(), Qt::AlignCenter, glyph);
  }

 private:
  int number_;
  int phase_ = 1;
};

// The rule between two dots, level with their middles.
class JoinLine : public QWidget {
 public:
  explicit JoinLine(QWidget* parent) : QWidget(parent) {
    setFixedHeight(26);
    setMinimumWidth(16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() / 2, width(), 1), theme::kRuleLine);
  }
};

// A panel of the review: the title and the note's text, or its placeholder.
QFrame* notePanel(const QString& name, const QString& title, kit::ElidedLabel*& text, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  theme::setRole(panel, "card");
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);
  column->addWidget(ink_text::label(title, 13, theme::kInk, panel, 600));
  text = new kit::ElidedLabel(panel);
  text->setObjectName(name + QStringLiteral("Text"));
  text->setMaxLines(0);
  text->setLineHeight(1.6);
  column->addWidget(text);
  column->addStretch(1);
  return panel;
}

void showNoteText(kit::ElidedLabel* label, const QString& text, const QString& placeholder) {
  const QString trimmed = text.trimmed();
  label->setText(trimmed.isEmpty() ? placeholder : trimmed);
  ink_text::style(label, 13.5, trimmed.isEmpty() ? theme::kFadedInk : theme::kInk);
}

// Step 0: the plan and review of the week before the planned one.
class StepReview : public QWidget {
 public:
  StepReview(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyPlanningReview"));
    const QString w = reviewedWord(forNextWeek);
    QVBoxLayout* column = scrolledColumn(this);
    QWidget* body = column->parentWidget();
    column->addWidget(heading(QStringLiteral("回顾") + w + QStringLiteral("（") + week_utils::weekRangeLabel(week) +
                                  QStringLiteral("）"),
                              body));
    column->addWidget(faded(forNextWeek ? QStringLiteral("对照本周的计划与复盘，为下一周找方向。")
                                        : QStringLiteral("对照上周的计划与复盘，为这一周找方向。"),
                            body));
    column->addSpacing(8);
    auto* panels = new QHBoxLayout;
    panels->setSpacing(12);
    const QString noPlan = w + QStringLiteral("没有写计划。");
    const QString noReview = w + QStringLiteral("还没写复盘。");
    panels->addWidget(notePanel(QStringLiteral("reviewPlanPanel"), w + QStringLiteral("计划"), plan_, body), 1);
    panels->addWidget(notePanel(QStringLiteral("reviewSummaryPanel"), w + QStringLiteral("复盘"), summary_, body), 1);
    column->addLayout(panels);
    showNoteText(plan_, QString(), noPlan);
    showNoteText(summary_, QString(), noReview);

    auto* write = new QPushButton(QStringLiteral("写") + w + QStringLiteral("复盘"), body);
    write->setObjectName(QStringLiteral("reviewWrite"));
    write->setFocusPolicy(Qt::TabFocus);
    write->setCursor(Qt::PointingHandCursor);
    theme::setRole(write, "outlinedSeal");
    write->setFont(ink_text::font(13));
    write->setIcon(ink_icons::icon(ink_icons::Kind::Note, theme::kSealRed, 16));
    write->setIconSize(QSize(16, 16));
    const QString key = OrvantaDateExt::dayKey(week);
    kit::Router* router = &ctx.router;
    connect(write, &QPushButton::clicked, this,
            [router, key] { router->push(QStringLiteral("/week-note/") + key + QStringLiteral("/review")); });
    column->addSpacing(6);
    column->addWidget(write, 0, Qt::AlignLeft);

    column->addWidget(new WeekAwarenessCard(ctx.container, week, w, QMargins(0, 20, 0, 0), body));
    column->addStretch(1);

    watch_ = ctx.container.watch(weekly_providers::weeklyNoteProvider(week), this,
                                 [this, noPlan, noReview](const kit::AsyncValue<std::optional<WeeklyNote>>& note) {
                                   // Loading or unreadable reads as a week without a note.
                                   const auto value = note.valueOr(std::nullopt);
                                   showNoteText(plan_, value ? value->plan : QString(), noPlan);
                                   showNoteText(summary_, value ? value->summary : QString(), noReview);
                                 });
  }

 private:
  kit::ElidedLabel* plan_ = nullptr;
  kit::ElidedLabel* summary_ = nullptr;
  kit::Watch watch_;
};

// A day of the planned week: its appointments and how many tasks it holds.
class DayPreview : public QWidget {
 public:
  DayPreview(kit::ProviderContainer& container, QDate day, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dayPreview"));
    static const QString names[7] = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                     QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                     QStringLiteral("周日")};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    auto* title = ink_text::label(
        names[day.dayOfWeek() - 1] + QStringLiteral(" %1/%2").arg(day.month()).arg(day.day()), 14, theme::kInk, this, 700);
    title->setObjectName(QStringLiteral("dayPreviewTitle"));
    column->addWidget(title);
    lines_ = new QVBoxLayout;
    lines_->setSpacing(2);
    column->addLayout(lines_);
    tasks_ = faded(QString(), this);
    tasks_->setObjectName(QStringLiteral("dayPreviewTasks"));
    column->addWidget(tasks_);
    empty_ = faded(QStringLiteral("空白"), this);
    empty_->setObjectName(QStringLiteral("dayPreviewEmpty"));
    column->addWidget(empty_);
    column->addSpacing(6);
    column->addWidget(theme::makeDivider(Qt::Horizontal, this));
    render();
    appointmentsWatch_ = container.watch(weekly_providers::dayAppointmentsProvider(day), this,
                                         [this](const kit::AsyncValue<QList<Appointment>>& value) {
                                           appointments_ = value.valueOr({});
                                           render();
                                         });
    tasksWatch_ = container.watch(weekly_providers::dayTasksProvider(day), this,
                                  [this](const kit::AsyncValue<QList<Task>>& value) {
                                    taskCount_ = 0;
                                    for (const Task& t : value.valueOr({}))
                                      if (t.status != TaskStatus::Cancelled) ++taskCount_;
                                    render();
                                  });
  }

 private:
  void render() {
    while (QLayoutItem* item = lines_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const Appointment& a : appointments_) {
      auto* line = ink_text::label(week_utils::minuteLabel(static_cast<int>(a.startMinute)) + QStringLiteral("–") +
                                       week_utils::minuteLabel(static_cast<int>(a.endMinute)) + QStringLiteral("  ") +
                                       a.title,
                                   13.5, theme::kInk, this);
      line->setObjectName(QStringLiteral("dayPreviewAppointment"));
      lines_->addWidget(line);
    }
    tasks_->setText(QStringLiteral("已排任务 %1 件").arg(taskCount_));
    tasks_->setVisible(taskCount_ > 0);
    empty_->setVisible(appointments_.isEmpty() && taskCount_ == 0);
  }

  QVBoxLayout* lines_ = nullptr;
  QLabel* tasks_ = nullptr;
  QLabel* empty_ = nullptr;
  QList<Appointment> appointments_;
  int taskCount_ = 0;
  kit::Watch appointmentsWatch_;
  kit::Watch tasksWatch_;
};

// Step 1: what already fills the planned week.
class StepCalendar : public QWidget {
 public:
  StepCalendar(const PageContext& ctx, QDate monday, bool forNextWeek, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyPlanningCalendar"));
    const QString p = plannedWord(forNextWeek);
    QVBoxLayout* column = scrolledColumn(this);
    QWidget* body = column->parentWidget();
    column->addWidget(heading(p + QStringLiteral("的约会与已排任务（") + week_utils::weekRangeLabel(monday) +
                                  QStringLiteral("）"),
                              body));
    column->addWidget(faded(QStringLiteral("先看看") + p + QStringLiteral("已经被占掉的时间，再写计划。"), body));
    column->addSpacing(6);
    for (int i = 0; i < 7; ++i) column->addWidget(new DayPreview(ctx.container, week_utils::addDays(monday, i), body));
    column->addStretch(1);
  }
};

// Step 4: the plan stands.
class StepDone : public QWidget {
 public:
  StepDone(kit::Router& router, bool forNextWeek, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("weeklyPlanningDone"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto* tick = new QLabel(QStringLiteral("✓"), this);
    tick->setObjectName(QStringLiteral("weeklyPlanningDoneTick"));
    theme::serifTitleStyle(64, theme::kOchre).apply(tick);
    tick->setAlignment(Qt::AlignCenter);
    column->addWidget(tick);
    auto* title = heading(forNextWeek ? QStringLiteral("下周计划已定") : QStringLiteral("本周计划已定"), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = faded(forNextWeek ? QStringLiteral("下周每天早晨，从周计划里挑出当天的任务。")
                                   : QStringLiteral("每天早晨，从本周计划里挑出当天的任务。"),
                       this, 14);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addSpacing(16);
    auto* go = new QPushButton(forNextWeek ? QStringLiteral("回到本周") : QStringLiteral("开始这一周"), this);
    go->setObjectName(QStringLiteral("weeklyPlanningFinish"));
    go->setFocusPolicy(Qt::TabFocus);
    go->setCursor(Qt::PointingHandCursor);
    theme::setRole(go, "filled");
    go->setMinimumHeight(44);
    kit::Router* r = &router;
    connect(go, &QPushButton::clicked, this, [r] { r->go(QStringLiteral("/weekly")); });
    column->addWidget(go);
    column->addStretch(2);
  }
};

}  // namespace

// ---- the indicator ---------------------------------------------------------------

StepIndicator::StepIndicator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("weeklyPlanningIndicator"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 6, 20, 10);
  row->setSpacing(0);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      auto* line = new JoinLine(this);
      row->addWidget(line, 1, Qt::AlignTop);
    }
    auto* cell = new QWidget(this);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(4);
    auto* dot = new Dot(i + 1, cell);
    column->addWidget(dot, 0, Qt::AlignHCenter);
    auto* label = ink_text::label(QString(), 12, theme::kFadedInk, cell);
    label->setObjectName(QStringLiteral("weeklyPlanningStepLabel"));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    row->addWidget(cell);
    dots_.append(dot);
    labels_.append(label);
  }
}

void StepIndicator::show(int step, bool forNextWeek) {
  const QStringList names = forNextWeek ? QStringList{QStringLiteral("回顾本周"), QStringLiteral("看下周"),
                                                      QStringLiteral("定大石头"), QStringLiteral("写计划")}
                                        : QStringList{QStringLiteral("回顾上周"), QStringLiteral("看本周"),
                                                      QStringLiteral("定大石头"), QStringLiteral("写计划")};
  for (int i = 0; i < 4; ++i) {
    const int phase = i < step ? -1 : (i == step ? 0 : 1);
    static_cast<Dot*>(dots_[i])->setPhase(phase);
    labels_[i]->setText(names[i]);
    ink_text::style(labels_[i], 12, phase == 0 ? theme::kSealRed : theme::kFadedInk, phase == 0 ? 600 : 400);
    labels_[i]->setAccessibleDescription(phase == 0 ? QStringLiteral("当前步骤") : (phase < 0 ? QStringLiteral("已完成") : QString()));
  }
}

QStringList StepIndicator::labels() const {
  QStringList out;
  for (QLabel* l : labels_) out.append(l->text());
  return out;
}

// ---- the plan step --------------------------------------------------------------------

StepWritePlan::StepWritePlan(const PageContext& ctx, QDate week, bool forNextWeek, QWidget* parent)
    : QWidget(parent), week_(week), bars_(&ctx.snackBars) {
  setObjectName(QStringLiteral("weeklyPlanningPlan"));
  repo_ = ctx.container.readShared(weekRepoProvider);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->addWidget(heading(QStringLiteral("写下") + plannedWord(forNextWeek) + QStringLiteral("计划"), this), 1);
  savedLabel_ = ink_text::label(QString(), 12, theme::kFadedInk, this);
  savedLabel_->setObjectName(QStringLiteral("weekPlanSaved"));
  top->addWidget(savedLabel_);
  column->addLayout(top);
  column->addWidget(faded(QStringLiteral("随意写：想做的事、想推进的方向。每天早晨再从这里挑当天的任务。"), this));
  column->addSpacing(6);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("weekPlanPanel"));
  theme::setRole(panel, "card");
  auto* inside = new QVBoxLayout(panel);
  inside->setContentsMargins(0, 0, 0, 0);
  loading_ = page_scaffold::loadingPane(panel);
  inside->addWidget(loading_);
  editor_ = new RuledPaperEditor(
      QStringLiteral("写下") + (forNextWeek ? QStringLiteral("下周") : QStringLiteral("这周")) + QStringLiteral("要做的事…"),
      panel);
  editor_->setObjectName(QStringLiteral("weekPlanInput"));
  editor_->hide();
  inside->addWidget(editor_, 1);
  column->addWidget(panel, 1);

  editor_->setOnChanged([this](const QString&) {
    autosave_ = kit::Clock::current().schedule(kAutosaveMs, this, [this] {
      autosave_.cancel();
      save();
    });
  });
  // A failed read leaves the progress line: writing over a plan that could
  // not be read would lose it.
  auto note = kit::attempt([&] { return repo_->noteForWeek(week_); });
  kit::onSettled(note, this, [this](kit::Result<std::optional<WeeklyNote>> found) {
    if (!found) {
      if (bars_) bars_->show(QStringLiteral("读取失败：") + found.error().message);
      return;
    }
    const QString text = found.value() ? found.value()->plan : QString();
    loaded_ = true;
    lastSaved_ = text;
    editor_->setText(text);
    loading_->hide();
    editor_->show();
  });
}

StepWritePlan::~StepWritePlan() {
  autosave_.cancel();
  if (!isDirty()) return;
  // The step is going (another step, another week, the flow closed): the
  // text goes into the week it was written for, without the step.
  auto written = kit::attempt([&] { return repo_->upsertPlan(week_, editor_->text()); });
  if (kit::SnackBarHost* bars = bars_.data()) {
    kit::onSettled(written, bars, [bars](kit::Result<void> done) {
      if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
    });
  }
}

bool StepWritePlan::isDirty() const {
  if (!loaded_) return false;
  const QString text = editor_->text();
  if (text == lastSaved_) return false;
  // Spaces typed into an empty plan are not a plan; emptying a written one is a change.
  return !lastSaved_.isEmpty() || !text.trimmed().isEmpty();
}

QString StepWritePlan::savedLabel() const { return savedLabel_->text(); }

void StepWritePlan::save() {
  if (!isDirty()) return;
  const QString text = editor_->text();
  auto written = kit::attempt([&] { return repo_->upsertPlan(week_, text); });
  kit::onSettled(written, this, [this, text](kit::Result<void> done) {
    if (!done) {
      // The text stays in the field and unsaved; the next pause tries again.
      if (bars_) write_failure::report(*bars_, write_failure::kSave, done.error());
      return;
    }
    lastSaved_ = text;
    savedAt_ = kit::Clock::current().now();
    savedLabel_->setText(QStringLiteral("已保存 ") + savedAt_->toString(QStringLiteral("HH:mm")));
    emit saved();
  });
}

}  // namespace weekly_planning

using namespace weekly_planning;

// ---- the page --------------------------------------------------------------------------

WeeklyPlanningFlowPage::WeeklyPlanningFlowPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("weeklyPlanningFlowPage"));
  const QDate day = today();
  thisWeek_ = OrvantaDateExt::weekStart(day);
  targetWeek_ = targetWeekFor(day);
  drafts_ = new big_rocks::RockDrafts(ctx_.container, this);

  QVBoxLayout* column = page_scaffold::barPage(this, QStringLiteral("周计划"), nullptr);
  auto* bar = column->itemAt(0)->widget();
  auto* barRow = static_cast<QBoxLayout*>(bar->layout());
  auto* close = new QToolButton(bar);
  close->setObjectName(QStringLiteral("weeklyPlanningClose"));
  close->setIcon(ink_icons::icon(ink_icons::Kind::Close, theme::kInk, 22));
  close->setIconSize(QSize(22, 22));
  close->setToolTip(QStringLiteral("关闭"));
  close->setAccessibleName(QStringLiteral("关闭"));
  close->setFocusPolicy(Qt::TabFocus);
  close->setCursor(Qt::PointingHandCursor);
  theme::setRole(close, "back");
  barRow->insertWidget(0, close);
  connect(close, &QToolButton::clicked, this, &WeeklyPlanningFlowPage::exit);
  skip_ = new QPushButton(QStringLiteral("跳过"), bar);
  skip_->setObjectName(QStringLiteral("weeklyPlanningSkip"));
  skip_->setFocusPolicy(Qt::TabFocus);
  skip_->setCursor(Qt::PointingHandCursor);
  theme::setRole(skip_, "fadedText");
  skip_->setFont(ink_text::font(14));
  page_scaffold::barActions(this)->addWidget(skip_);
  connect(skip_, &QPushButton::clicked, this, &WeeklyPlanningFlowPage::exit);

  // The switcher: one pill, two options, the target week's filled.
  switcher_ = new QWidget(this);
  switcher_->setObjectName(QStringLiteral("weeklyPlanningSwitcher"));
  auto* pill = new QHBoxLayout(switcher_);
  pill->setContentsMargins(20, 10, 20, 4);
  pill->setSpacing(0);
  pill->addStretch(1);
  planThis_ = new QPushButton(QStringLiteral("计划本周"), switcher_);
  planThis_->setObjectName(QStringLiteral("planThisWeek"));
  planThis_->setProperty("segment", QStringLiteral("first"));
  planNext_ = new QPushButton(QStringLiteral("计划下周"), switcher_);
  planNext_->setObjectName(QStringLiteral("planNextWeek"));
  planNext_->setProperty("segment", QStringLiteral("last"));
  for (QPushButton* b : {planThis_, planNext_}) {
    b->setCheckable(true);
    b->setProperty("filled", true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumWidth(104);
    theme::setRole(b, "segment");
    b->setFont(ink_text::font(13));
    pill->addWidget(b);
    // A click and the toggle action of assistive technology both arrive here.
    connect(b, &QPushButton::toggled, this, [this, b](bool) {
      if (showingSwitch_) return;
      const bool wantsNext = b == planNext_;
      showStep();  // the options show the target week until it changes
      switchTargetWeek(wantsNext);
    });
  }
  pill->addStretch(1);
  column->addWidget(switcher_);
  indicator_ = new StepIndicator(this);
  column->addWidget(indicator_);
  topDivider_ = theme::makeDivider(Qt::Horizontal, this);
  column->addWidget(topDivider_);

  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(content_, 1);

  bottom_ = new QWidget(this);
  bottom_->setObjectName(QStringLiteral("weeklyPlanningBottomRow"));
  auto* bottom = new QVBoxLayout(bottom_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  bottom->addWidget(theme::makeDivider(Qt::Horizontal, bottom_));
  const page_scaffold::StepButtons buttons = page_scaffold::stepButtons(bottom, QStringLiteral("weeklyPlanning"), bottom_);
  back_ = buttons.back;
  next_ = buttons.next;
  theme::setRole(back_, "outlinedSeal");
  column->addWidget(bottom_);
  connect(back_, &QPushButton::clicked, this, &WeeklyPlanningFlowPage::back);
  connect(next_, &QPushButton::clicked, this, &WeeklyPlanningFlowPage::next);
  ctx_.snackBars.addBottomObstacle(bottom_);

  view_ = buildStep();
  content_->addWidget(view_);
  showStep();
}

WeeklyPlanningFlowPage::~WeeklyPlanningFlowPage() {
  // The plan step saves into its week as it goes; it must go while the
  // repositories it writes through are still there.
  delete view_;
}

QDate WeeklyPlanningFlowPage::prevWeek() const { return week_utils::addDays(targetWeek_, -7); }

QWidget* WeeklyPlanningFlowPage::buildStep() {
  const bool nextWeek = forNextWeek();
  switch (step_) {
    case 0: return new StepReview(ctx_, prevWeek(), nextWeek, this);
    case 1: return new StepCalendar(ctx_, targetWeek_, nextWeek, this);
    case 2: return new big_rocks::StepRocks(ctx_.container, *drafts_, targetWeek_, nextWeek, this);
    case 3: return new StepWritePlan(ctx_, targetWeek_, nextWeek, this);
    default: return new StepDone(ctx_.router, nextWeek, this);
  }
}

void WeeklyPlanningFlowPage::showStep() {
  const bool working = step_ < kDoneStep;
  skip_->setVisible(working);
  switcher_->setVisible(working);
  indicator_->setVisible(working);
  topDivider_->setVisible(working);
  bottom_->setVisible(working);
  showingSwitch_ = true;
  planThis_->setChecked(!forNextWeek());
  planNext_->setChecked(forNextWeek());
  showingSwitch_ = false;
  indicator_->show(step_, forNextWeek());
  back_->setVisible(step_ > 0);
  next_->setText(step_ == 3 ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

void WeeklyPlanningFlowPage::clearFocus() {
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

void WeeklyPlanningFlowPage::endBusy() {
  busy_ = false;
  emit settled();
}

void WeeklyPlanningFlowPage::next() {
  if (busy_ || step_ >= kDoneStep) return;
  clearFocus();
  auto advance = [this] {
    ++step_;
    delete view_;  // a plan step saves into its own week as it goes
    view_ = buildStep();
    content_->addWidget(view_);
    showStep();
  };
  if (step_ == 1 || step_ == 2) {
    busy_ = true;
    const bool merging = step_ == 1;
    auto done = [this, advance, merging](kit::Result<void> result) {
      if (!result) {
        // The step stays, with everything the user chose; a second press tries again.
        if (merging) {
          ctx_.snackBars.show(QStringLiteral("读取失败：") + result.error().message);
        } else {
          write_failure::report(ctx_.snackBars, write_failure::kSave, result.error());
        }
      } else {
        advance();
      }
      endBusy();
    };
    if (merging) {
      drafts_->mergeExternalRocks(targetWeek_, done);
    } else {
      drafts_->saveRocks(targetWeek_, done);
    }
    return;
  }
  advance();
  emit settled();
}

void WeeklyPlanningFlowPage::back() {
  if (busy_ || step_ == 0 || step_ >= kDoneStep) return;
  clearFocus();
  --step_;
  delete view_;
  view_ = buildStep();
  content_->addWidget(view_);
  showStep();
}

void WeeklyPlanningFlowPage::exit() {
  if (ctx_.router.canPop()) {
    ctx_.router.pop();
  } else {
    ctx_.router.go(QStringLiteral("/weekly"));
  }
}

void WeeklyPlanningFlowPage::switchTargetWeek(bool nextWeek) {
  if (busy_ || nextWeek == forNextWeek() || step_ >= kDoneStep) return;
  clearFocus();
  targetWeek_ = nextWeek ? week_utils::addDays(thisWeek_, 7) : thisWeek_;
  drafts_->dropExternalDrafts();
  delete view_;  // a plan step saves into the week it was showing
  view_ = buildStep();
  content_->addWidget(view_);
  showStep();

  // The rocks this flow wrote follow the week; on the rocks step the new
  // week's stored rocks come in at once.
  busy_ = true;
  const QDate monday = targetWeek_;
  drafts_->retargetRocks(monday, [this, monday](kit::Result<void> moved) {
    if (!moved) {
      write_failure::report(ctx_.snackBars, write_failure::kSave, moved.error());
      return endBusy();
    }
    if (step_ != 2 || targetWeek_ != monday) return endBusy();
    drafts_->mergeExternalRocks(monday, [this](kit::Result<void> merged) {
      if (!merged) ctx_.snackBars.show(QStringLiteral("读取失败：") + merged.error().message);
      endBusy();
    });
  });
}
