/*
 * Turns a SearchHits into a flat list of rows for the results view. Each non-empty kind gets a
 * heading that carries its count, then one row per hit, whose title, excerpt, highlight spans,
 * footnote and route come from search_text helpers. setHits builds the whole list and swaps it in
 * with one model reset. Rows expose their joined text, route and kind through data, and headings
 * get no item flags.
 */
#include "features/journal/search_results_model.h"

#include "common/date_ext.h"

namespace {

// A title shows on one or two lines; a line break in it is not one of them.
QString oneLine(QString text) {
  // Each line break becomes one space, so a title such as "a\nb" shows as "a b" and its highlight
  // spans are found in the flattened title.
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

SearchRow heading(const QString& word, qsizetype count) {
  SearchRow row;
  // For example, 记事 with a count of 4 gives "记事（4）" with full-width brackets; only the title is
  // set.
  row.title = word + QStringLiteral("（") + QString::number(count) + QStringLiteral("）");
  return row;
}

}  // namespace

QString SearchRow::visibleText() const {
  QStringList parts;
  // Appendix rows lead with 附页, and empty parts are skipped, so neither the display text nor the
  // accessible text has doubled spaces.
  if (kind == Kind::Appendix) parts << QStringLiteral("附页");
  for (const QString& text : {title, excerpt, footnote})
    if (!text.isEmpty()) parts << text;
  return parts.join(QLatin1Char(' '));
}

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

void SearchResultsModel::setHits(const SearchHits& hits, const QString& query) {
  std::vector<SearchRow> rows;
  // Room for every hit plus at most three headings.
  rows.reserve(size_t(hits.journal.size() + hits.tasks.size() + hits.appendix.size() + 3));
  if (!hits.journal.isEmpty()) {
    rows.push_back(heading(QStringLiteral("记事"), hits.journal.size()));
    for (const JournalEntry& entry : hits.journal) {
      SearchRow row;
      row.kind = SearchRow::Kind::Journal;
      row.title = search_text::dateText(entry.date);
      row.excerpt = search_text::snippet(entry.content, query);
      row.excerptMarks = search_text::highlightSpans(row.excerpt, query);
      row.route = QStringLiteral("/journal/") + OrvantaDateExt::dayKey(entry.date);
      rows.push_back(std::move(row));
    }
  }
  if (!hits.tasks.isEmpty()) {
    rows.push_back(heading(QStringLiteral("任务"), hits.tasks.size()));
    for (const Task& task : hits.tasks) {
      SearchRow row;
      row.kind = SearchRow::Kind::Task;
      row.title = oneLine(task.title);
      row.titleMarks = search_text::highlightSpans(row.title, query);
      row.footnote = search_text::taskLine(task);
      row.glyph = search_text::statusGlyph(task.status);
      row.done = task.status == TaskStatus::Done;
      rows.push_back(std::move(row));
    }
  }
  if (!hits.appendix.isEmpty()) {
    rows.push_back(heading(QStringLiteral("附页"), hits.appendix.size()));
    for (const AppendixPage& page : hits.appendix) {
      SearchRow row;
      row.kind = SearchRow::Kind::Appendix;
      row.title = oneLine(page.title);
      row.titleMarks = search_text::highlightSpans(row.title, query);
      const QString content =
          page.content.trimmed().isEmpty() ? QStringLiteral("（还没有写下详情）") : page.content;
      row.excerpt = search_text::snippet(content, query);
      row.excerptMarks = search_text::highlightSpans(row.excerpt, query);
      row.footnote = QStringLiteral("来自 ") + search_text::dateText(page.journalDate) + QStringLiteral(" 记事");
      row.route = QStringLiteral("/appendix/") + QString::number(page.id);
      rows.push_back(std::move(row));
    }
  }
  // The rows are complete before the reset, so views never see a half-built list.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void SearchResultsModel::clear() {
  // An empty list is left alone, so repeated empty searches cause no needless view reset.
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
  // Invalid or out-of-range indexes give an empty QVariant instead of reading past rows_.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SearchRow& r = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return r.visibleText();
    case RouteRole: return r.route;
    case KindRole: return int(r.kind);
    default: return {};
  }
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
  // Headings are read, not visited: the arrow keys pass over them.
  if (row(index.row()).kind == SearchRow::Kind::Heading) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
