#pragma once
// The value cards in rank order, reordered from their drag handles only (or
// one place at a time with the arrow keys on a handle), then the section of
// the goals that hang under no live value.
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "data/rows.h"
#include "features/values/goal_menu_action.h"
#include "features/values/value_card.h"

class QVBoxLayout;

namespace values_page_detail {

// "未分类目标": the active goals without a live value. No add button.
class UncategorizedSection : public QFrame {
  Q_OBJECT
 public:
  explicit UncategorizedSection(QWidget* parent);
  void setGoals(const QList<Goal>& goals);
  QList<GoalTile*> goalTiles() const { return tiles_->tiles(); }

 signals:
  void goalTapped(qint64 goalId);
  void goalAction(qint64 goalId, GoalMenuAction action);

 private:
  GoalTiles* tiles_ = nullptr;
};

class ValuesList : public QWidget {
  Q_OBJECT
 public:
  explicit ValuesList(QWidget* parent);

  QList<ValueCard*> cards() const { return cards_; }
  UncategorizedSection* uncategorized() const { return uncategorized_; }
  // Brings the cards in line with `values` (reusing each value's card).
  void setValues(const QList<GoverningValue>& values, const QList<Goal>& goals);
  bool isDragging() const { return dragged_ != nullptr; }

 signals:
  // A card went from `from` to `to`, its index in the final order.
  void reordered(int from, int to);
  // Every drag ends with this, after reordered() when the card moved.
  void dragFinished();
  void editRequested(qint64 valueId);
  void deleteRequested(qint64 valueId);
  void addGoalRequested(qint64 valueId);
  void goalTapped(qint64 goalId);
  void goalAction(qint64 goalId, GoalMenuAction action);

 private:
  void beginDrag(ValueCard* card);
  void dragTo(QPoint globalPos);
  void endDrag();
  void moveByKey(ValueCard* card, int step);
  void followOrderWithTab();

  QVBoxLayout* column_ = nullptr;
  QList<ValueCard*> cards_;
  UncategorizedSection* uncategorized_ = nullptr;
  QPointer<ValueCard> dragged_;
  int dragFrom_ = -1;
};

}  // namespace values_page_detail
