#include "features/values/values_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <functional>
#include <memory>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/tap_area.h"
#include "data/repos/goal_repo.h"
#include "features/more/page_bar.h"
#include "features/values/values_dialogs.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

// The live values by rank and the live, unarchived goals by id; they go when
// the page goes.
const auto valuesProvider = kit::streamProvider<QList<GoverningValue>>(
    [](kit::Ref& ref) { return ref.read(goalRepoProvider).watchValues(); }, kit::AutoDispose);
const auto goalsProvider = kit::streamProvider<QList<Goal>>(
    [](kit::Ref& ref) { return ref.read(goalRepoProvider).watchActiveGoals(); }, kit::AutoDispose);

const QColor kGold{0xA8, 0x86, 0x3C};

QLabel* serifLabel(const QString& text, double size, QWidget* parent, const QColor& color = theme::kInk) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  theme::serifTitleStyle(size, color).apply(label);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return label;
}

QToolButton* newMenuButton(const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(QStringLiteral("⋮"));
  button->setToolTip(tooltip);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; color: %1; font-size: 18px; padding: 2px 6px; }")
                            .arg(theme::kFadedInk.name()));
  return button;
}

kit::PopupMenu* newMenu(QWidget* anchor, const QString& name) {
  auto* menu = new kit::PopupMenu(anchor->window());
  menu->setObjectName(name);
  menu->setBackground(theme::kRaisedPaper);
  return menu;
}

void popupBelow(kit::PopupMenu* menu, QWidget* anchor) {
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

kit::PopupMenuEntry menuEntry(const QString& value, const QString& label, const QColor& color = theme::kInk) {
  return kit::PopupMenuEntry{value, QString(), color, label, color};
}

// Six dots; pressing and dragging here (and only here) moves the card.
class DragHandle : public QWidget {
 public:
  DragHandle(values_page_detail::ValuesList* list, values_page_detail::ValueCard* card, QWidget* parent)
      : QWidget(parent), list_(list), card_(card) {
    setObjectName(QStringLiteral("dragHandle"));
    setFixedSize(24, 32);
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kFadedInk);
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 2; ++c) p.drawEllipse(QPointF(8.5 + c * 7, 9.5 + row * 6.5), 1.6, 1.6);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    dragging_ = true;
    list_->beginDrag(card_);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    event->accept();
    list_->dragTo(event->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    dragging_ = false;
    list_->endDrag();
  }

 private:
  values_page_detail::ValuesList* list_;
  values_page_detail::ValueCard* card_;
  bool dragging_ = false;
};

// The chevron that turns half a turn in 200 ms as the card opens.
class ExpandArrow : public QWidget {
 public:
  explicit ExpandArrow(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("expandArrow"));
    setFixedSize(24, 24);
    animation_->setDuration(200);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      angle_ = v.toReal();
      QWidget::update();
    });
  }
  void turnTo(qreal target) {
    animation_->stop();
    animation_->setStartValue(angle_);
    animation_->setEndValue(target);
    target_ = target;
    animation_->start();
  }
  qreal target() const { return target_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle_);
    p.setPen(QPen(theme::kFadedInk, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(-5, -2.5), QPointF(0, 2.5), QPointF(5, -2.5)}));
  }

 private:
  QVariantAnimation* animation_;
  qreal angle_ = 0;
  qreal target_ = 0;
};

}  // namespace

