#pragma once
// The hits of a search, drawn by a delegate so the cost of a long answer
// follows what is on screen: headings in the serif face, journal hits (date,
// excerpt), task hits (glyph, title, date · state · priority) and appendix
// hits (badge, title, excerpt, its day), every occurrence of the query in
// seal red at weight 600, excerpts cut after three lines with "…".
//
// A click, Enter or Space on a journal or appendix hit, or the Press action
// of assistive technology, opens it (opened() with its route); task hits and
// headings only inform. Each row reads to assistive technology as the texts
// it shows, headings as headings, hits as list items.
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include "features/journal/search_results_model.h"

class SearchResultsView : public QListView {
  Q_OBJECT
 public:
  explicit SearchResultsView(SearchResultsModel* model, QWidget* parent = nullptr);

  SearchResultsModel* results() const { return model_; }
  // Opens the row as a tap does; rows without a route do nothing.
  void open(int row);

 signals:
  void opened(const QString& route);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  SearchResultsModel* model_;
  QPersistentModelIndex pressed_;
};

class SearchHitDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit SearchHitDelegate(SearchResultsView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // Draws the row into `rect` (or only measures it, without a painter) and
  // answers its height.
  int layoutRow(QPainter* painter, const QRect& rect, int row) const;

  SearchResultsView* view_;
  // Heights by row at one width: the list asks for them on every layout.
  mutable int heightsWidth_ = -1;
  mutable QHash<int, int> heights_;
};
