/*
 * Shows the stream of live appendix pages in one stacked widget that holds a loading pane, an
 * error message, an empty-state text and the list. The constructor builds the bar page, the four
 * panes and the model, and only then watches the provider; each value it sends goes to render(),
 * which chooses the pane and hands the rows to the model. The model compares incoming rows with
 * its own so unchanged lists repaint single rows, and the delegate paints each row as three elided
 * lines at a height fixed by the fonts alone. Activating a row pushes the editor route for that
 * page's id.
 */
#include "features/journal/appendix_list_page.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "data/repos/appendix_repo.h"
#include "features/journal/appendix_editor_page.h"
#include "features/journal/list_view_parts.h"
#include "kit/router/router.h"

namespace {

// Every live page, newest first; kept for the life of the container once read.
const auto appendixPagesProvider = kit::streamProvider<QList<AppendixPage>>(
    [](kit::Ref& ref) { return ref.read(appendixRepoProvider).watchAllPages(); });

// paint() and sizeHint() both use these, so the lines drawn and the row height reported stay in
// step.
constexpr int kSidePadding = 20;
constexpr int kRowPadding = 12;
constexpr int kLineGap = 4;

// Functions rather than stored fonts: paint() and sizeHint() build them on each call, both from
// the same sizes.
QFont titleFont() { return theme::serifTitleStyle(16).font(); }
QFont sourceFont() { return ink_text::font(12); }
QFont firstLineFont() { return ink_text::font(13.5); }

}  // namespace

namespace appendix_list_detail {

// Splits on '\n' and trims each line, so a line of only spaces counts as blank; for "\n   \n  Met
// at noon  \nmore" the result is "Met at noon". Empty or all-blank content gives the placeholder
// text.
QString AppendixListModel::firstLine(const QString& content) {
  for (const QString& line : content.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return QStringLiteral("（还没有写下详情）");
}

// Same count and the same id at every position means a row-by-row update: old ids [5, 3] and new
// [5, 3] with page 3 renamed emit dataChanged for row 1 alone. Any insertion, deletion or
// reordering, e.g. new ids [7, 5, 3], resets the whole model instead, which also drops the view's
// current index and selection.
void AppendixListModel::setPages(const QList<AppendixPage>& pages) {
  bool sameRows = pages.size() == pages_.size();
  for (int i = 0; sameRows && i < pages.size(); ++i) sameRows = pages[i].id == pages_[i].id;
  if (!sameRows) {
    beginResetModel();
    pages_ = pages;
    endResetModel();
    return;
  }
  for (int i = 0; i < pages.size(); ++i) {
    if (pages[i] == pages_[i]) continue;
    pages_[i] = pages[i];
    emit dataChanged(index(i), index(i));
  }
}

// A flat list: only the invalid root has rows.
int AppendixListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(pages_.size());
}

// Invalid indexes and rows past the end give an empty QVariant. DisplayRole shares the title, and
// the accessible text joins title, source label and first line with spaces; PageIdRole feeds the
// route pushed on activation.
QVariant AppendixListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= pages_.size()) return {};
  const AppendixPage& p = pages_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return p.title;
    case SourceRole: return appendix_editor::sourceLabel(p.journalDate, true);
    case FirstLineRole: return firstLine(p.content);
    case Qt::AccessibleTextRole:
      return p.title + QLatin1Char(' ') + appendix_editor::sourceLabel(p.journalDate, true) + QLatin1Char(' ') +
             firstLine(p.content);
    case PageIdRole: return p.id;
    default: return {};
  }
}