namespace values_page_detail {

// ---- goal tile -------------------------------------------------------------

GoalTile::GoalTile(const Goal& goal, QWidget* parent) : QWidget(parent), goal_(goal) {
  setObjectName(QStringLiteral("goalTile:%1").arg(goal.id));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* tap = new TapArea(this);
  auto* tapRow = new QHBoxLayout(tap);
  tapRow->setContentsMargins(16, 8, 4, 8);
  tapRow->setSpacing(14);
  auto* flag = new QLabel(tap);
  flag->setPixmap(ink_icons::pixmap(ink_icons::Kind::Flag, kGold, 20, 2.0));
  tapRow->addWidget(flag);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = ink_text::label(goal.title, 15, theme::kInk, tap);
  title->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(ink_text::label(subtitleText(), 12.5, theme::kFadedInk, tap));
  tapRow->addLayout(texts, 1);
  row->addWidget(tap, 1);
  connect(tap, &TapArea::tapped, this, [this] { emit tapped(goal_.id); });

  menu_ = newMenuButton(QStringLiteral("目标操作"), this);
  row->addWidget(menu_);
  connect(menu_, &QToolButton::clicked, this, &GoalTile::openMenu);
}

QString GoalTile::subtitleText() const {
  QStringList parts;
  parts << (goal_.type == GoalType::Long ? QStringLiteral("长期") : QStringLiteral("中期"));
  if (goal_.deadline) parts << QStringLiteral("截止 ") + chineseDate(*goal_.deadline);
  parts << QStringLiteral("进度 %1%").arg(goal_.progress);
  return parts.join(QStringLiteral(" · "));
}

void GoalTile::openMenu() {
  auto* menu = newMenu(this, QStringLiteral("goalMenu"));
  menu->addEntry(menuEntry(goal_menu::key(GoalMenuAction::Done), QStringLiteral("标记完成")));
  menu->addEntry(menuEntry(goal_menu::key(GoalMenuAction::Archive), QStringLiteral("归档")));
  menu->addDivider();
  menu->addEntry(menuEntry(goal_menu::key(GoalMenuAction::Delete), QStringLiteral("删除"), theme::kSealRed));
  QPointer<GoalTile> self(this);
  const qint64 id = goal_.id;
  connect(menu, &kit::PopupMenu::triggered, this, [self, id](const QString& key) {
    const auto action = goal_menu::fromKey(key);
    if (self && action) emit self->actionChosen(id, *action);
  });
  popupBelow(menu, menu_);
}

// ---- value card ------------------------------------------------------------

ValueCard::ValueCard(const GoverningValue& value, ValuesList* list, QWidget* parent) : QFrame(parent), value_(value) {
  setObjectName(QStringLiteral("value-%1").arg(value.id));
  theme::setRole(this, "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(6, 6, 8, 6);
  headerRow->setSpacing(6);
  handle_ = new DragHandle(list, this, header);
  headerRow->addWidget(handle_, 0, Qt::AlignTop);

  // The title area toggles the card, as an expandable tile does.
  auto* toggle = new TapArea(header);
  toggle->setObjectName(QStringLiteral("valueCardHeader"));
  auto* texts = new QVBoxLayout(toggle);
  texts->setContentsMargins(4, 2, 4, 2);
  texts->setSpacing(3);
  name_ = serifLabel(value.name, 18, toggle);
  name_->setWordWrap(true);
  texts->addWidget(name_);
  statement_ = new kit::ElidedLabel(toggle);
  statement_->setObjectName(QStringLiteral("valueStatement"));
  ink_text::style(statement_, 13.5, theme::kFadedInk);
  statement_->setLineHeight(1.5);
  statement_->setMaxLines(2);
  texts->addWidget(statement_);
  count_ = ink_text::label(QString(), 12, theme::kFadedInk, toggle);
  count_->setObjectName(QStringLiteral("valueGoalCount"));
  texts->addWidget(count_);
  for (auto* child : toggle->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerRow->addWidget(toggle, 1);
  connect(toggle, &TapArea::tapped, this, [this] { setExpanded(!expanded_); });

  menu_ = newMenuButton(QStringLiteral("更多操作"), header);
  headerRow->addWidget(menu_, 0, Qt::AlignTop);
  connect(menu_, &QToolButton::clicked, this, &ValueCard::openMenu);
  arrow_ = new ExpandArrow(header);
  headerRow->addWidget(arrow_, 0, Qt::AlignTop);
  col->addWidget(header);

  body_ = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body_);
  bodyCol->setContentsMargins(8, 0, 8, 6);
  bodyCol->setSpacing(0);
  auto* tilesHolder = new QWidget(body_);
  tiles_ = new QVBoxLayout(tilesHolder);
  tiles_->setContentsMargins(0, 0, 0, 0);
  tiles_->setSpacing(0);
  bodyCol->addWidget(tilesHolder);
  emptyGoals_ = ink_text::label(QStringLiteral("还没有目标。目标是价值观的落脚点。"), 13, theme::kFadedInk, body_);
  emptyGoals_->setContentsMargins(16, 8, 16, 8);
  bodyCol->addWidget(emptyGoals_);
  addGoal_ = new QPushButton(ink_icons::icon(ink_icons::Kind::Plus, theme::kSealRed, 16), QStringLiteral("添加目标"),
                             body_);
  addGoal_->setObjectName(QStringLiteral("addGoalButton"));
  theme::setRole(addGoal_, "text");
  addGoal_->setFocusPolicy(Qt::NoFocus);
  addGoal_->setCursor(Qt::PointingHandCursor);
  addGoal_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kSealRed.name()));
  bodyCol->addWidget(addGoal_, 0, Qt::AlignLeft);
  connect(addGoal_, &QPushButton::clicked, this, [this] { emit addGoalRequested(value_.id); });
  body_->setVisible(false);
  col->addWidget(body_);

