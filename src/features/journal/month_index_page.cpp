/*
 * Shows the index lines of one month as a list. The page keeps month_ as a "year-month" key,
 * watches monthIndexProvider for it, and lets render() choose among loading, an error message, an
 * explanation for an empty month, and the list. IndexListModel holds the entries, and
 * IndexRowDelegate paints each one with the date and weekday in a left column and the wrapped
 * summary beside it. The app bar steps months with arrows or picks one from a menu of stored
 * months plus the current and shown ones. A tap opens that day's journal; a long press or Delete
 * asks first, then removes the line and invalidates the month list.
 */
#include "features/journal/month_index_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/write_failure.h"
#include "data/repos/journal_repo.h"
#include "features/journal/editor_parts.h"
#include "features/journal/list_view_parts.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

// Months that hold a live index line (read once per visit, and after a deletion).
const auto indexMonthsProvider = kit::futureProvider<QStringList>(
    [](kit::Ref& ref) { return ref.read(journalRepoProvider).indexMonths(); }, kit::AutoDispose);
// The live index lines of one month, by date.
const auto monthIndexProvider = kit::streamFamily<QString, QList<IndexEntry>>(
    [](kit::Ref& ref, QString month) { return ref.read(journalRepoProvider).watchIndexForMonth(month); },
    kit::AutoDispose);

constexpr int kSidePadding = 20;
constexpr int kColumnGap = 12;
constexpr int kRowPadding = 12;
constexpr double kSummarySize = 15;

QFont dayFont() { return theme::serifTitleStyle(14, theme::kSealRed).font(); }

// 68 px, or wider when the widest date of any year, measured once in the
// font it is drawn in, needs more room before the gap to the summary.
int dayColumn() {
  // The value is computed once per process. Every date of 2024 is measured, and since 2024 is a
  // leap year this includes February 29, so the column fits any year's date text. For instance, if
  // the widest text were 62 px, 62 + 12 = 74 would beat 68.
  static const int width = [] {
    const QFontMetrics metrics(dayFont());
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= QDate(2024, month, 1).daysInMonth(); ++day)
        widest = std::max(widest, metrics.horizontalAdvance(month_index_detail::IndexListModel::dayText(QDate(2024, month, day))));
    }
    return std::max(68, widest + kColumnGap);
  }();
  return width;
}

QFont weekdayFont() { return ink_text::font(12); }
QFont summaryFont() { return ink_text::font(kSummarySize); }

QRect summaryRect(const QRect& row) {
  // The summary starts after the date column, which already includes the gap, and keeps
  // kSidePadding on the right and kRowPadding above and below.
  return QRect(row.left() + kSidePadding + dayColumn(), row.top() + kRowPadding,
               row.width() - 2 * kSidePadding - dayColumn(), row.height() - 2 * kRowPadding);
}

}  // namespace

namespace month_index_detail {

QString IndexListModel::dayText(QDate date) { return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day()); }

void IndexListModel::setEntries(const QList<IndexEntry>& entries) {
  // Rows are the same only when the count and every id match in order. Then each changed entry is
  // updated in place with its own dataChanged, so the current row survives. Any other difference
  // resets the whole model.
  bool sameRows = entries.size() == entries_.size();
  for (int i = 0; sameRows && i < entries.size(); ++i) sameRows = entries[i].id == entries_[i].id;
  if (!sameRows) {
    beginResetModel();
    entries_ = entries;
    endResetModel();
    return;
  }
  for (int i = 0; i < entries.size(); ++i) {
    if (entries[i] == entries_[i]) continue;
    entries_[i] = entries[i];
    emit dataChanged(index(i), index(i));
  }
}

int IndexListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant IndexListModel::data(const QModelIndex& index, int role) const {
  // Out-of-range rows return an empty QVariant instead of indexing past entries_.
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const IndexEntry& e = entries_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case SummaryRole: return e.summary;
    // Screen readers get the date, the weekday and the summary in one string, matching what the
    // row shows.
    case Qt::AccessibleTextRole:
      return dayText(e.date) + QLatin1Char(' ') + OrvantaDateExt::weekdayLabel(e.date) + QLatin1Char(' ') + e.summary;
    case EntryIdRole: return e.id;
    case DateRole: return e.date;
    default: return {};
  }
}

void IndexRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QDate date = index.data(IndexListModel::DateRole).toDate();
  const QRect r = option.rect;
  painter->save();
  painter->setFont(dayFont());
  painter->setPen(theme::kSealRed);
  const QRect dayRect = IndexRowDelegate::dayRect(r);
  painter->drawText(dayRect, Qt::AlignLeft | Qt::AlignTop, IndexListModel::dayText(date));
  painter->setFont(weekdayFont());
  painter->setPen(theme::kFadedInk);
  // The weekday is drawn 3 px below the date line, in the same column width. sizeHint uses the
  // same 3 px when it sizes the left column.
  painter->drawText(QRect(dayRect.left(), dayRect.bottom() + 3, dayRect.width(), QFontMetrics(weekdayFont()).height()),
                    Qt::AlignLeft | Qt::AlignTop, OrvantaDateExt::weekdayLabel(date));
  painter->setFont(summaryFont());
  painter->setPen(theme::kInk);
  painter->drawText(summaryRect(r), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    index.data(IndexListModel::SummaryRole).toString());
  painter->restore();
  // The frame is painted after restore, so it starts from the caller's painter state and its own
  // save and restore wrap it.
  list_view_parts::paintRowFrame(painter, option);
}

QSize IndexRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Before the view has laid out the row, the width falls back to 360, and it never goes below
  // 200.
  const int width = std::max(200, option.rect.width() > 0 ? option.rect.width() : 360);
  const QRect text = QFontMetrics(summaryFont())
                         .boundingRect(QRect(0, 0, width - 2 * kSidePadding - dayColumn(), 10000),
                                       Qt::AlignLeft | Qt::TextWordWrap, index.data(IndexListModel::SummaryRole).toString());
  const int left = QFontMetrics(dayFont()).height() + 3 + QFontMetrics(weekdayFont()).height();
  // The height is the taller of the wrapped summary and the left column (date line, 3 px, weekday
  // line), plus kRowPadding above and below.
  return {width, std::max(text.height(), left) + 2 * kRowPadding};
}

QRect IndexRowDelegate::dayRect(const QRect& row) {
  // The date text gets the column minus the gap, so it never runs into the summary.
  return QRect(row.left() + kSidePadding, row.top() + kRowPadding, dayColumn() - kColumnGap,
               QFontMetrics(::dayFont()).height());
}

// The :: prefix reaches the file-scope function, because this member has the same name.
QFont IndexRowDelegate::dayFont() { return ::dayFont(); }

}  // namespace month_index_detail

using month_index_detail::IndexListModel;

QString MonthIndexPage::monthLabel(const QString& monthKey) {
  const QStringList parts = monthKey.split(QLatin1Char('-'));
  if (parts.size() != 2) return monthKey;
  // Example: "2024-05" gives "2024年5月", since toInt drops the leading zero. A key that does not
  // split into exactly two parts is returned unchanged.
  return parts[0] + QStringLiteral("年") + QString::number(parts[1].toInt()) + QStringLiteral("月");
}

QString MonthIndexPage::shiftedMonth(const QString& monthKey, int step) {
  const QStringList parts = monthKey.split(QLatin1Char('-'));
  // Counted in months since year 0, so January back one is December before.
  const int total = parts.value(0).toInt() * 12 + parts.value(1).toInt() - 1 + step;
  // Example: "2024-01" with step −1 gives total 2024×12 + 1 − 1 − 1 = 24287. That is year 24287 /
  // 12 = 2023 and month 24287 % 12 + 1 = 12, so the result is the key for December 2023.
  return OrvantaDateExt::monthKey(QDate(total / 12, total % 12 + 1, 1));
}

