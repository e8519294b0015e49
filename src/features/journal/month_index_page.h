#pragma once
// "/more/month-index": the index lines of one month, each a day and a
// one-line summary leading back to that day's journal entry. A list that
// grows with the years, so it is a model and a painting delegate: its cost
// follows the rows on screen.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include "common/page_context.h"
#include "data/rows.h"
#include "kit/state/provider.h"

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace month_index_detail {

class IndexListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { EntryIdRole = Qt::UserRole + 1, DateRole, SummaryRole };
  using QAbstractListModel::QAbstractListModel;

  // Rows already shown keep their place when only their texts change.
  void setEntries(const QList<IndexEntry>& entries);
  const QList<IndexEntry>& entries() const { return entries_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // "5月8日" over "周三", as the row's left column shows them.
  static QString dayText(QDate date);

 private:
  QList<IndexEntry> entries_;
};

// The day in a red serif over its weekday in a 68 px column, then the summary.
class IndexRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where a row of `row`'s rectangle draws its date, and its font: the
  // column is as wide as the widest date of a year ("12月31日" in most fonts).
  static QRect dayRect(const QRect& row);
  static QFont dayFont();
};

}  // namespace month_index_detail

class MonthIndexPage : public QWidget {
  Q_OBJECT
 public:
  enum class View { Loading, Error, Empty, List };

  explicit MonthIndexPage(const PageContext& ctx, QWidget* parent = nullptr);

  QString month() const { return month_; }
  View view() const { return view_; }
  // The months the drop-down offers, newest first.
  QStringList monthChoices() const;
  QListView* list() const { return list_; }
  month_index_detail::IndexListModel* model() const { return model_; }
  QToolButton* monthButton() const { return monthButton_; }
  QLabel* messageLabel() const { return message_; }

  void setMonth(const QString& monthKey);
  // The chevrons: one month back or ahead, across the year.
  void shiftMonth(int step);
  void openMonthMenu();
  void confirmDelete(const IndexEntry& entry);

  // "2024年5月".
  static QString monthLabel(const QString& monthKey);
  static QString shiftedMonth(const QString& monthKey, int step);

 private:
  void watchMonth();
  void render();

  PageContext ctx_;
  QString month_;
  View view_ = View::Loading;
  QStringList storedMonths_;
  kit::Watch monthsWatch_;
  kit::Watch entriesWatch_;
  kit::AsyncValue<QList<IndexEntry>> entries_;

  QToolButton* monthButton_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptyHeading_ = nullptr;
  QWidget* listPane_ = nullptr;
  QLabel* listHeading_ = nullptr;
  QListView* list_ = nullptr;
  month_index_detail::IndexListModel* model_ = nullptr;
};
