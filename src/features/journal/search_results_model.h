#pragma once
// The hits of one search as one list: a heading per kind that has hits
// ("记事（n）", "任务（n）", "附页（n）", in that order), each followed by
// its hit rows. Every row carries what its delegate draws, worked out once
// when the hits arrive (excerpts and marks), and its accessible text is what
// it shows.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <vector>

#include "features/journal/search_hits.h"
#include "features/journal/search_text.h"

struct SearchRow {
  enum class Kind { Heading, Journal, Task, Appendix };
  Kind kind = Kind::Heading;
  // Heading: its text; journal: the date; task and appendix: the title.
  QString title;
  QList<search_text::Span> titleMarks;
  // Journal and appendix: the excerpt of the content.
  QString excerpt;
  QList<search_text::Span> excerptMarks;
  // Task: date, state and priority; appendix: the day it belongs to.
  QString footnote;
  // Task: the status glyph, gold when done.
  QString glyph;
  bool done = false;
  // Where a tap leads; empty for rows that only inform.
  QString route;

  // The texts shown, in reading order, joined by spaces.
  QString visibleText() const;
};

class SearchResultsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { RouteRole = Qt::UserRole + 1, KindRole };

  explicit SearchResultsModel(QObject* parent = nullptr);

  // Replaces the rows with the hits of a search for `query` (trimmed).
  void setHits(const SearchHits& hits, const QString& query);
  void clear();

  const SearchRow& row(int index) const { return rows_[size_t(index)]; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<SearchRow> rows_;
};
