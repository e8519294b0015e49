#pragma once
// "/more/values": the base of the planning pyramid. The governing values in
// rank order, each card holding the active goals that hang under it, then
// the goals that hang under no live value. Values are written, edited,
// reordered by their drag handle and deleted here; goals are added under a
// value, completed, archived or deleted (with undo), and opened at
// "/goal/:id". An empty store offers three sample values.
//
// Everything shown comes from two live queries; every action writes through
// GoalRepo, says in a snack bar when the store refuses, and the page redraws
// when the queries re-emit. The cards and the list live in value_card.h and
// values_list.h, the dialogs in values_dialogs.h.
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "common/page_context.h"
#include "data/rows.h"
#include "features/values/goal_menu_action.h"
#include "kit/state/async_value.h"
#include "kit/state/provider.h"

class QLabel;
class QPushButton;
class QStackedWidget;
namespace values_page_detail {
class ValueCard;
class ValuesList;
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void placeFab();
  void say(const QString& text);
  std::optional<GoverningValue> shownValue(qint64 id) const;

  PageContext ctx_;
  kit::Watch valuesWatch_;
  kit::Watch goalsWatch_;
  kit::AsyncValue<QList<GoverningValue>> values_;
  QList<Goal> goals_;
  bool addingSamples_ = false;
  bool reordering_ = false;

  QWidget* column_ = nullptr;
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
