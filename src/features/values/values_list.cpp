/*
 * Keeps one ValueCard per live value in a column inside a holder widget, with the uncategorised
 * section below it. setValues reconciles the cards by value id: it reuses existing cards, creates
 * and wires new ones, deletes those whose value is gone, and moves a card in the layout only where
 * its index differs. The card signals are forwarded as the list's own. A drag lives in dragged_
 * and dragFrom_: beginDrag records the start index, dragTo moves the card live in cards_ and in
 * the layout, and endDrag reports the start and final index. Arrow-key moves only emit reordered
 * and leave the redraw to the caller.
 */
#include "features/values/values_list.h"

#include <QLabel>
#include <QMap>
#include <QSet>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"

namespace values_page_detail {

// ---- uncategorised section -------------------------------------------------

UncategorizedSection::UncategorizedSection(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("uncategorizedSection"));
  theme::setRole(this, "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(8, 12, 8, 8);
  col->setSpacing(4);
  auto* heading = page_scaffold::serifLabel(QStringLiteral("未分类目标"), 16, this);
  heading->setContentsMargins(8, 0, 8, 0);
  col->addWidget(heading);
  auto* hint = ink_text::label(QStringLiteral("建议把它们挂到一条价值观下，让每个目标都有归属。"), 12.5, theme::kFadedInk, this);
  hint->setWordWrap(true);
  hint->setContentsMargins(8, 0, 8, 4);
  col->addWidget(hint);
  // The section re-emits the tiles' signals so that ValuesList can connect to the section alone.
  tiles_ = new GoalTiles(this);
  connect(tiles_, &GoalTiles::goalTapped, this, &UncategorizedSection::goalTapped);
  connect(tiles_, &GoalTiles::goalAction, this, &UncategorizedSection::goalAction);
  col->addWidget(tiles_);
}

void UncategorizedSection::setGoals(const QList<Goal>& goals) { tiles_->setGoals(goals); }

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
  // It sits outside the holder, so inserting cards into column_ never puts one below it. It stays
  // hidden until setValues finds loose goals.
  uncategorized_ = new UncategorizedSection(this);
  uncategorized_->setVisible(false);
  connect(uncategorized_, &UncategorizedSection::goalTapped, this, &ValuesList::goalTapped);
  connect(uncategorized_, &UncategorizedSection::goalAction, this, &ValuesList::goalAction);
  outer->addWidget(uncategorized_);
  outer->addStretch(1);
}

void ValuesList::setValues(const QList<GoverningValue>& values, const QList<Goal>& goals) {
  // Cards are taken out of byId as their values are matched. Whatever is left at the end belongs
  // to values no longer listed.
  QMap<qint64, ValueCard*> byId;
  for (ValueCard* card : cards_) byId.insert(card->valueId(), card);
  QSet<qint64> liveIds;
  for (const auto& v : values) liveIds.insert(v.id);

  QList<ValueCard*> ordered;
  for (const GoverningValue& value : values) {
    ValueCard* card = byId.take(value.id);
    if (!card) {
      // The card is a child of the holder, the widget column_ lays out, so its geometry and the
      // drag positions share one coordinate space.
      card = new ValueCard(value, column_->parentWidget());
      connect(card, &ValueCard::editRequested, this, &ValuesList::editRequested);
      connect(card, &ValueCard::deleteRequested, this, &ValuesList::deleteRequested);
      connect(card, &ValueCard::addGoalRequested, this, &ValuesList::addGoalRequested);
      connect(card, &ValueCard::goalTapped, this, &ValuesList::goalTapped);
      connect(card, &ValueCard::goalAction, this, &ValuesList::goalAction);
      // The lambdas capture the card, so the list knows which card is dragging or moving.
      connect(card, &ValueCard::dragStarted, this, [this, card] { beginDrag(card); });
      connect(card, &ValueCard::dragMoved, this, &ValuesList::dragTo);
      connect(card, &ValueCard::dragEnded, this, &ValuesList::endDrag);
      connect(card, &ValueCard::moveRequested, this, [this, card](int step) { moveByKey(card, step); });
    }
    QList<Goal> own;
    for (const Goal& goal : goals)
      if (goal.valueId && *goal.valueId == value.id) own << goal;
    card->setValue(value, own);
    ordered << card;
  }
  // The card is hidden at once and destroyed later, once control returns to the event loop.
  for (ValueCard* gone : byId) {
    column_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  // Example: the column holds A,B,C and the new order is C,A,B. At i=0, C moves from 2 to 0. That
  // leaves A at 1 and B at 2, which already match, so neither is touched.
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
  followOrderWithTab();
}

void ValuesList::followOrderWithTab() {
  // The focus chain keeps the order the widgets were made in, but cards move
  // and goal tiles are made anew on every redraw; Tab should walk the list as
  // it stands on screen: cards top to bottom, then the section.
  QList<QWidget*> stops;
  QList<QWidget*> holders(cards_.begin(), cards_.end());
  holders << uncategorized_;
  for (QWidget* holder : holders) {
    for (QWidget* w : holder->findChildren<QWidget*>())
      if (w->focusPolicy() & Qt::TabFocus) stops << w;
  }
  // Chaining each consecutive pair makes Tab follow the collected order, and findChildren gathers
  // all descendants of each holder.
  for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void ValuesList::beginDrag(ValueCard* card) {
  dragged_ = card;
  // The start index is kept because dragTo rewrites cards_ while the card moves, and endDrag needs
  // the original place.
  dragFrom_ = static_cast<int>(cards_.indexOf(card));
  card->setDragging(true);
}

void ValuesList::dragTo(QPoint globalPos) {
  if (!dragged_) return;
  // The y is taken in the holder's coordinates, the same space as the cards' geometry().
  const int y = column_->parentWidget()->mapFromGlobal(globalPos).y();
  // The target is the number of other cards whose centre lies above the pointer. Example: the
  // first card is dragged, the other two centres are at 150 and 250, and the pointer is at 200.
  // Only 150 counts, so the target is 1.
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
  // Activating the layout updates the geometries now, so the next dragTo compares against the new
  // positions.
  column_->activate();
}

void ValuesList::endDrag() {
  if (!dragged_) return;
  QPointer<ValueCard> card = dragged_;
  const int from = dragFrom_;
  const int to = static_cast<int>(cards_.indexOf(card));
  // The drag state is cleared before emitting, so isDragging() is false when handlers of reordered
  // or dragFinished redraw.
  dragged_ = nullptr;
  dragFrom_ = -1;
  card->setDragging(false);
  if (from >= 0 && to >= 0 && from != to) emit reordered(from, to);
  emit dragFinished();
}

void ValuesList::moveByKey(ValueCard* card, int step) {
  // moveByKey ignores moves during a drag. It does not move the card itself; the index past either
  // end is rejected, e.g. a step of -1 on the first card.
  if (dragged_) return;
  const int from = static_cast<int>(cards_.indexOf(card));
  const int to = from + step;
  if (from < 0 || to < 0 || to >= cards_.size()) return;
  emit reordered(from, to);
}

}  // namespace values_page_detail
