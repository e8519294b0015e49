/*
 * Builds the widgets of the values list: a value card with a drag handle, a tap-to-toggle header,
 * a "⋮" menu button and a turning chevron, whose hidden body holds a column of goal tiles and an
 * add-goal button. Cards and tiles change no data; each user action becomes a signal (edit,
 * delete, add goal, goal tap, goal menu action, drag start/move/end, one-place move) for the page
 * to act on. setValue is the one way data comes in: it rebuilds the goal column, the count and the
 * accessible text, and leaves the expanded flag alone. Menus are built anew on every open, below
 * their button, and report a choice through a QPointer so a deleted card or tile emits nothing.
 */
#include "features/values/value_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/tap_area.h"
#include "features/values/values_dialogs.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/popup_menu.h"

namespace values_page_detail {

namespace {

// The popup is parented to the anchor's top-level window rather than to the anchor; every call
// makes a new menu with its own object name and the raised-paper background.
kit::PopupMenu* newMenu(QWidget* anchor, const QString& name) {
  auto* menu = new kit::PopupMenu(anchor->window());
  menu->setObjectName(name);
  menu->setBackground(theme::kRaisedPaper);
  return menu;
}

// The menu's top-left goes to the anchor's bottom-left corner in screen coordinates: a
// 32-pixel-tall button whose top-left is at global (400, 120) opens the menu at (400, 152).
void popupBelow(kit::PopupMenu* menu, QWidget* anchor) {
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// The entry is keyed by `value` and shown as `label`; `color` fills both colour fields, and the
// field after the key is left empty.
kit::PopupMenuEntry menuEntry(const QString& value, const QString& label, const QColor& color = theme::kInk) {
  return kit::PopupMenuEntry{value, QString(), color, label, color};
}

// Six dots; pressing and dragging here (and only here) moves the card. With
// the focus on it, the arrow keys move the card one place.
class DragHandle : public QWidget {
 public:
  explicit DragHandle(ValueCard* card, QWidget* parent) : QWidget(parent), card_(card) {
    setObjectName(QStringLiteral("dragHandle"));
    setFixedSize(24, 32);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("拖动排序"));
    setAccessibleDescription(QStringLiteral("按上下方向键移动"));
    setToolTip(QStringLiteral("拖动排序"));
  }

 protected:
  // The focus ring is inset by one pixel so its 2-pixel pen stays inside the widget; the dots form
  // two columns (x 8.5 and 15.5) by three rows (y 9.5, 16 and 22.5) inside the 24×32 handle.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
      p.setPen(QPen(theme::kSealRed, 2));
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kFadedInk);
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 2; ++c) p.drawEllipse(QPointF(8.5 + c * 7, 9.5 + row * 6.5), 1.6, 1.6);
  }
  // paintEvent draws the ring from hasFocus(), so each focus change must schedule a repaint.
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    update();
  }
  // Up asks for a move of -1 and Down for +1, emitted as the card's own signal; every other key
  // goes to QWidget so Tab and the rest keep working.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
      event->accept();
      emit card_->moveRequested(event->key() == Qt::Key_Up ? -1 : 1);
      return;
    }
    QWidget::keyPressEvent(event);
  }
  // Only the left button starts a drag; dragging_ then gates the move and release handlers, and
  // other presses fall through to QWidget.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    dragging_ = true;
    emit card_->dragStarted();
  }
  // Positions are global, so they keep their meaning while the card, and this handle with it,
  // moves under the pointer.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    event->accept();
    emit card_->dragMoved(event->globalPosition().toPoint());
  }
  // Releasing another button mid-drag does not end the drag; only the left button's release clears
  // dragging_ and emits dragEnded.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    dragging_ = false;
    emit card_->dragEnded();
  }

 private:
  ValueCard* card_;
  bool dragging_ = false;
};

