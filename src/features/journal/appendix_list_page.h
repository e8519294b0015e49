#pragma once
// "/more/appendix": every live appendix page, newest first, each with the
// day it came from and its first line. Live: pages created, renamed,
// edited, deleted or restored here or by sync show at once. A list that
// grows without bound, so a model and a painting delegate.
#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

#include "common/page_context.h"
#include "data/rows.h"
#include "kit/state/provider.h"

class QLabel;
class QListView;
class QStackedWidget;

namespace appendix_list_detail {

class AppendixListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { PageIdRole = Qt::UserRole + 1, TitleRole, SourceRole, FirstLineRole };
  using QAbstractListModel::QAbstractListModel;

  void setPages(const QList<AppendixPage>& pages);
  const QList<AppendixPage>& pages() const { return pages_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The first line of the content that is not blank, trimmed; or
  // "（还没有写下详情）".
  static QString firstLine(const QString& content);

 private:
  QList<AppendixPage> pages_;
};

// The title in the serif heading face, the source day, the first line; each
// one line, cut with an ellipsis.
class AppendixRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace appendix_list_detail

class AppendixListPage : public QWidget {
  Q_OBJECT
 public:
  enum class View { Loading, Error, Empty, List };

  explicit AppendixListPage(const PageContext& ctx, QWidget* parent = nullptr);

  View view() const { return view_; }
  QListView* list() const { return list_; }
  appendix_list_detail::AppendixListModel* model() const { return model_; }
  QLabel* messageLabel() const { return message_; }

 private:
  void render(const kit::AsyncValue<QList<AppendixPage>>& pages);

  PageContext ctx_;
  View view_ = View::Loading;
  kit::Watch watch_;
  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  appendix_list_detail::AppendixListModel* model_ = nullptr;
};
