/*
 * Builds the picker's bottom-sheet content and turns a tap into the sheet's answer.
 * showInkDatePicker settles the day range and the first focused day once, then hands
 * kit::showBottomSheet a builder that lays out a title, a MonthGrid styled with the theme's inks
 * and limited to that range, and, when asked for, a divider with the pool row. A grid click
 * answers a pick holding the day; the pool row answers a pick holding no day.
 */
#include "features/calendar/widgets/ink_date_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_sheet.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/tap_area.h"
#include "kit/core/clock.h"
#include "kit/widgets/bottom_sheet.h"
#include "kit/widgets/month_grid.h"

namespace ink_date_picker {

namespace {

// The pool row: a plain tappable line under the month.
class PoolRow : public TapArea {
 public:
  // The tap callback is moved into the tapped connection, so every tap of the row runs it.
  PoolRow(std::function<void()> onTap, QWidget* parent) : TapArea(parent) {
    setObjectName(QStringLiteral("inkDatePickerPool"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 6);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    // The icon pixmap is drawn for the row's device pixel ratio so it stays sharp on high-density
    // screens.
    icon->setPixmap(ink_icons::pixmap(ink_icons::Kind::Inbox, theme::kFadedInk, 20, devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(ink_text::label(QStringLiteral("放回待办池 · 不定日期"), 15, theme::kInk, this), 1);
    connect(this, &TapArea::tapped, this, [onTap = std::move(onTap)] { onTap(); });
  }
};

// An invalid day is first replaced by today, then pulled to the nearer bound when outside. With
// first at the start of 2020, a day in 2019 gives first; with last at the end of 2031, a day in
// 2035 gives last. This relies on first not being after last.
QDate clampIntoRange(QDate day, QDate first, QDate last) {
  if (!day.isValid()) day = kit::Clock::current().now().date();
  if (day < first) return first;
  if (day > last) return last;
  return day;
}

}  // namespace

// Range and focus are computed here, outside the builder; the builder captures them, the title and
// the options by value.
QFuture<std::optional<InkDatePick>> showInkDatePicker(QWidget* context, const QString& title, Options options) {
  const QDate first = options.firstDay.value_or(kFirstDay);
  const QDate last = options.lastDay.value_or(kLastDay);
  const QDate focused = clampIntoRange(options.initialDate.value_or(kit::Clock::current().now().date()), first, last);
  return kit::showBottomSheet<InkDatePick>(context, [=](kit::SheetAnswer<InkDatePick> done) -> QWidget* {
    ink_sheet::applyLook(done.sheet());
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("inkDatePicker"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 4, 12, 8);
    column->setSpacing(8);
    auto* heading = ink_sheet::title(title, 16, content);
    heading->setContentsMargins(8, 0, 8, 0);
    column->addWidget(heading);

    auto* grid = new kit::MonthGrid(content);
    grid->setObjectName(QStringLiteral("inkDatePickerGrid"));
    grid->setDateRange(first, last);
    kit::MonthGridStyle style = grid->gridStyle();
    style.text = theme::kInk;
    style.outsideMonthText = theme::kRuleLine;
    style.disabledText = theme::kRuleLine;
    style.todayText = theme::kInk;
    style.weekdayText = theme::kFadedInk;
    style.chevron = theme::kFadedInk;
    style.headerText = theme::kInk;
    // The today circle is ochre at 25 % opacity.
    QColor today = theme::kOchre;
    today.setAlphaF(0.25);
    style.todayCircle = today;
    QFont weekday = grid->font();
    weekday.setPixelSize(12);
    style.weekdayFont = weekday;
    grid->setStyle(style);
    grid->setMonth(focused);
    grid->setSelectedDate(QDate());  // the picker marks today only
    grid->setCursorStart(focused);
    // The keys start on the initial day: the grid takes the focus once the
    // sheet has placed its content (the sheet holds it meanwhile).
    QTimer::singleShot(0, grid, [grid] { grid->setFocus(Qt::OtherFocusReason); });
    // The connection lives on content, so it ends with the sheet's content.
    QObject::connect(grid, &kit::MonthGrid::clicked, content, [done](QDate day) {
      // The cell's calendar day as it is; the store keeps the local start of it.
      done.answer(InkDatePick{QDate(day.year(), day.month(), day.day())});
    });
    column->addWidget(grid);

    if (options.showPoolOption) {
      column->addWidget(theme::makeDivider(Qt::Horizontal, content));
      column->addWidget(new PoolRow([done] { done.answer(InkDatePick{std::nullopt}); }, content));
    }
    return content;
  });
}

}  // namespace ink_date_picker