// The chevron that turns half a turn in 200 ms as the card opens.
class ExpandArrow : public QWidget {
 public:
  // The arrow ignores the mouse, so presses on it go to the card beneath it rather than to the
  // header's TapArea.
  explicit ExpandArrow(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("expandArrow"));
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_->setDuration(200);
    // Each animation step stores the angle and schedules a repaint; paintEvent reads only angle_.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      angle_ = v.toReal();
      QWidget::update();
    });
  }
  // The turn starts from the current angle, not the last target, so reversing mid-turn continues
  // from where the arrow is: collapsing at 90 degrees animates 90 to 0 over a full 200 ms. target_
  // is set at once, so target() gives the end value while the turn is still running.
  void turnTo(qreal target) {
    animation_->stop();
    animation_->setStartValue(angle_);
    animation_->setEndValue(target);
    target_ = target;
    animation_->start();
  }
  qreal target() const { return target_; }

 protected:
  // The chevron is drawn around the widget's centre with its point at y +2.5, so at 0 degrees it
  // points down and at 180 it points up.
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

// The tooltip doubles as the accessible name, which callers may replace; tab focus lets the
// keyboard reach the button while a click does not take the focus.
QToolButton* menuButton(const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(QStringLiteral("⋮"));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setFocusPolicy(Qt::TabFocus);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  theme::setRole(button, "menu");
  return button;
}

// ---- goal tile -------------------------------------------------------------