  setValue(value, {});
}

void ValueCard::setValue(const GoverningValue& value, const QList<Goal>& goals) {
  value_ = value;
  goals_ = goals;
  name_->setText(value.name);
  statement_->setText(value.statement);
  statement_->setVisible(!value.statement.isEmpty());
  count_->setText(QStringLiteral("%1 个目标").arg(goals.size()));

  while (QLayoutItem* item = tiles_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const Goal& goal : goals) {
    auto* tile = new GoalTile(goal, tiles_->parentWidget());
    connect(tile, &GoalTile::tapped, this, &ValueCard::goalTapped);
    connect(tile, &GoalTile::actionChosen, this, &ValueCard::goalAction);
    tiles_->addWidget(tile);
  }
  emptyGoals_->setVisible(goals.isEmpty());
}

QList<GoalTile*> ValueCard::goalTiles() const {
  QList<GoalTile*> out;
  for (int i = 0; i < tiles_->count(); ++i)
    if (auto* tile = qobject_cast<GoalTile*>(tiles_->itemAt(i)->widget())) out << tile;
  return out;
}

void ValueCard::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  statement_->setMaxLines(expanded ? 0 : 2);
  body_->setVisible(expanded);
  static_cast<ExpandArrow*>(arrow_)->turnTo(expanded ? 180 : 0);
}

qreal ValueCard::arrowAngle() const { return static_cast<ExpandArrow*>(arrow_)->target(); }

void ValueCard::openMenu() {
  auto* menu = newMenu(this, QStringLiteral("valueMenu"));
  menu->addEntry(menuEntry(QStringLiteral("edit"), QStringLiteral("编辑")));
  menu->addDivider();
  menu->addEntry(menuEntry(QStringLiteral("delete"), QStringLiteral("删除"), theme::kSealRed));
  QPointer<ValueCard> self(this);
  connect(menu, &kit::PopupMenu::triggered, this, [self](const QString& action) {
    if (!self) return;
    if (action == QStringLiteral("edit")) emit self->editRequested(self->value_.id);
    if (action == QStringLiteral("delete")) emit self->deleteRequested(self->value_.id);
  });
  popupBelow(menu, menu_);
}

// ---- uncategorised section -------------------------------------------------

UncategorizedSection::UncategorizedSection(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("uncategorizedSection"));
  theme::setRole(this, "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(8, 12, 8, 8);
  col->setSpacing(4);
  auto* heading = serifLabel(QStringLiteral("未分类目标"), 16, this);
  heading->setContentsMargins(8, 0, 8, 0);
  col->addWidget(heading);
  auto* hint = ink_text::label(QStringLiteral("建议把它们挂到一条价值观下，让每个目标都有归属。"), 12.5, theme::kFadedInk, this);
  hint->setWordWrap(true);
  hint->setContentsMargins(8, 0, 8, 4);
  col->addWidget(hint);
  auto* holder = new QWidget(this);
  tiles_ = new QVBoxLayout(holder);
  tiles_->setContentsMargins(0, 0, 0, 0);
  tiles_->setSpacing(0);
  col->addWidget(holder);
}