// Each line is as tall as its font's metrics and is elided to the padded width; y moves down by
// that height plus kLineGap. The painter state is restored before the frame is drawn, so the frame
// sees the caller's pen and font.
void AppendixRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect r = option.rect.adjusted(kSidePadding, kRowPadding, -kSidePadding, -kRowPadding);
  painter->save();
  int y = r.top();
  auto line = [&](const QFont& font, const QColor& color, const QString& text) {
    const QFontMetrics m(font);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(QRect(r.left(), y, r.width(), m.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      m.elidedText(text, Qt::ElideRight, r.width()));
    y += m.height() + kLineGap;
  };
  line(titleFont(), theme::kInk, index.data(AppendixListModel::TitleRole).toString());
  line(sourceFont(), theme::kFadedInk, index.data(AppendixListModel::SourceRole).toString());
  line(firstLineFont(), theme::kInk, index.data(AppendixListModel::FirstLineRole).toString());
  painter->restore();
  list_view_parts::paintRowFrame(painter, option);
}

// Three line heights, the two gaps between them and padding above and below; with line heights of
// 22, 17 and 19 that is 22 + 17 + 19 + 8 + 24 = 90. The index is ignored, which is what lets the
// list claim uniform item sizes; width is never below 200.
QSize AppendixRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const int h = QFontMetrics(titleFont()).height() + QFontMetrics(sourceFont()).height() +
                QFontMetrics(firstLineFont()).height() + 2 * kLineGap + 2 * kRowPadding;
  return {std::max(200, option.rect.width()), h};
}

}  // namespace appendix_list_detail

using appendix_list_detail::AppendixListModel;

// Panes are added loading first, so the stack shows the loading pane until render() runs.
AppendixListPage::AppendixListPage(const PageContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("appendixListPage"));
  QVBoxLayout* column = page_scaffold::barPage(this, QStringLiteral("附页"), page_scaffold::backOrMore(ctx_.router));
  stack_ = new QStackedWidget(column->parentWidget());
  column->addWidget(stack_, 1);
  loading_ = page_scaffold::loadingPane(stack_);
  stack_->addWidget(loading_);
  message_ = ink_text::label(QString(), 14, theme::kInk, stack_);
  message_->setObjectName(QStringLiteral("appendixListMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  stack_->addWidget(message_);
  empty_ = ink_text::label(QStringLiteral("还没有附页。\n\n在记事里点「插入附页」，\n把谈话、学习的详情单独成页，\n正文只留一句话和一个链接。"),
                           14, theme::kFadedInk, stack_);
  empty_->setObjectName(QStringLiteral("appendixListEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  stack_->addWidget(empty_);

  model_ = new AppendixListModel(this);
  // Activation opens "/appendix/<id>" with the row's PageIdRole value.
  list_ = list_view_parts::makeList(stack_, [this](const QModelIndex& index) {
    ctx_.router.push(QStringLiteral("/appendix/%1").arg(index.data(AppendixListModel::PageIdRole).toLongLong()));
  });
  list_->setObjectName(QStringLiteral("appendixList"));
  list_->setAccessibleName(QStringLiteral("附页"));
  list_->setModel(model_);
  list_->setItemDelegate(new appendix_list_detail::AppendixRowDelegate(list_));
  list_->setUniformItemSizes(true);
  stack_->addWidget(list_);

  // Set up last, once every pane and the model that render() touches exist.
  watch_ = ctx_.container.watch(appendixPagesProvider, this,
                                [this](const kit::AsyncValue<QList<AppendixPage>>& pages) { render(pages); });
}

// An error wins over any value; no error and no value means still loading. An empty list still
// goes to the model so stale rows are cleared, and view_ always names the pane being shown.
void AppendixListPage::render(const kit::AsyncValue<QList<AppendixPage>>& pages) {
  if (pages.hasError()) {
    view_ = View::Error;
    message_->setText(QStringLiteral("加载失败：") + pages.error().message);
    stack_->setCurrentWidget(message_);
    return;
  }
  if (!pages.hasValue()) {
    view_ = View::Loading;
    stack_->setCurrentWidget(loading_);
    return;
  }
  model_->setPages(pages.value());
  view_ = pages.value().isEmpty() ? View::Empty : View::List;
  stack_->setCurrentWidget(pages.value().isEmpty() ? static_cast<QWidget*>(empty_) : list_);
}
