/*
 * Builds the search page: a field in the app bar with a clear button, over a stack of panes for
 * the prompt, progress, failure with retry, no matches and the results view. Typing schedules a
 * debounced search, while Enter and clear run one at once. runSearch records the query, resets the
 * flags, takes a new generation and starts searchEverywhere. Its answer is dropped unless the
 * generation still matches; otherwise it fills or clears the model. render reads body() to pick
 * the pane and returns focus to the field when the pane that held it is replaced.
 */
#include "features/journal/search_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "features/journal/search_hits.h"
#include "features/journal/search_results_model.h"
#include "features/journal/search_results_view.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/router/router.h"

namespace {

// The pause after the last keystroke before a search runs; each change restarts it.
constexpr qint64 kDebounceMs = 300;

const QString kHint = QStringLiteral("搜索记事、任务与附页…");

// Centred lines in faded ink, for the states without hits.
QLabel* centredText(const QString& text, QWidget* parent) {
  auto* label = ink_text::label(text, 14, theme::kFadedInk, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setContentsMargins(24, 24, 24, 24);
  return label;
}

// Stretches above and below centre the label, with the optional widget under it. Both are
// reparented to the new pane, so callers may build them without a parent.
QWidget* centredPane(QLabel* text, QWidget* parent, QWidget* below = nullptr) {
  auto* pane = new QWidget(parent);
  auto* col = new QVBoxLayout(pane);
  col->addStretch(1);
  text->setParent(pane);
  col->addWidget(text);
  if (below) {
    below->setParent(pane);
    col->addWidget(below, 0, Qt::AlignHCenter);
  }
  col->addStretch(1);
  return pane;
}

}  // namespace

SearchPage::SearchPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("searchPage"));

  // The bar: back, the field, and "清空" while the field holds text.
  auto* middle = new QWidget;
  auto* row = new QHBoxLayout(middle);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  field_ = new QLineEdit(middle);
  field_->setObjectName(QStringLiteral("searchField"));
  field_->setPlaceholderText(kHint);
  field_->setAccessibleName(kHint);
  field_->setClearButtonEnabled(false);
  theme::setRole(field_, "barField");
  ink_text::style(field_, 16, theme::kInk);
  row->addWidget(field_, 1);
  clear_ = new QToolButton(middle);
  clear_->setObjectName(QStringLiteral("searchClear"));
  clear_->setIcon(ink_icons::icon(ink_icons::Kind::Close, theme::kFadedInk, 18));
  clear_->setIconSize(QSize(18, 18));
  clear_->setToolTip(QStringLiteral("清空"));
  clear_->setAccessibleName(QStringLiteral("清空"));
  clear_->setFocusPolicy(Qt::TabFocus);
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setAutoRaise(true);
  clear_->setVisible(false);
  row->addWidget(clear_);
  // barPage builds the bar around middle and returns the column below it; the stack goes into that
  // column with stretch 1 so it fills the rest of the page.
  auto* col = page_scaffold::barPage(this, middle, page_scaffold::backOrMore(ctx_.router));

  stack_ = new QStackedWidget(col->parentWidget());
  col->addWidget(stack_, 1);

  prompt_ = centredPane(centredText(QStringLiteral("全文搜索覆盖所有每日记事、任务与附页，\n这是纸质计划本做不到的事。"), nullptr),
                        stack_);
  prompt_->setObjectName(QStringLiteral("searchPrompt"));
  stack_->addWidget(prompt_);

  loading_ = page_scaffold::loadingPane(stack_);
  loading_->setObjectName(QStringLiteral("searchProgress"));
  stack_->addWidget(loading_);

  failureText_ = centredText(QString(), nullptr);
  failureText_->setObjectName(QStringLiteral("searchFailure"));
  retry_ = new QPushButton(QStringLiteral("重试"));
  retry_->setObjectName(QStringLiteral("searchRetry"));
  retry_->setFocusPolicy(Qt::TabFocus);
  theme::setRole(retry_, "outlinedSeal");
  failed_ = centredPane(failureText_, stack_, retry_);
  stack_->addWidget(failed_);

  noResultsText_ = centredText(QString(), nullptr);
  noResultsText_->setObjectName(QStringLiteral("searchNoResults"));
  noResults_ = centredPane(noResultsText_, stack_);
  stack_->addWidget(noResults_);

  model_ = new SearchResultsModel(this);
  view_ = new SearchResultsView(model_, stack_);
  stack_->addWidget(view_);

  connect(field_, &QLineEdit::textChanged, this, &SearchPage::onChanged);
  // The keyboard's search key: no need to wait for the pause.
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    // Drops the pending debounced search so the same query does not run a second time after Enter.
    debounce_.cancel();
    runSearch(field_->text().trimmed());
  });
  connect(clear_, &QToolButton::clicked, this, &SearchPage::clear);
  // Retry repeats query_, the last search started, not whatever the field holds now.
  connect(retry_, &QPushButton::clicked, this, [this] { runSearch(query_); });
  connect(view_, &SearchResultsView::opened, this, [this](const QString& route) { ctx_.router.push(route); });
  render();
}

