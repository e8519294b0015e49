#pragma once
// "/more/search": finds a piece of text anywhere in the journal, the task
// titles and the appendix pages.
//
// The field in the app bar searches 300 ms after the last change of its text
// (through the clock seam), for the trimmed text; Enter searches at once and
// "清空" empties the field and returns to the opening words at once. The
// body shows, in this order of precedence: the opening words for an empty
// query, a progress line while a search runs, the failure when one of its
// three queries failed, the no-match words, or the hits (search_results_view.h).
// A search started later always wins: an earlier answer that lands after it
// is dropped. Results are one-shot; they do not follow later writes.
#include <QString>
#include <QWidget>
#include <optional>

#include "common/page_context.h"
#include "kit/core/stream.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SearchResultsModel;
class SearchResultsView;

class SearchPage : public QWidget {
  Q_OBJECT
 public:
  enum class Body { Prompt, Searching, Failed, NoResults, Results };

  explicit SearchPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~SearchPage() override;

  Body body() const;
  // The trimmed text of the last search started (empty at first).
  QString query() const { return query_; }

  QLineEdit* field() const { return field_; }
  QToolButton* clearButton() const { return clear_; }
  SearchResultsView* results() const { return view_; }
  QLabel* failureLabel() const { return failureText_; }
  QLabel* noResultsLabel() const { return noResultsText_; }

  // What "清空" does: an empty field and the opening words, at once.
  void clear();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onChanged(const QString& text);
  void runSearch(const QString& query);
  void render();

  PageContext ctx_;
  QLineEdit* field_ = nullptr;
  QToolButton* clear_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* prompt_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* failed_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* noResults_ = nullptr;
  QLabel* noResultsText_ = nullptr;
  SearchResultsModel* model_ = nullptr;
  SearchResultsView* view_ = nullptr;

  kit::Subscription debounce_;
  QString query_;
  bool searching_ = false;
  std::optional<QString> failure_;
  // Tells a search's answer whether a later search has started since.
  quint64 generation_ = 0;
  bool focusedOnce_ = false;
};