void UncategorizedSection::setGoals(const QList<Goal>& goals) {
  while (QLayoutItem* item = tiles_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const Goal& goal : goals) {
    auto* tile = new GoalTile(goal, tiles_->parentWidget());
    connect(tile, &GoalTile::tapped, this, &UncategorizedSection::goalTapped);
    connect(tile, &GoalTile::actionChosen, this, &UncategorizedSection::goalAction);
    tiles_->addWidget(tile);
  }
}

QList<GoalTile*> UncategorizedSection::goalTiles() const {
  QList<GoalTile*> out;
  for (int i = 0; i < tiles_->count(); ++i)
    if (auto* tile = qobject_cast<GoalTile*>(tiles_->itemAt(i)->widget())) out << tile;
  return out;
}

// ---- list ------------------------------------------------------------------

ValuesList::ValuesList(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  // Cards sit 16 in from the sides and 6 apart from each other's edges
  // (12 between two); room under the last one for the floating button.
  outer->setContentsMargins(theme::kCardMargins.left(), 8, theme::kCardMargins.right(), 88);
  outer->setSpacing(theme::kCardMargins.top() + theme::kCardMargins.bottom());
  auto* holder = new QWidget(this);
  column_ = new QVBoxLayout(holder);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(theme::kCardMargins.top() + theme::kCardMargins.bottom());
  outer->addWidget(holder);
  uncategorized_ = new UncategorizedSection(this);
  uncategorized_->setVisible(false);
  connect(uncategorized_, &UncategorizedSection::goalTapped, this, &ValuesList::goalTapped);
  connect(uncategorized_, &UncategorizedSection::goalAction, this, &ValuesList::goalAction);
  outer->addWidget(uncategorized_);
  outer->addStretch(1);
}

void ValuesList::setValues(const QList<GoverningValue>& values, const QList<Goal>& goals) {
  QMap<qint64, ValueCard*> byId;
  for (ValueCard* card : cards_) byId.insert(card->valueId(), card);
  QSet<qint64> liveIds;
  for (const auto& v : values) liveIds.insert(v.id);

  QList<ValueCard*> ordered;
  for (const GoverningValue& value : values) {
    ValueCard* card = byId.take(value.id);
    if (!card) {
      card = new ValueCard(value, this, column_->parentWidget());
      connect(card, &ValueCard::editRequested, this, &ValuesList::editRequested);
      connect(card, &ValueCard::deleteRequested, this, &ValuesList::deleteRequested);
      connect(card, &ValueCard::addGoalRequested, this, &ValuesList::addGoalRequested);
      connect(card, &ValueCard::goalTapped, this, &ValuesList::goalTapped);
      connect(card, &ValueCard::goalAction, this, &ValuesList::goalAction);
    }
    QList<Goal> own;
    for (const Goal& goal : goals)
      if (goal.valueId && *goal.valueId == value.id) own << goal;
    card->setValue(value, own);
    ordered << card;
  }
  for (ValueCard* gone : byId) {
    column_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  for (int i = 0; i < ordered.size(); ++i) {
    if (column_->indexOf(ordered[i]) != i) {
      column_->removeWidget(ordered[i]);
      column_->insertWidget(i, ordered[i]);
    }
    ordered[i]->show();
  }
  cards_ = ordered;

  // A goal whose value is gone but was never detached (it can arrive by
  // sync) still belongs somewhere: with the goals that have no value.
  QList<Goal> loose;
  for (const Goal& goal : goals)
    if (!goal.valueId || !liveIds.contains(*goal.valueId)) loose << goal;
  uncategorized_->setGoals(loose);
  uncategorized_->setVisible(!loose.isEmpty());
}

void ValuesList::beginDrag(ValueCard* card) {
  dragged_ = card;
  dragFrom_ = static_cast<int>(cards_.indexOf(card));
  card->setProperty("dragging", true);
  card->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; }").arg(card->objectName(), theme::kSealRed.name()));
}

