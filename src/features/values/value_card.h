#pragma once
// The pieces of the values list: a goal's tile and a value's card.
//
// A card is keyed by its value id, so it keeps its expanded flag across
// redraws and reorders. Its title area (a TapArea) opens and closes it, the
// "⋮" button offers "编辑" and "删除", and the drag handle at its leading
// edge is the only place a reorder starts (the arrow keys move the card one
// place while the handle has the focus). Cards and tiles only report what the
// user asked for; the page does the writing.
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "data/rows.h"
#include "features/values/goal_menu_action.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TapArea;
namespace kit {
class ElidedLabel;
}

namespace values_page_detail {

// One active goal: flag, title, type / deadline / progress, and its menu.
class GoalTile : public QWidget {
  Q_OBJECT
 public:
  GoalTile(const Goal& goal, QWidget* parent);
  const Goal& goal() const { return goal_; }
  QString subtitleText() const;
  // The menu as the button opens it ("done", "archive", "delete").
  void openMenu();

 signals:
  void tapped(qint64 goalId);
  void actionChosen(qint64 goalId, GoalMenuAction action);

 private:
  Goal goal_;
  QToolButton* menu_ = nullptr;
};

// A column of goal tiles that forwards what its tiles report.
class GoalTiles : public QWidget {
  Q_OBJECT
 public:
  explicit GoalTiles(QWidget* parent);
  void setGoals(const QList<Goal>& goals);
  QList<GoalTile*> tiles() const;

 signals:
  void goalTapped(qint64 goalId);
  void goalAction(qint64 goalId, GoalMenuAction action);

 private:
  QVBoxLayout* column_ = nullptr;
};

class ValueCard : public QFrame {
  Q_OBJECT
 public:
  ValueCard(const GoverningValue& value, QWidget* parent);

  void setValue(const GoverningValue& value, const QList<Goal>& goals);
  const GoverningValue& value() const { return value_; }
  qint64 valueId() const { return value_.id; }
  int goalCount() const { return static_cast<int>(goals_.size()); }
  QList<GoalTile*> goalTiles() const;

  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  // Angle of the expand arrow, 0 collapsed, 180 expanded (animated).
  qreal arrowAngle() const;
  // Outlined while its handle carries it.
  void setDragging(bool dragging);

  QWidget* handle() const { return handle_; }
  TapArea* header() const { return header_; }
  QPushButton* addGoalButton() const { return addGoal_; }
  kit::ElidedLabel* statementLabel() const { return statement_; }
  QLabel* countLabel() const { return count_; }
  QLabel* emptyGoalsLabel() const { return emptyGoals_; }
  void openMenu();

 signals:
  void editRequested(qint64 valueId);
  void deleteRequested(qint64 valueId);
  void addGoalRequested(qint64 valueId);
  void goalTapped(qint64 goalId);
  void goalAction(qint64 goalId, GoalMenuAction action);
  // The handle's drag, in global positions.
  void dragStarted();
  void dragMoved(QPoint globalPos);
  void dragEnded();
  // An arrow key on the handle: -1 up, +1 down.
  void moveRequested(int step);

 private:
  void describe();

  GoverningValue value_;
  QList<Goal> goals_;
  bool expanded_ = false;
  QWidget* handle_ = nullptr;
  TapArea* header_ = nullptr;
  QLabel* name_ = nullptr;
  kit::ElidedLabel* statement_ = nullptr;
  QLabel* count_ = nullptr;
  QToolButton* menu_ = nullptr;
  QWidget* arrow_ = nullptr;
  QWidget* body_ = nullptr;
  GoalTiles* tiles_ = nullptr;
  QLabel* emptyGoals_ = nullptr;
  QPushButton* addGoal_ = nullptr;
};

// The "⋮" button of a card or tile, named by its tooltip.
QToolButton* menuButton(const QString& tooltip, QWidget* parent);

}  // namespace values_page_detail