SearchPage::~SearchPage() = default;

SearchPage::Body SearchPage::body() const {
  // The checks follow the header's order of precedence: for example, a non-empty query with
  // searching_ set shows progress whatever the model still holds.
  if (query_.isEmpty()) return Body::Prompt;
  if (searching_) return Body::Searching;
  if (failure_) return Body::Failed;
  if (model_->rowCount() == 0) return Body::NoResults;
  return Body::Results;
}

void SearchPage::clear() {
  // Emptying the field emits textChanged, which schedules a debounced empty search; the cancel
  // right after drops it, and runSearch empties the page at once.
  field_->clear();
  debounce_.cancel();
  runSearch(QString());
  field_->setFocus(Qt::OtherFocusReason);
}

void SearchPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus goes to the field on the first show only, not each time the page appears again.
  if (focusedOnce_) return;
  focusedOnce_ = true;
  field_->setFocus(Qt::OtherFocusReason);
}

void SearchPage::onChanged(const QString& text) {
  clear_->setVisible(!text.isEmpty());
  // Replacing the subscription cancels the pending one.
  debounce_ = kit::Clock::current().schedule(kDebounceMs, this, [this, query = text.trimmed()] { runSearch(query); });
}

void SearchPage::runSearch(const QString& query) {
  // Every call takes a new generation, an empty query included, so an answer still in flight from
  // an earlier search is ignored when it lands.
  const quint64 generation = ++generation_;
  query_ = query;
  searching_ = !query.isEmpty();
  failure_.reset();
  if (query.isEmpty()) {
    model_->clear();
    render();
    return;
  }
  render();
  // A throw while starting the search becomes a failed result and reaches the same handler as a
  // failed query; until then the model keeps its old rows behind the progress pane.
  kit::onSettled(kit::attempt([&] { return searchEverywhere(ctx_.container, query); }), this,
                 [this, generation, query](kit::Result<SearchHits> answer) {
                   if (generation != generation_) return;  // a later search owns the page now
                   searching_ = false;
                   if (!answer) {
                     model_->clear();
                     failure_ = answer.error().message;
                   } else {
                     model_->setHits(answer.value(), query);
                   }
                   render();
                 });
}

void SearchPage::render() {
  // The keyboard focus never stays behind in a pane that goes away.
  QWidget* focus = QApplication::focusWidget();
  QWidget* shown = stack_->currentWidget();
  // The pane shown before the switch, and whether focus sits inside it, are read first, because
  // setCurrentWidget hides that pane.
  const bool focusLeaves = focus && (focus == shown || shown->isAncestorOf(focus));
  switch (body()) {
    case Body::Prompt: stack_->setCurrentWidget(prompt_); break;
    case Body::Searching: stack_->setCurrentWidget(loading_); break;
    case Body::Failed:
      failureText_->setText(QStringLiteral("搜索失败：") + *failure_);
      stack_->setCurrentWidget(failed_);
      break;
    case Body::NoResults:
      noResultsText_->setText(QStringLiteral("没有找到与「") + query_ + QStringLiteral("」相关的内容。\n\n") +
                              QStringLiteral("搜索按子串匹配，词在句中间也能命中：\n试试更短的关键词。"));
      stack_->setCurrentWidget(noResults_);
      break;
    case Body::Results:
      stack_->setCurrentWidget(view_);
      // Each new set of results starts at its first row rather than at the previous scroll
      // position.
      view_->scrollToTop();
      break;
  }
  // Focus moves only when the pane really changed; a repeated render on the same pane leaves it
  // alone.
  if (focusLeaves && stack_->currentWidget() != shown) field_->setFocus(Qt::OtherFocusReason);
}
