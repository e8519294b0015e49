#pragma once
// "/more/values": the base of the planning pyramid. The governing values in
// rank order, each card holding the active goals that hang under it, then
// the goals that hang under no live value. Values are written, edited,
// reordered by their drag handle and deleted here; goals are added under a
// value, completed, archived or deleted (with undo), and opened at
// "/goal/:id". An empty store offers three sample values.
//
// Everything shown comes from two live queries; every action writes through
// GoalRepo and the page redraws when the queries re-emit.
#include <QFrame>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include "app/page_context.h"
#include "data/rows.h"
#include "features/values/goal_menu_action.h"
#include "kit/state/async_value.h"
#include "kit/state/provider.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TapArea;
namespace kit {
class ElidedLabel;
}

namespace values_page_detail {

class ValuesList;

// One active goal: flag, title, type / deadline / progress, and its menu.
class GoalTile : public QWidget {
  Q_OBJECT
 public:
  GoalTile(const Goal& goal, QWidget* parent);
  const Goal& goal() const { return goal_; }
  QString subtitleText() const;
  QToolButton* menuButton() const { return menu_; }
  // The menu as the button opens it (done, archive, delete).
  void openMenu();

 signals:
  void tapped(qint64 goalId);
  void actionChosen(qint64 goalId, GoalMenuAction action);

 private:
  Goal goal_;
  QToolButton* menu_ = nullptr;
};

// A value's card: handle, name, statement, goal count, menu and the arrow;
// expanded, the goal tiles and "添加目标". Keyed by the value id, so it keeps
// its expanded flag across redraws and reorders.
class ValueCard : public QFrame {
  Q_OBJECT
 public:
  ValueCard(const GoverningValue& value, ValuesList* list, QWidget* parent);

  void setValue(const GoverningValue& value, const QList<Goal>& goals);
  const GoverningValue& value() const { return value_; }
  qint64 valueId() const { return value_.id; }
  int goalCount() const { return static_cast<int>(goals_.size()); }
  QList<GoalTile*> goalTiles() const;

  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  // Angle of the expand arrow, 0 collapsed, 180 expanded (animated).
  qreal arrowAngle() const;

  QWidget* handle() const { return handle_; }
  QToolButton* menuButton() const { return menu_; }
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

 private:
  GoverningValue value_;
  QList<Goal> goals_;
  bool expanded_ = false;
  QWidget* handle_ = nullptr;
  QLabel* name_ = nullptr;
  kit::ElidedLabel* statement_ = nullptr;
  QLabel* count_ = nullptr;
  QToolButton* menu_ = nullptr;
  QWidget* arrow_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* tiles_ = nullptr;
  QLabel* emptyGoals_ = nullptr;
  QPushButton* addGoal_ = nullptr;
};

// "未分类目标": the active goals without a live value. No add button.
class UncategorizedSection : public QFrame {
  Q_OBJECT
 public:
  explicit UncategorizedSection(QWidget* parent);
  void setGoals(const QList<Goal>& goals);
  QList<GoalTile*> goalTiles() const;

 signals:
  void goalTapped(qint64 goalId);
  void goalAction(qint64 goalId, GoalMenuAction action);

 private:
  QVBoxLayout* tiles_ = nullptr;
};

// The cards in order, reordered from their drag handles only, then the
// uncategorised section.
class ValuesList : public QWidget {
  Q_OBJECT
 public:
  explicit ValuesList(QWidget* parent);

  QList<ValueCard*> cards() const { return cards_; }
  UncategorizedSection* uncategorized() const { return uncategorized_; }
  // Brings the cards in line with `values` (reusing each value's card).
  void setValues(const QList<GoverningValue>& values, const QList<Goal>& goals);
  bool isDragging() const { return dragged_ != nullptr; }

  // Drag protocol of the handles (global positions).
  void beginDrag(ValueCard* card);
  void dragTo(QPoint globalPos);
  void endDrag();

 signals:
  // The dragged card went from `from` to `to`, its index in the final order.
  void reordered(int from, int to);
  // Every drag ends with this, after reordered() when the card moved.
  void dragFinished();
  void editRequested(qint64 valueId);
  void deleteRequested(qint64 valueId);
  void addGoalRequested(qint64 valueId);
  void goalTapped(qint64 goalId);
  void goalAction(qint64 goalId, GoalMenuAction action);

 private:
  QVBoxLayout* column_ = nullptr;
  QList<ValueCard*> cards_;
  UncategorizedSection* uncategorized_ = nullptr;
  QPointer<ValueCard> dragged_;
  int dragFrom_ = -1;
};

}  // namespace values_page_detail

class ValuesPage : public QWidget {
  Q_OBJECT
 public:
  struct Sample {
    QString name;
    QString statement;
  };
  static const QList<Sample>& samples();

  enum class View { Loading, Error, Empty, List };

  explicit ValuesPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~ValuesPage() override;

  View view() const;
  QLabel* errorLabel() const { return error_; }
  QPushButton* sampleButton() const { return sampleButton_; }
  QPushButton* writeOwnButton() const { return writeOwn_; }
  // The floating "添加价值观" button.
  QPushButton* addValueButton() const { return fab_; }
  values_page_detail::ValuesList* list() const { return list_; }
  values_page_detail::ValueCard* cardFor(qint64 valueId) const;

  // The actions behind the controls.
  void addOrEditValue(std::optional<GoverningValue> value = std::nullopt);
  void addSamples();
  void reorder(int from, int to);
  void confirmDelete(qint64 valueId);
  void addGoal(qint64 valueId);
  void onGoalAction(qint64 goalId, GoalMenuAction action);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void placeFab();
  std::optional<GoverningValue> shownValue(qint64 id) const;

  PageContext ctx_;
  kit::Watch valuesWatch_;
  kit::Watch goalsWatch_;
  kit::AsyncValue<QList<GoverningValue>> values_;
  QList<Goal> goals_;
  bool addingSamples_ = false;
  bool reordering_ = false;

  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* listPage_ = nullptr;
  values_page_detail::ValuesList* list_ = nullptr;
  QPushButton* sampleButton_ = nullptr;
  QPushButton* writeOwn_ = nullptr;
  QPushButton* fab_ = nullptr;
};