void ValuesList::dragTo(QPoint globalPos) {
  if (!dragged_) return;
  const int y = column_->parentWidget()->mapFromGlobal(globalPos).y();
  int target = 0;
  for (ValueCard* card : cards_) {
    if (card == dragged_) continue;
    if (card->geometry().center().y() < y) ++target;
  }
  const int current = static_cast<int>(cards_.indexOf(dragged_));
  if (target == current) return;
  cards_.move(current, target);
  column_->removeWidget(dragged_);
  column_->insertWidget(target, dragged_);
  column_->activate();
}

void ValuesList::endDrag() {
  if (!dragged_) return;
  QPointer<ValueCard> card = dragged_;
  const int from = dragFrom_;
  const int to = static_cast<int>(cards_.indexOf(card));
  dragged_ = nullptr;
  dragFrom_ = -1;
  card->setStyleSheet(QString());
  if (from >= 0 && to >= 0 && from != to) emit reordered(from, to);
  emit dragFinished();
}

}  // namespace values_page_detail

// ---- page ------------------------------------------------------------------

using values_page_detail::ValueCard;
using values_page_detail::ValuesList;

const QList<ValuesPage::Sample>& ValuesPage::samples() {
  static const QList<Sample> list = {
      {QStringLiteral("健康"), QStringLiteral("身体是一切的本钱。规律运动、充足睡眠，让我有精力去做真正重要的事。")},
      {QStringLiteral("家庭"), QStringLiteral("家人是我最深的牵挂。再忙，也要留出高质量的陪伴时间。")},
      {QStringLiteral("专业成长"), QStringLiteral("持续精进专业能力，做出让自己骄傲的作品。")},
  };
  return list;
}

ValuesPage::ValuesPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  auto* col = page_bar::column(this, QStringLiteral("价值观与目标"), page_bar::backOrMore(ctx_.router));

  stack_ = new QStackedWidget(this);
  col->addWidget(stack_, 1);

  loading_ = page_bar::loadingPane(stack_);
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
    auto* heading = serifLabel(QStringLiteral("治理价值观"), 26, empty_);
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
    sampleButton_->setFocusPolicy(Qt::NoFocus);
    sampleButton_->setMinimumHeight(40);
    l->addWidget(sampleButton_, 0, Qt::AlignHCenter);
    writeOwn_ = new QPushButton(QStringLiteral("自己写一条"), empty_);
    writeOwn_->setObjectName(QStringLiteral("writeOwnButton"));
    writeOwn_->setFocusPolicy(Qt::NoFocus);
    writeOwn_->setMinimumHeight(40);
    writeOwn_->setMinimumWidth(140);
    // The theme's outlined button, drawn in seal red.
    writeOwn_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 17px; min-height: 34px; padding: 0 20px; }")
                                 .arg(theme::kSealRed.name()));
    l->addWidget(writeOwn_, 0, Qt::AlignHCenter);
    l->addStretch(2);
    connect(sampleButton_, &QPushButton::clicked, this, &ValuesPage::addSamples);
    connect(writeOwn_, &QPushButton::clicked, this, [this] { addOrEditValue(); });
  }
  stack_->addWidget(empty_);

  auto* scroll = new QScrollArea(stack_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new ValuesList(scroll);
  scroll->setWidget(list_);
  listPage_ = scroll;
  stack_->addWidget(listPage_);
  connect(list_, &ValuesList::reordered, this, &ValuesPage::reorder);
  // Whatever the streams delivered while a card was held is shown now.
  connect(list_, &ValuesList::dragFinished, this, [this] {
    if (!reordering_) render();
  });
  connect(list_, &ValuesList::editRequested, this, [this](qint64 id) {
    if (auto value = shownValue(id)) addOrEditValue(value);
  });
  connect(list_, &ValuesList::deleteRequested, this, &ValuesPage::confirmDelete);
  connect(list_, &ValuesList::addGoalRequested, this, &ValuesPage::addGoal);
  connect(list_, &ValuesList::goalAction, this, &ValuesPage::onGoalAction);
  connect(list_, &ValuesList::goalTapped, this,
          [this](qint64 goalId) { ctx_.router.push(QStringLiteral("/goal/%1").arg(goalId)); });

  fab_ = new QPushButton(ink_icons::icon(ink_icons::Kind::Plus, theme::kPaper, 18), QStringLiteral("添加价值观"), this);
  fab_->setObjectName(QStringLiteral("addValueFab"));
  theme::setRole(fab_, "fab");
  fab_->setFocusPolicy(Qt::NoFocus);
  fab_->setCursor(Qt::PointingHandCursor);
  fab_->setMinimumHeight(48);
  fab_->setStyleSheet(QStringLiteral("padding: 0 20px;"));
  fab_->hide();
  connect(fab_, &QPushButton::clicked, this, [this] { addOrEditValue(); });

  valuesWatch_ = ctx_.container.watch(valuesProvider, this, [this](const kit::AsyncValue<QList<GoverningValue>>& v) {
    values_ = v;
    render();
  });
  goalsWatch_ = ctx_.container.watch(goalsProvider, this, [this](const kit::AsyncValue<QList<Goal>>& g) {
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
  return View::Loading;
}

ValueCard* ValuesPage::cardFor(qint64 valueId) const {
  for (ValueCard* card : list_->cards())
    if (card->valueId() == valueId) return card;
  return nullptr;
}

std::optional<GoverningValue> ValuesPage::shownValue(qint64 id) const {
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
    stack_->setCurrentWidget(empty_);
  } else {
    list_->setValues(values_.value(), goals_);
    stack_->setCurrentWidget(listPage_);
    showFab = true;
  }
  fab_->setVisible(showFab);
  if (showFab) placeFab();
}

void ValuesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFab();
}