GoalTile::GoalTile(const Goal& goal, QWidget* parent) : QWidget(parent), goal_(goal) {
  // The goal id in the object name lets each tile be found by its goal.
  setObjectName(QStringLiteral("goalTile:%1").arg(goal.id));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The TapArea covers the flag and texts only; the menu button sits beside it in the outer row,
  // so its clicks are not taps.
  auto* tap = new TapArea(this);
  tap->setObjectName(QStringLiteral("goalTileTap"));
  auto* tapRow = new QHBoxLayout(tap);
  tapRow->setContentsMargins(16, 8, 4, 8);
  tapRow->setSpacing(14);
  auto* flag = new QLabel(tap);
  flag->setPixmap(ink_icons::pixmap(ink_icons::Kind::Flag, theme::kOchre, 20, 2.0));
  tapRow->addWidget(flag);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = ink_text::label(goal.title, 15, theme::kInk, tap);
  title->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(ink_text::label(subtitleText(), 12.5, theme::kFadedInk, tap));
  tapRow->addLayout(texts, 1);
  // Made transparent so presses on the labels reach the TapArea; this must run after every child
  // is created, since findChildren sees only the children that exist now.
  for (auto* child : tap->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  tap->setAccessibleName(goal.title);
  tap->setAccessibleDescription(subtitleText());
  row->addWidget(tap, 1);
  connect(tap, &TapArea::tapped, this, [this] { emit tapped(goal_.id); });

  menu_ = menuButton(QStringLiteral("目标操作"), this);
  // Among many goals' menus a screen reader has to hear whose this one is.
  menu_->setAccessibleName(goal.title + QStringLiteral(" 的目标操作"));
  row->addWidget(menu_);
  connect(menu_, &QToolButton::clicked, this, &GoalTile::openMenu);
}

QString GoalTile::subtitleText() const {
  QStringList parts;
  // Any type other than Long is shown as mid-term; with a deadline and a progress of 40 the
  // subtitle has three parts joined by " · ", the last being 40 followed by a percent sign.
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
  // The goal id is copied now and the tile is held by a QPointer: setGoals can delete this tile
  // while its menu is open, and then the choice emits nothing; a key that fromKey does not know is
  // dropped too.
  QPointer<GoalTile> self(this);
  const qint64 id = goal_.id;
  connect(menu, &kit::PopupMenu::triggered, this, [self, id](const QString& key) {
    const auto action = goal_menu::fromKey(key);
    if (self && action) emit self->actionChosen(id, *action);
  });
  popupBelow(menu, menu_);
}

GoalTiles::GoalTiles(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

void GoalTiles::setGoals(const QList<Goal>& goals) {
  // Old tiles are hidden at once but deleted later, so a tile whose own signal led to this call is
  // not destroyed while that signal is still running; tiles are always rebuilt, never reused.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const Goal& goal : goals) {
    auto* tile = new GoalTile(goal, this);
    connect(tile, &GoalTile::tapped, this, &GoalTiles::goalTapped);
    connect(tile, &GoalTile::actionChosen, this, &GoalTiles::goalAction);
    column_->addWidget(tile);
  }
}

// Only GoalTile widgets are collected, in layout order; tiles waiting for deferred deletion are
// already out of the layout and do not appear.
QList<GoalTile*> GoalTiles::tiles() const {
  QList<GoalTile*> out;
  for (int i = 0; i < column_->count(); ++i)
    if (auto* tile = qobject_cast<GoalTile*>(column_->itemAt(i)->widget())) out << tile;
  return out;
}

// ---- value card ------------------------------------------------------------

ValueCard::ValueCard(const GoverningValue& value, QWidget* parent) : QFrame(parent), value_(value) {
  setObjectName(QStringLiteral("value-%1").arg(value.id));
  theme::setRole(this, "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(0);

  auto* headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(6, 6, 8, 6);
  headerRow->setSpacing(6);
  // The handle keeps the card so it can emit the card's drag and move signals directly.
  handle_ = new DragHandle(this, this);
  headerRow->addWidget(handle_, 0, Qt::AlignTop);

  // The title area toggles the card, as an expandable tile does.
  header_ = new TapArea(this);
  header_->setObjectName(QStringLiteral("valueCardHeader"));
  auto* texts = new QVBoxLayout(header_);
  texts->setContentsMargins(6, 4, 6, 4);
  texts->setSpacing(3);
  name_ = page_scaffold::serifLabel(value.name, 18, header_);
  name_->setWordWrap(true);
  texts->addWidget(name_);
  statement_ = new kit::ElidedLabel(header_);
  statement_->setObjectName(QStringLiteral("valueStatement"));
  ink_text::style(statement_, 13.5, theme::kFadedInk);
  statement_->setLineHeight(1.5);
  statement_->setMaxLines(2);
  texts->addWidget(statement_);
  count_ = ink_text::label(QString(), 12, theme::kFadedInk, header_);
  count_->setObjectName(QStringLiteral("valueGoalCount"));
  texts->addWidget(count_);
  // As in the goal tile, this must come after all header children exist, so presses anywhere on
  // the texts reach the TapArea.
  for (auto* child : header_->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerRow->addWidget(header_, 1);
  connect(header_, &TapArea::tapped, this, [this] { setExpanded(!expanded_); });

  menu_ = menuButton(QStringLiteral("更多操作"), this);
  headerRow->addWidget(menu_, 0, Qt::AlignTop);
  connect(menu_, &QToolButton::clicked, this, &ValueCard::openMenu);
  // The arrow comes after the menu button, at the trailing edge of the header row.
  arrow_ = new ExpandArrow(this);
  headerRow->addWidget(arrow_, 0, Qt::AlignTop);
  col->addLayout(headerRow);

  body_ = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body_);
  bodyCol->setContentsMargins(8, 0, 8, 6);
  bodyCol->setSpacing(0);
  tiles_ = new GoalTiles(body_);
  connect(tiles_, &GoalTiles::goalTapped, this, &ValueCard::goalTapped);
  connect(tiles_, &GoalTiles::goalAction, this, &ValueCard::goalAction);
  bodyCol->addWidget(tiles_);
  emptyGoals_ = ink_text::label(QStringLiteral("还没有目标。目标是价值观的落脚点。"), 13, theme::kFadedInk, body_);
  emptyGoals_->setContentsMargins(16, 8, 16, 8);
  bodyCol->addWidget(emptyGoals_);
  addGoal_ = new QPushButton(ink_icons::icon(ink_icons::Kind::Plus, theme::kSealRed, 16), QStringLiteral("添加目标"),
                             body_);
  addGoal_->setObjectName(QStringLiteral("addGoalButton"));
  theme::setRole(addGoal_, "text");
  addGoal_->setFocusPolicy(Qt::TabFocus);
  addGoal_->setCursor(Qt::PointingHandCursor);
  bodyCol->addWidget(addGoal_, 0, Qt::AlignLeft);
  connect(addGoal_, &QPushButton::clicked, this, [this] { emit addGoalRequested(value_.id); });
  // Hidden to match expanded_ starting false and the arrow starting at 0.
  body_->setVisible(false);
  col->addWidget(body_);

  // With no goals yet, the count reads zero and the empty-goals message shows until the page calls
  // setValue with the real list.
  setValue(value, {});
}

// Can be called again for the same card; expanded_ is not touched, so an open card stays open.
// describe() must run after count_ is set, because it reads the count label's text.
void ValueCard::setValue(const GoverningValue& value, const QList<Goal>& goals) {
  value_ = value;
  goals_ = goals;
  name_->setText(value.name);
  statement_->setText(value.statement);
  statement_->setVisible(!value.statement.isEmpty());
  count_->setText(QStringLiteral("%1 个目标").arg(goals.size()));
  tiles_->setGoals(goals);
  emptyGoals_->setVisible(goals.isEmpty());
  describe();
}

void ValueCard::describe() {
  // Read out as the card shows itself: the name, whether it is open, then the
  // statement and the count.
  header_->setAccessibleName(value_.name);
  menu_->setAccessibleName(value_.name + QStringLiteral(" 的更多操作"));
  // Example: a card that is open, has no statement and has two goals is read as the open state,
  // then the two-goal count, joined by a full-width comma.
  QStringList parts{expanded_ ? QStringLiteral("已展开") : QStringLiteral("已收起")};
  if (!value_.statement.isEmpty()) parts << value_.statement;
  parts << count_->text();
  header_->setAccessibleDescription(parts.join(QStringLiteral("，")));
}

QList<GoalTile*> ValueCard::goalTiles() const { return tiles_->tiles(); }

void ValueCard::setExpanded(bool expanded) {
  // Returning early on no change keeps the arrow's animation from restarting.
  if (expanded == expanded_) return;
  expanded_ = expanded;
  statement_->setMaxLines(expanded ? 0 : 2);
  body_->setVisible(expanded);
  // arrow_ is declared as a plain QWidget, but the constructor always stores an ExpandArrow in it,
  // which both casts rely on.
  static_cast<ExpandArrow*>(arrow_)->turnTo(expanded ? 180 : 0);
  describe();
}

// Reports the target, not the drawn angle, so it reads 180 right after expanding even while the
// chevron is still turning.
qreal ValueCard::arrowAngle() const { return static_cast<ExpandArrow*>(arrow_)->target(); }

void ValueCard::setDragging(bool dragging) {
  setProperty("dragging", dragging);
  theme::setRole(this, "card");  // re-polish so the outline follows
}

void ValueCard::openMenu() {
  auto* menu = newMenu(this, QStringLiteral("valueMenu"));
  menu->addEntry(menuEntry(QStringLiteral("edit"), QStringLiteral("编辑")));
  menu->addDivider();
  menu->addEntry(menuEntry(QStringLiteral("delete"), QStringLiteral("删除"), theme::kSealRed));
  QPointer<ValueCard> self(this);
  // The value id is read from the card when a choice is made, so it follows any setValue that ran
  // while the menu was open; a key other than the two offered does nothing.
  connect(menu, &kit::PopupMenu::triggered, this, [self](const QString& action) {
    if (!self) return;
    if (action == QStringLiteral("edit")) emit self->editRequested(self->value_.id);
    if (action == QStringLiteral("delete")) emit self->deleteRequested(self->value_.id);
  });
  popupBelow(menu, menu_);
}

}  // namespace values_page_detail
