#pragma once
// What the pages of the morning planning flow share: the names of the
// working steps, the summary's counts and sentence, and the base every page
// of the flow is built on. Each page follows its live queries, so what one
// step changes shows on the later ones.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "common/page_context.h"
#include "data/rows.h"
#include "kit/state/provider.h"

class QFrame;
class QVBoxLayout;

namespace planning_flow {

// The names of the four working steps, in order.
QString stepName(int index);
QStringList stepNames();

// What the summary counts among today's open tasks: rocks are those with a
// rock week, A tasks those ranked A, goal tasks those serving a goal that
// are not rocks.
struct SummaryCounts {
  int rocks = 0;
  int aTasks = 0;
  int goalTasks = 0;
};
SummaryCounts countOpenTasks(const QList<Task>& todaysTasks);
// The summary line: the first sentence whose condition holds.
QString summaryLine(const SummaryCounts& counts);

// Called with the store's words when a live list cannot be read.
using ReadFailure = std::function<void(const QString& message)>;

// A live list that has not answered yet: the page keeps what it shows.
template <class T>
bool waitingForFirst(const kit::AsyncValue<T>& value) {
  return value.isLoading() && !value.hasValue();
}

// A card of the flow's pages, named `name`.
QFrame* card(const QString& name, QWidget* parent);

// A page of the flow. The flow hands each page today's date again at every
// step change, so a flow left open past midnight moves to the new day.
class StepPage : public QWidget {
  Q_OBJECT
 public:
  StepPage(const PageContext& ctx, ReadFailure onReadFailure, QWidget* parent);
  virtual void setToday(QDate today) = 0;
  QDate today() const { return today_; }

 protected:
  // A page body: the serif heading and its faded lines under it.
  QVBoxLayout* headed(QWidget* body, const QString& heading, const QStringList& lines);
  // The page's body inside a vertical scroll area that fills the page.
  QWidget* scrolledBody();

  PageContext ctx_;
  ReadFailure onReadFailure_;
  QDate today_;
};

}  // namespace planning_flow