void ValuesPage::placeFab() {
  fab_->adjustSize();
  fab_->move(width() - fab_->width() - 16, height() - fab_->height() - 16);
  fab_->raise();
}

void ValuesPage::addOrEditValue(std::optional<GoverningValue> value) {
  QPointer<ValuesPage> self(this);
  auto* dialog = new ValueDialog(value, [self, value](std::optional<ValueDialog::Answer> answer) {
    if (!self || !answer) return;
    auto& repo = self->ctx_.container.read(goalRepoProvider);
    if (value) {
      kit::onSettled(repo.updateValue(value->id, ValueUpdate{answer->name, answer->statement, std::nullopt}), self,
                     [](kit::Result<int>) {});
      return;
    }
    kit::onSettled(repo.appendValue(answer->name, answer->statement), self, [](kit::Result<qint64>) {});
  }, this);
  dialog->open();
}

void ValuesPage::addSamples() {
  if (addingSamples_) return;
  addingSamples_ = true;
  sampleButton_->setEnabled(false);
  QPointer<ValuesPage> self(this);
  QList<NewValue> values;
  for (const Sample& sample : samples()) values << NewValue{sample.name, sample.statement};
  // One transaction: the three are added together or not at all.
  kit::onSettled(ctx_.container.read(goalRepoProvider).addValues(values), self,
                 [self](kit::Result<QList<qint64>> added) {
    self->addingSamples_ = false;
    self->sampleButton_->setEnabled(true);
    if (!added) return;
    self->ctx_.snackBars.hideCurrent();
    self->ctx_.snackBars.show(QStringLiteral("已添加示例价值观，点击卡片即可修改"));
  });
}