MonthIndexPage::MonthIndexPage(const PageContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), month_(OrvantaDateExt::monthKey(kit::Clock::current().now().date())) {
  setObjectName(QStringLiteral("monthIndexPage"));
  QVBoxLayout* column = page_scaffold::barPage(this, QStringLiteral("月索引"), page_scaffold::backOrMore(ctx_.router));
  QWidget* holder = column->parentWidget();
  if (QHBoxLayout* bar = editor_parts::appBarRow(this)) {
    auto* previous = editor_parts::barButton(QStringLiteral("previousMonth"), holder);
    previous->setIcon(ink_icons::icon(ink_icons::Kind::ChevronLeft, theme::kInk, 22));
    previous->setToolTip(QStringLiteral("上个月"));
    previous->setAccessibleName(QStringLiteral("上个月"));
    connect(previous, &QToolButton::clicked, this, [this] { shiftMonth(-1); });
    monthButton_ = editor_parts::barButton(QStringLiteral("monthChoice"), holder);
    monthButton_->setFont(ink_text::font(14));
    connect(monthButton_, &QToolButton::clicked, this, &MonthIndexPage::openMonthMenu);
    auto* next = editor_parts::barButton(QStringLiteral("nextMonth"), holder);
    next->setIcon(ink_icons::icon(ink_icons::Kind::ChevronRight, theme::kInk, 22));
    next->setToolTip(QStringLiteral("下个月"));
    next->setAccessibleName(QStringLiteral("下个月"));
    connect(next, &QToolButton::clicked, this, [this] { shiftMonth(1); });
    bar->addWidget(previous);
    bar->addWidget(monthButton_);
    bar->addWidget(next);
  }

  stack_ = new QStackedWidget(holder);
  column->addWidget(stack_, 1);
  loading_ = page_scaffold::loadingPane(stack_);
  stack_->addWidget(loading_);
  message_ = ink_text::label(QString(), 14, theme::kInk, stack_);
  message_->setObjectName(QStringLiteral("monthIndexMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  stack_->addWidget(message_);

  auto heading = [](QWidget* owner) {
    auto* label = new QLabel(owner);
    label->setTextFormat(Qt::PlainText);
    theme::serifTitleStyle(28).apply(label);
    return label;
  };
  empty_ = new QWidget(stack_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(24, 24, 24, 24);
  emptyColumn->setSpacing(16);
  emptyHeading_ = heading(empty_);
  emptyColumn->addWidget(emptyHeading_, 0, Qt::AlignLeft);
  emptyColumn->addStretch(1);
  auto* book = new QLabel(empty_);
  book->setPixmap(ink_icons::pixmap(ink_icons::Kind::ClosedBook, theme::kRuleLine, 56, devicePixelRatioF()));
  emptyColumn->addWidget(book, 0, Qt::AlignHCenter);
  auto* explain = ink_text::label(QStringLiteral("月索引是计划本的「搜索引擎」。\n"
                                                 "在每日记事写下重要内容后，登记一行「日期 + 摘要」，\n"
                                                 "日后先查索引，再翻回当天原文。"),
                                  14, theme::kFadedInk, empty_);
  explain->setAlignment(Qt::AlignCenter);
  explain->setWordWrap(true);
  emptyColumn->addWidget(explain);
  emptyColumn->addStretch(2);
  stack_->addWidget(empty_);

  listPane_ = new QWidget(stack_);
  auto* listColumn = new QVBoxLayout(listPane_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  auto* headingRow = new QHBoxLayout;
  headingRow->setContentsMargins(kSidePadding, 20, kSidePadding, 12);
  listHeading_ = heading(listPane_);
  headingRow->addWidget(listHeading_);
  listColumn->addLayout(headingRow);
  listColumn->addWidget(theme::makeDivider(Qt::Horizontal, listPane_));
  model_ = new IndexListModel(this);
  list_ = list_view_parts::makeList(
      listPane_,
      [this](const QModelIndex& index) {
        const QDate date = index.data(IndexListModel::DateRole).toDate();
        ctx_.router.push(QStringLiteral("/journal/") + OrvantaDateExt::dayKey(date));
      },
      [this](const QModelIndex& index) {
        // The row is checked against the model's entries, which may have changed since the press.
        if (index.row() < model_->entries().size()) confirmDelete(model_->entries()[index.row()]);
      });
  list_->setObjectName(QStringLiteral("monthIndexList"));
  list_->setAccessibleName(QStringLiteral("月索引"));
  list_->setModel(model_);
  list_->setItemDelegate(new month_index_detail::IndexRowDelegate(list_));
  listColumn->addWidget(list_, 1);
  stack_->addWidget(listPane_);

  monthsWatch_ = ctx_.container.watch(indexMonthsProvider, this, [this](const kit::AsyncValue<QStringList>& months) {
    // Only values are stored; while loading or after an error, the previous list of months stays
    // in use for the menu.
    if (months.hasValue()) storedMonths_ = months.value();
  });
  // The first watch is started here, which also sets the month button's text.
  watchMonth();
}

QStringList MonthIndexPage::monthChoices() const {
  // The current month and the shown month are added, so the menu offers them even when they hold
  // no lines.
  QStringList months = storedMonths_;
  months << OrvantaDateExt::monthKey(kit::Clock::current().now().date()) << month_;
  // Month keys sort as text only within one year length; compare as dates.
  std::sort(months.begin(), months.end(), [](const QString& a, const QString& b) {
    const auto key = [](const QString& m) {
      const QStringList p = m.split(QLatin1Char('-'));
      return std::pair(p.value(0).toInt(), p.value(1).toInt());
    };
    // Sorting is newest first by (year, month) numbers. unique then merges the duplicates that
    // sorting made adjacent; e.g. ["2024-03", "2024-05", "2024-05"] becomes ["2024-05",
    // "2024-03"].
    return key(a) > key(b);
  });
  months.erase(std::unique(months.begin(), months.end()), months.end());
  return months;
}

void MonthIndexPage::setMonth(const QString& monthKey) {
  // Choosing the month already shown keeps the current watch instead of starting a new one.
  if (monthKey == month_) return;
  month_ = monthKey;
  watchMonth();
}

void MonthIndexPage::shiftMonth(int step) { setMonth(shiftedMonth(month_, step)); }

void MonthIndexPage::watchMonth() {
  monthButton_->setText(monthLabel(month_) + QStringLiteral(" ▾"));
  monthButton_->setAccessibleName(monthLabel(month_));
  monthButton_->setToolTip(QStringLiteral("选择月份"));
  // The entries are cleared before the new watch, so render() shows the loading pane rather than
  // the previous month's lines.
  entries_ = {};
  render();
  entriesWatch_ = ctx_.container.watch(monthIndexProvider(month_), this,
                                       [this](const kit::AsyncValue<QList<IndexEntry>>& entries) {
                                         entries_ = entries;
                                         render();
                                       });
}

void MonthIndexPage::render() {
  const QString label = monthLabel(month_);
  emptyHeading_->setText(label);
  listHeading_->setText(label);
  // An error is checked before a value, so a failed read shows the message pane.
  if (entries_.hasError()) {
    view_ = View::Error;
    message_->setText(QStringLiteral("加载失败：") + entries_.error().message);
    stack_->setCurrentWidget(message_);
    return;
  }
  if (!entries_.hasValue()) {
    view_ = View::Loading;
    stack_->setCurrentWidget(loading_);
    return;
  }
  // The model is updated before the empty check, so an empty month also empties the list.
  model_->setEntries(entries_.value());
  if (entries_.value().isEmpty()) {
    view_ = View::Empty;
    stack_->setCurrentWidget(empty_);
    return;
  }
  view_ = View::List;
  stack_->setCurrentWidget(listPane_);
}

void MonthIndexPage::openMonthMenu() {
  // The menu is parented to the window rather than the page. That is why the trigger callback
  // below checks a guarded pointer.
  auto* menu = new kit::PopupMenu(window());
  menu->setObjectName(QStringLiteral("monthMenu"));
  menu->setBackground(theme::kRaisedPaper);
  for (const QString& m : monthChoices()) {
    const QColor color = m == month_ ? theme::kSealRed : theme::kInk;
    // The shown month is marked with a check and drawn in seal red; other months use ink.
    menu->addEntry(kit::PopupMenuEntry{m, m == month_ ? QStringLiteral("✓") : QString(), color, monthLabel(m), color});
  }
  QPointer<MonthIndexPage> self(this);
  connect(menu, &kit::PopupMenu::triggered, this, [self](const QString& m) {
    if (self) self->setMonth(m);
  });
  // The menu opens just below the month button, at its left edge.
  menu->popup(monthButton_->mapToGlobal(QPoint(0, monthButton_->height())));
}

void MonthIndexPage::confirmDelete(const IndexEntry& entry) {
  ink_dialog::Question q;
  q.title = QStringLiteral("删除索引条目");
  q.text = QStringLiteral("「") + entry.summary + QStringLiteral("」将从月索引中移除，记事原文不受影响。");
  q.cancel = QStringLiteral("取消");
  q.accept = QStringLiteral("删除");
  q.danger = true;
  // The id is copied so the callback does not depend on the entry reference, which points into the
  // model's list that a later update can replace.
  const qint64 id = entry.id;
  kit::onSettled(ink_dialog::confirm(this, q), this, [this, id](kit::Result<bool> yes) {
    // A cancelled dialog or a failed dialog result leaves the line in place.
    if (!yes || !yes.value()) return;
    auto removed = kit::attempt([&] { return ctx_.container.read(journalRepoProvider).deleteIndexEntry(id); });
    kit::onSettled(removed, this, [this](kit::Result<int> done) {
      if (!done) {
        write_failure::report(ctx_.snackBars, write_failure::kDelete, done.error());
        return;
      }
      // The month list is invalidated because the deleted line may have been the month's last one,
      // which changes the choices the menu offers.
      ctx_.container.invalidate(indexMonthsProvider);
      ctx_.snackBars.hideCurrent();
      ctx_.snackBars.show(QStringLiteral("已删除索引条目"));
    });
  });
}