void ValuesPage::reorder(int from, int to) {
  const auto* shown = values_.valueIfAny();
  if (!shown || from == to || from < 0 || to < 0 || from >= shown->size() || to >= shown->size()) {
    render();
    return;
  }
  QList<GoverningValue> order = *shown;
  order.move(from, to);
  // One write at a time, in list order, and only where the rank differs.
  QList<std::pair<qint64, qint64>> writes;
  for (int i = 0; i < order.size(); ++i)
    if (order[i].rank != i) writes << std::pair<qint64, qint64>{order[i].id, i};
  reordering_ = true;
  QPointer<ValuesPage> self(this);
  auto step = std::make_shared<std::function<void(int)>>();
  std::weak_ptr<std::function<void(int)>> weakStep = step;
  *step = [self, weakStep, writes](int i) {
    if (!self) return;
    if (i == writes.size()) {
      self->reordering_ = false;
      self->render();
      return;
    }
    auto& repo = self->ctx_.container.read(goalRepoProvider);
    kit::onSettled(repo.updateValue(writes[i].first, ValueUpdate{std::nullopt, std::nullopt, writes[i].second}), self,
                   [self, step = weakStep.lock(), i](kit::Result<int> done) {
                     if (!done) {
                       // The stored order stands; show it again.
                       self->reordering_ = false;
                       self->render();
                       return;
                     }
                     (*step)(i + 1);
                   });
  };
  (*step)(0);
}

void ValuesPage::confirmDelete(qint64 valueId) {
  ValueCard* card = cardFor(valueId);
  if (!card) return;
  const QString name = card->value().name;
  const int goals = card->goalCount();
  const QString text = goals > 0 ? QStringLiteral("删除后，旗下 %1 个目标将变为未分类。").arg(goals)
                                 : QStringLiteral("确定删除这条价值观吗？");
  QPointer<ValuesPage> self(this);
  auto* box = new ConfirmDialog(QStringLiteral("删除「%1」").arg(name), text, QStringLiteral("取消"),
                                QStringLiteral("删除"), [self, valueId](bool confirmed) {
    if (!self || !confirmed) return;
    auto& repo = self->ctx_.container.read(goalRepoProvider);
    kit::onSettled(repo.deleteValue(valueId), self, [self](kit::Result<void> done) {
      if (!done) return;
      self->ctx_.snackBars.hideCurrent();
      self->ctx_.snackBars.show(QStringLiteral("已删除价值观"));
    });
  }, this);
  box->setObjectName(QStringLiteral("deleteValueConfirm"));
  box->open();
}

void ValuesPage::addGoal(qint64 valueId) {
  QPointer<ValuesPage> self(this);
  auto* dialog = new GoalDialog([self, valueId](std::optional<GoalDialog::Answer> answer) {
    if (!self || !answer) return;
    auto& repo = self->ctx_.container.read(goalRepoProvider);
    kit::onSettled(repo.addGoal(answer->title, answer->type, valueId, answer->deadline), self,
                   [](kit::Result<qint64>) {});
  }, this);
  dialog->open();
}

void ValuesPage::onGoalAction(qint64 goalId, GoalMenuAction action) {
  kit::SnackBarHost& snackBars = ctx_.snackBars;
  auto repo = ctx_.container.readShared(goalRepoProvider);
  QPointer<ValuesPage> self(this);
  switch (action) {
    case GoalMenuAction::Delete:
      kit::onSettled(repo->deleteGoal(goalId), this, [&snackBars, repo, goalId](kit::Result<void> done) {
        if (!done) return;
        snackBars.hideCurrent();
        // The undo revives the goal only; its tasks stay detached.
        std::weak_ptr<GoalRepo> weak = repo;
        snackBars.show(QStringLiteral("已删除"), kit::SnackBarOptions{QStringLiteral("撤销"),
                                                                    [weak, goalId] {
                                                                      if (auto r = weak.lock()) r->restoreGoal(goalId);
                                                                    },
                                                                    5000});
      });
      break;
    case GoalMenuAction::Done:
      kit::onSettled(repo->updateGoal(goalId, GoalUpdate{100, true}), this, [&snackBars](kit::Result<int> done) {
        if (!done) return;
        snackBars.hideCurrent();
        snackBars.show(QStringLiteral("目标已完成"));
      });
      break;
    case GoalMenuAction::Archive:
      kit::onSettled(repo->updateGoal(goalId, GoalUpdate{std::nullopt, true}), this, [&snackBars](kit::Result<int> done) {
        if (!done) return;
        snackBars.hideCurrent();
        snackBars.show(QStringLiteral("目标已归档"));
      });
      break;
  }
}
