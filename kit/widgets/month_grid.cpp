/*
 * Paints a month as whole Monday-first weeks under an optional header (title between two chevrons)
 * and a weekday row, and turns taps, horizontal swipes and arrow keys into month changes and
 * clicked(day). A date range bounds both which months can show (clampMonth) and which days can be
 * tapped (selectable). Cells are drawn by paintDefaultCell or an injected CellPainter, with
 * markers from a provider asked on each paint. A factory installed on first construction gives
 * assistive technology a grouping whose children are the title, the chevron widgets, then one
 * button per shown day, and the grid raises name, description and focus events as month, selection
 * and cursor change.
 */
#include "kit/widgets/month_grid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "kit/core/clock.h"

namespace kit {

namespace {

constexpr int kHeaderHeight = 48;
constexpr int kChevronSize = 40;
// A drag must travel this many pixels sideways, and more than twice its vertical travel, before
// mouseMoveEvent takes it as a swipe.
constexpr int kSwipeDistance = 40;

// month_ is always kept as a first of month, so months compare by comparing these normalised
// dates.
QDate firstOfMonth(QDate day) { return QDate(day.year(), day.month(), 1); }

// A chevron drawn as two strokes, so it takes the grid's colour instead of
// the platform style's arrow.
class ChevronButton : public QAbstractButton {
 public:
  ChevronButton(bool pointsLeft, QWidget* parent) : QAbstractButton(parent), left_(pointsLeft) {
    // Tab focus only: a click on a chevron does not take keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kChevronSize, kChevronSize);
  }
  void setColor(const QColor& color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = color_;
    // A disabled chevron keeps its colour at 35% of its alpha, so an opaque colour becomes 0.35.
    if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.35);
    QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF mid = QRectF(rect()).center();
    // Half-extents of the stroke: the tip sits w/2 from the centre, and the arms reach h above and
    // below it, making the chevron 4.5 by 15.
    const qreal w = 4.5, h = 7.5;
    QPainterPath path;
    if (left_) {
      path.moveTo(mid + QPointF(w / 2, -h));
      path.lineTo(mid + QPointF(-w / 2, 0));
      path.lineTo(mid + QPointF(w / 2, h));
    } else {
      path.moveTo(mid + QPointF(-w / 2, -h));
      path.lineTo(mid + QPointF(w / 2, 0));
      path.lineTo(mid + QPointF(-w / 2, h));
    }
    p.drawPath(path);
  }

 private:
  bool left_;
  QColor color_;
};

// Shown means inside the rowCount() * 7 cells counted from firstShownDate, so days of neighbouring
// months in the first and last weeks count too; with six rows the valid indices are 0 to 41.
bool onShow(const MonthGrid* grid, QDate day) {
  if (!day.isValid()) return false;
  const qint64 index = grid->firstShownDate().daysTo(day);
  return index >= 0 && index < grid->rowCount() * 7;
}

// A painted part of the grid, as assistive technology sees it: it belongs to
// no object of its own (the grid's interface hands it out), so it names none,
// and it has no children.
class GridPartAccessible : public QAccessibleInterface {
 public:
  explicit GridPartAccessible(MonthGrid* grid) : grid_(grid) {}

  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return grid_ ? QAccessible::queryAccessibleInterface(grid_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

 protected:
  // `local`, a rectangle of the grid's, on the screen.
  QRect onScreen(const QRect& local) const {
    return grid_ ? QRect(grid_->mapToGlobal(local.topLeft()), local.size()) : QRect();
  }

  // A QPointer, so it reads null once the grid is destroyed; every method checks it before
  // touching the grid.
  QPointer<MonthGrid> grid_;
};

// One day on show: a button named by its day whose Press taps it.
class DayCellAccessible final : public GridPartAccessible, public QAccessibleActionInterface {
 public:
  DayCellAccessible(MonthGrid* grid, QDate day) : GridPartAccessible(grid), day_(day) {}
  QDate day() const { return day_; }

  // A cell stays valid while its day remains among the shown weeks; after a month change the
  // others read invalid until cellFor prunes them.
  bool isValid() const override { return grid_ && onShow(grid_, day_); }
  QString text(QAccessible::Text t) const override {
    if (!grid_) return {};
    if (t == QAccessible::Name) return MonthGrid::dayName(day_);
    // The description comes from dayDescription: today's word, then whatever the owner's describer
    // says.
    if (t == QAccessible::Description) return grid_->dayDescription(day_);
    return {};
  }
  QRect rect() const override { return grid_ ? onScreen(grid_->cellRect(day_)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!grid_) {
      s.invalid = true;
      return s;
    }
    s.invisible = !grid_->isVisible();
    // Days outside the date range are reported disabled, matching the Disabled state the painter
    // receives.
    s.disabled = !grid_->selectable(day_);
    s.focusable = true;
    s.selectable = true;
    s.selected = grid_->selectedDate() == day_;
    // cursorDate is invalid while the grid lacks focus, so no cell reads focused then.
    s.focused = grid_->cursorDate() == day_;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    // Press is offered only for selectable days; doAction goes through tapDay, which rechecks that
    // the day is shown and selectable before emitting.
    return grid_ && grid_->selectable(day_) ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && grid_) grid_->tapDay(day_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QDate day_;
};

// The month's title, painted in the header: a heading that says the month
// on show, so a screen reader hears which month the days belong to.
class MonthTitleAccessible final : public GridPartAccessible {
 public:
  explicit MonthTitleAccessible(MonthGrid* grid) : GridPartAccessible(grid) {}

  // The title exists only while the header shows, the same condition headings() uses to count it
  // as a child.
  bool isValid() const override { return grid_ && grid_->headerVisible(); }
  QString text(QAccessible::Text t) const override {
    if (!grid_ || t != QAccessible::Name) return {};
    return MonthGrid::monthTitle(grid_->month());
  }
  QRect rect() const override { return grid_ ? onScreen(grid_->titleRect()) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Heading; }
  QAccessible::State state() const override {
    QAccessible::State s;
    // Hidden when the grid is gone, not visible, or its header is off.
    s.invisible = !grid_ || !grid_->isVisible() || !grid_->headerVisible();
    s.readOnly = true;
    return s;
  }
};

// The grid: the month's title while the header shows, its chevrons (its
// child widgets), then the days on show from the first row's Monday. Day
// interfaces are kept per day and dropped once their day has left the grid.
class MonthGridAccessible final : public QAccessibleWidget {
 public:
  explicit MonthGridAccessible(MonthGrid* grid) : QAccessibleWidget(grid, QAccessible::Grouping) {
    // The title is registered once for this interface's life and deleted in the destructor; day
    // cells are registered lazily by cellFor.
    title_ = QAccessible::registerAccessibleInterface(new MonthTitleAccessible(grid));
  }
  ~MonthGridAccessible() override {
    QAccessible::deleteAccessibleInterface(title_);
    for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  }

  QString text(QAccessible::Text t) const override {
    // The day the grid stands for, not where the keyboard's cursor is: the
    // cursor is heard as the focused cell.
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
      const QDate selected = grid()->selectedDate();
      return selected.isValid() ? QStringLiteral("已选 ") + QLocale().toString(selected, QLocale::LongFormat) : QString();
    }
    return QAccessibleWidget::text(t);
  }

  // With the header showing and the two chevrons counted as widget children, a five-row month has
  // 1 + 2 + 35 = 38 children.
  int childCount() const override { return leading() + grid()->rowCount() * 7; }
  QAccessibleInterface* child(int index) const override {
    const int heading = headings();
    if (index < 0) return nullptr;
    if (index < heading) return QAccessible::accessibleInterface(title_);
    // Between the title and the days come the widget children, shifted down by the title's slot.
    if (index < leading()) return QAccessibleWidget::child(index - heading);
    const int cell = index - leading();
    if (cell >= grid()->rowCount() * 7) return nullptr;
    // Days start at leading(): with leading() = 3, index 3 is the first shown Monday and index 10
    // the Monday after.
    return cellFor(grid()->firstShownDate().addDays(cell));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const auto* cell = dynamic_cast<const DayCellAccessible*>(child)) {
      // A cell whose day has left the shown weeks has no place among the children.
      if (!onShow(grid(), cell->day())) return -1;
      return leading() + int(grid()->firstShownDate().daysTo(cell->day()));
    }
    if (dynamic_cast<const MonthTitleAccessible*>(child)) return headings() ? 0 : -1;
    const int widget = QAccessibleWidget::indexOfChild(child);
    // The title, when it shows, sits before every widget child, so widget positions move up by
    // one.
    return widget < 0 ? -1 : widget + headings();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = grid()->mapFromGlobal(QPoint(x, y));
    // Days are tried first, then the title, then the widget children such as the chevrons.
    const QDate day = grid()->dateAt(at);
    if (day.isValid()) return cellFor(day);
    if (headings() && grid()->titleRect().contains(at)) return QAccessible::accessibleInterface(title_);
    return QAccessibleWidget::childAt(x, y);
  }

 private:
  MonthGrid* grid() const { return static_cast<MonthGrid*>(widget()); }
  int headings() const { return grid()->headerVisible() ? 1 : 0; }
  int leading() const { return headings() + QAccessibleWidget::childCount(); }

  QAccessibleInterface* cellFor(QDate day) const {
    // Pruning runs once per month change, tracked by prunedFor_; cells for days still shown, such
    // as a week shared with the old month, keep their ids.
    if (prunedFor_ != grid()->month()) {
      prunedFor_ = grid()->month();
      for (auto it = cells_.begin(); it != cells_.end();) {
        if (onShow(grid(), it.key())) {
          ++it;
        } else {
          QAccessible::deleteAccessibleInterface(it.value());
          it = cells_.erase(it);
        }
      }
    }
    if (auto it = cells_.constFind(day); it != cells_.constEnd()) return QAccessible::accessibleInterface(*it);
    // grid() is const here, but the cell needs a writable grid to call tapDay.
    auto* cell = new DayCellAccessible(const_cast<MonthGrid*>(grid()), day);
    cells_.insert(day, QAccessible::registerAccessibleInterface(cell));
    // Later lookups for the same day go through the registered id in cells_.
    return cell;
  }

  QAccessible::Id title_ = 0;
  mutable QHash<QDate, QAccessible::Id> cells_;
  mutable QDate prunedFor_;
};

QAccessibleInterface* monthGridFactory(const QString& className, QObject* object) {
  // The exact class name is required; the lookup that walks a subclass's class chain reaches this
  // name once the subclass's own name finds nothing.
  if (className != QLatin1String("kit::MonthGrid")) return nullptr;
  auto* grid = qobject_cast<MonthGrid*>(object);
  return grid ? new MonthGridAccessible(grid) : nullptr;
}

}  // namespace

MonthGrid::MonthGrid(QWidget* parent) : QWidget(parent) {
  // The function-local static installs the factory once per process, before any grid's interface
  // can be queried.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(monthGridFactory);
    return true;
  }();
  (void)factoryInstalled;
  // Tracking lets hover follow the pointer with no button held.
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  // Fixed vertically: the height follows sizeHint, which grows and shrinks with the month's row
  // count.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* prev = new ChevronButton(true, this);
  auto* next = new ChevronButton(false, this);
  prev->setAccessibleName(QStringLiteral("上个月"));
  next->setAccessibleName(QStringLiteral("下个月"));
  prev->setToolTip(QStringLiteral("上个月"));
  next->setToolTip(QStringLiteral("下个月"));
  setAccessibleName(QStringLiteral("日历"));
  prev_ = prev;
  next_ = next;
  connect(prev_, &QAbstractButton::clicked, this, &MonthGrid::showPreviousMonth);
  connect(next_, &QAbstractButton::clicked, this, &MonthGrid::showNextMonth);
  // The grid opens on today's month; syncHeader then sets the chevrons' visibility, enabled state
  // and position.
  month_ = firstOfMonth(today());
  syncHeader();
}

MonthGrid::~MonthGrid() = default;

QDate MonthGrid::today() const {
  // A valid fixed day overrides the clock; setToday with an invalid date hands the question back
  // to the clock.
  return fixedToday_.isValid() ? fixedToday_ : Clock::current().now().toLocalTime().date();
}

void MonthGrid::setToday(QDate day) {
  fixedToday_ = day;
  update();
}

QDate MonthGrid::clampMonth(QDate month) const {
  // Months compare against the range's months, so first_ = 15 March turns a requested January into
  // 1 March.
  if (first_.isValid() && month < firstOfMonth(first_)) return firstOfMonth(first_);
  if (last_.isValid() && month > firstOfMonth(last_)) return firstOfMonth(last_);
  return month;
}

void MonthGrid::setMonth(QDate day) {
  if (!day.isValid()) return;
  const QDate month = clampMonth(firstOfMonth(day));
  // An unchanged month returns before any repaint, event or signal.
  if (month == month_) return;
  const int rowsBefore = rowCount();
  month_ = month;
  // The date under the pointer now belongs to a different layout, so hover is dropped until the
  // next move.
  hovered_ = QDate();
  syncHeader();
  // Geometry changes only when the row count does, for example from five weeks to six.
  if (rowCount() != rowsBefore) updateGeometry();
  update();
  // child(0) is the title only while the header shows, so the rename is sent only then.
  if (QAccessible::isActive() && headerVisible_) {
    if (QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this)) {
      QAccessibleEvent renamed(self->child(0), QAccessible::NameChanged);
      QAccessible::updateAccessibility(&renamed);
    }
  }
  emit monthChanged(month_);
}

void MonthGrid::showPreviousMonth() {
  // The bound is checked first, so at the range's first month nothing happens.
  if (canShowPreviousMonth()) setMonth(month_.addMonths(-1));
}

void MonthGrid::showNextMonth() {
  if (canShowNextMonth()) setMonth(month_.addMonths(1));
}

bool MonthGrid::canShowPreviousMonth() const { return !first_.isValid() || month_ > firstOfMonth(first_); }
bool MonthGrid::canShowNextMonth() const { return !last_.isValid() || month_ < firstOfMonth(last_); }

void MonthGrid::setSelectedDate(QDate day) {
  selected_ = day.isValid() ? day : QDate();
  // The keyboard goes on from the day just chosen, however it was chosen.
  if (selected_.isValid()) keyDay_ = selected_;
  update();
  if (QAccessible::isActive()) {
    // The grid's description is built from the selected day, so a change of selection changes it.
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
  }
}

void MonthGrid::setCursorStart(QDate day) {
  // The owner's start is the second choice in keyDay, after the selected day.
  cursorStart_ = day.isValid() ? day : QDate();
  update();
}

void MonthGrid::setDateRange(QDate first, QDate last) {
  first_ = first.isValid() ? first : QDate();
  last_ = last.isValid() ? last : QDate();
  // A reversed range is put in order: (10 May, 1 May) becomes (1 May, 10 May).
  if (first_.isValid() && last_.isValid() && last_ < first_) std::swap(first_, last_);
  const QDate clamped = clampMonth(month_);
  // If the range excludes the month on show, setMonth moves it and syncs the header; otherwise
  // only the chevrons' enabled state and the paint need refreshing.
  if (clamped != month_) {
    setMonth(clamped);
  } else {
    syncHeader();
    update();
  }
}

bool MonthGrid::selectable(QDate day) const {
  // Each bound is inclusive, and an invalid bound leaves that side open.
  if (!day.isValid()) return false;
  if (first_.isValid() && day < first_) return false;
  if (last_.isValid() && day > last_) return false;
  return true;
}

void MonthGrid::setCellPainter(CellPainter painter) {
  painter_ = std::move(painter);
  update();
}

void MonthGrid::setMarkerProvider(MarkerProvider provider) {
  markers_ = std::move(provider);
  update();
}

// Markers are asked for on every paint, so a repaint is all it takes to pick up new ones.
void MonthGrid::refreshMarkers() { update(); }

// No repaint: descriptions are read only when assistive technology asks.
void MonthGrid::setDayDescriber(DayDescriber describer) { describer_ = std::move(describer); }

QString MonthGrid::dayDescription(QDate day) const {
  QStringList parts;
  // Today's word comes first, then the describer's, joined by a middle dot; a day with neither
  // gives an empty string.
  if (day == today()) parts << QStringLiteral("今天");
  if (describer_) {
    try {
      const QString words = describer_(day);
      if (!words.isEmpty()) parts << words;
    } catch (...) {
      // A failing describer costs its words, not the program.
    }
  }
  return parts.join(QStringLiteral(" · "));
}

// Names carry the month and day numbers only, no year.
QString MonthGrid::dayName(QDate day) { return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day()); }

bool MonthGrid::tapDay(QDate day) {
  // The same tests a mouse tap passes; the return tells whether clicked was emitted.
  if (!onShow(this, day) || !selectable(day)) return false;
  emit clicked(day);
  return true;
}

QDate MonthGrid::cursorDate() const { return hasFocus() ? keyDay() : QDate(); }

void MonthGrid::announceCursor() {
  if (!QAccessible::isActive() || !onShow(this, keyDay_)) return;
  QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this);
  if (!self) return;
  // The days follow the chevrons among the grid's children.
  const int chevrons = self->childCount() - rowCount() * 7;
  QAccessibleEvent focus(this, QAccessible::Focus);
  // With three children ahead of the days and the cursor ten days after the first shown Monday,
  // the focused child is 13.
  focus.setChild(chevrons + int(firstShownDate().daysTo(keyDay_)));
  QAccessible::updateAccessibility(&focus);
}

void MonthGrid::setStyle(const MonthGridStyle& style) {
  style_ = style;
  syncHeader();
  updateGeometry();
  update();
}

void MonthGrid::setRowHeight(int pixels) {
  // At least one pixel, since dateAt divides by the row height.
  rowHeight_ = qMax(1, pixels);
  updateGeometry();
  update();
}

void MonthGrid::setWeekdayRowHeight(int pixels) {
  // Zero is allowed and leaves no band for the weekday labels.
  weekdayRowHeight_ = qMax(0, pixels);
  updateGeometry();
  update();
}

void MonthGrid::setHeaderVisible(bool visible) {
  headerVisible_ = visible;
  syncHeader();
  updateGeometry();
  update();
}

QRect MonthGrid::titleRect() const {
  if (!headerVisible_) return {};
  // The title spans the width between the chevrons and their margins: at width 336 it starts at x
  // 48 and is 240 wide.
  return QRect(kChevronSize + 8, 0, width() - 2 * (kChevronSize + 8), kHeaderHeight);
}

int MonthGrid::headerHeight() const { return headerVisible_ ? kHeaderHeight : 0; }
int MonthGrid::gridTop() const { return headerHeight() + weekdayRowHeight_; }

// Steps back to the Monday on or before the 1st: a month starting on a Wednesday (dayOfWeek 3)
// shows from two days earlier.
QDate MonthGrid::firstShownDate() const { return month_.addDays(1 - month_.dayOfWeek()); }

int MonthGrid::rowCount() const {
  const int lead = month_.dayOfWeek() - 1;
  // Leading days plus the month's days, rounded up to whole weeks: a 31-day month starting on
  // Sunday gives (6 + 31 + 6) / 7 = 6 rows, a 28-day February starting on Monday gives 4.
  return (lead + month_.daysInMonth() + 6) / 7;
}

QRect MonthGrid::cellRect(QDate day) const {
  if (!day.isValid()) return {};
  const qint64 index = firstShownDate().daysTo(day);
  if (index < 0 || index >= rowCount() * 7) return {};
  // Column 0 is Monday, matching firstShownDate.
  const int col = static_cast<int>(index % 7);
  const int row = static_cast<int>(index / 7);
  // Columns share the width exactly, so the right edge has no gap.
  const int x0 = width() * col / 7;
  const int x1 = width() * (col + 1) / 7;
  // At width 300, column 3 runs from 900 / 7 = 128 to 1200 / 7 = 171, so it is 43 wide.
  return QRect(x0, gridTop() + row * rowHeight_, x1 - x0, rowHeight_);
}

QDate MonthGrid::dateAt(QPoint pos) const {
  // Points off the widget or above the day rows have no date.
  if (width() <= 0 || pos.x() < 0 || pos.x() >= width() || pos.y() < gridTop()) return {};
  const int row = (pos.y() - gridTop()) / rowHeight_;
  if (row >= rowCount()) return {};
  // At width 300 and x 128 this first gives 896 / 300 = 2, but cellRect puts column 3's left edge
  // at 128, so the loops below move it to 3.
  int col = pos.x() * 7 / width();
  // Integer division can put a pixel on the edge into the neighbour; settle
  // it with the same arithmetic cellRect uses.
  while (col > 0 && pos.x() < width() * col / 7) --col;
  while (col < 6 && pos.x() >= width() * (col + 1) / 7) ++col;
  // The result may fall in a neighbouring month, in the first or last shown week.
  return firstShownDate().addDays(row * 7 + col);
}

QString MonthGrid::monthTitle(QDate month) {
  return QStringLiteral("%1年%2月").arg(month.year()).arg(month.month());
}

MonthGridStyle MonthGrid::resolvedStyle() const {
  MonthGridStyle s = style_;
  // Unset fonts are filled from the widget's font at fixed pixel sizes, so paintEvent can
  // dereference all three.
  auto sized = [this](int px) {
    QFont f = font();
    f.setPixelSize(px);
    return f;
  };
  if (!s.dayFont) s.dayFont = sized(14);
  if (!s.weekdayFont) s.weekdayFont = sized(12);
  if (!s.headerFont) s.headerFont = sized(18);
  return s;
}

void MonthGrid::syncHeader() {
  // Chevrons show only with the header and are disabled at the range's edges.
  prev_->setVisible(headerVisible_);
  next_->setVisible(headerVisible_);
  prev_->setEnabled(canShowPreviousMonth());
  next_->setEnabled(canShowNextMonth());
  static_cast<ChevronButton*>(prev_)->setColor(style_.chevron);
  static_cast<ChevronButton*>(next_)->setColor(style_.chevron);
  layoutHeader();
}

void MonthGrid::layoutHeader() {
  // Chevrons are centred in the header band: (48 - 40) / 2 = 4.
  const int y = (kHeaderHeight - kChevronSize) / 2;
  prev_->move(4, y);
  // The right chevron depends on the width, so resizeEvent runs this again.
  next_->move(width() - kChevronSize - 4, y);
}

// 48 pixels per column preferred and 32 at least; the height is always exactly the header, the
// weekday row and the shown weeks.
QSize MonthGrid::sizeHint() const { return QSize(7 * 48, gridTop() + rowCount() * rowHeight_); }
QSize MonthGrid::minimumSizeHint() const { return QSize(7 * 32, gridTop() + rowCount() * rowHeight_); }

void MonthGrid::paintDefaultCell(QPainter& p, const MonthGridCell& cell, const MonthGridStyle& style) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The circle fits the cell with 2 pixels to spare on each side: a 48 by 44 cell allows 40,
  // capped by the style's diameter.
  const int d = qMin(style.circleDiameter, qMin(cell.rect.width(), cell.rect.height()) - 4);
  // The number sits a little above centre to leave room for markers below.
  const QPoint centre = cell.rect.center() - QPoint(0, cell.rect.height() >= 40 ? 3 : 0);
  const QRectF circle(centre.x() - d / 2.0 + 0.5, centre.y() - d / 2.0 + 0.5, d, d);

  QColor textColor = style.text;
  // Disabled outranks selected, which outranks today and hover, so a selected day outside the
  // range is drawn only as disabled text.
  if (cell.has(DayState::Disabled)) {
    textColor = style.disabledText;
  } else if (cell.has(DayState::Selected)) {
    p.setPen(Qt::NoPen);
    p.setBrush(style.selectedFill);
    p.drawEllipse(circle);
    textColor = style.selectedText;
  } else {
    if (cell.has(DayState::Today)) {
      p.setPen(Qt::NoPen);
      p.setBrush(style.todayCircle);
      p.drawEllipse(circle);
    } else if (cell.has(DayState::Hovered)) {
      p.setPen(Qt::NoPen);
      p.setBrush(style.hoverFill);
      p.drawEllipse(circle);
    }
    // Outside-month text outranks today's colour; today's circle is still drawn for a neighbouring
    // month's day.
    if (!cell.has(DayState::InMonth)) {
      textColor = style.outsideMonthText;
    } else if (cell.has(DayState::Today)) {
      textColor = style.todayText;
    }
  }
  // The focus ring is drawn around whatever state the cell has, just outside its circle.
  if (cell.has(DayState::Focused)) {
    p.setPen(QPen(style.focusRing, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(-2.5, -2.5, 2.5, 2.5));
  }
  p.setPen(textColor);
  if (style.dayFont) p.setFont(*style.dayFont);
  p.drawText(circle, Qt::AlignCenter, QString::number(cell.date.day()));
  p.restore();
}

void MonthGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Resolved once per paint, so every font is set before it is dereferenced below.
  const MonthGridStyle style = resolvedStyle();

  if (headerVisible_) {
    p.setPen(style.headerText);
    p.setFont(*style.headerFont);
    p.drawText(titleRect(), Qt::AlignCenter, monthTitle(month_));
  }

  // Seven labels, Monday first, in the same column arithmetic as cellRect.
  static const std::array<const char16_t*, 7> weekdays = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
  p.setPen(style.weekdayText);
  p.setFont(*style.weekdayFont);
  for (int col = 0; col < 7; ++col) {
    const int x0 = width() * col / 7;
    const int x1 = width() * (col + 1) / 7;
    p.drawText(QRect(x0, headerHeight(), x1 - x0, weekdayRowHeight_), Qt::AlignCenter,
               QString::fromUtf16(weekdays[col]));
  }

  const QDate now = today();
  const QDate start = firstShownDate();
  for (int i = 0; i < rowCount() * 7; ++i) {
    MonthGridCell cell;
    cell.date = start.addDays(i);
    cell.rect = cellRect(cell.date);
    if (cell.date.month() == month_.month() && cell.date.year() == month_.year()) cell.state |= DayState::InMonth;
    if (cell.date == now) cell.state |= DayState::Today;
    if (selected_.isValid() && cell.date == selected_) cell.state |= DayState::Selected;
    if (!selectable(cell.date)) cell.state |= DayState::Disabled;
    // Disabled days take no hover.
    if (cell.date == hovered_ && !cell.has(DayState::Disabled)) cell.state |= DayState::Hovered;
    // The cursor is painted only while the grid has keyboard focus.
    if (hasFocus() && cell.date == keyDay_) cell.state |= DayState::Focused;
    if (markers_) {
      try {
        // The provider is asked for every shown day on every paint.
        cell.marker = markers_(cell.date);
      } catch (...) {
        cell.marker = QVariant();  // a failing provider costs its markers, not the program
      }
    }
    // Saving around each cell keeps one painter's pen, brush or transform from reaching the next
    // cell.
    p.save();
    if (painter_) {
      try {
        painter_(p, cell, style);
      } catch (...) {
      }
    } else {
      paintDefaultCell(p, cell, style);
    }
    p.restore();
  }
}

void MonthGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // pressPos_ set means a left-button gesture is in progress; release clears it.
  pressPos_ = event->position().toPoint();
  // Invalid when the press lands outside the day rows.
  pressDate_ = dateAt(*pressPos_);
  swiped_ = false;
}

void MonthGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (pressPos_ && !swiped_) {
    const QPoint delta = pos - *pressPos_;
    // A drag of 50 left and 20 down passes both tests (50 >= 40 and 50 > 40) and shows the next
    // month.
    if (qAbs(delta.x()) >= kSwipeDistance && qAbs(delta.x()) > 2 * qAbs(delta.y())) {
      swiped_ = true;  // one month per gesture, however far it goes
      if (delta.x() < 0) {
        showNextMonth();
      } else {
        showPreviousMonth();
      }
    }
  }
  // Hover keeps updating during a drag, including after a swipe paged the month.
  const QDate over = dateAt(pos);
  if (over != hovered_) {
    hovered_ = over;
    update();
  }
}

void MonthGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressPos_) return QWidget::mouseReleaseEvent(event);
  const QDate released = dateAt(event->position().toPoint());
  // A tap needs no swipe and the same day at press and release: press on the 3rd and release on
  // the 4th emits nothing.
  const bool tap = !swiped_ && released.isValid() && released == pressDate_;
  // The gesture ends here whether or not it was a tap.
  pressPos_.reset();
  pressDate_ = QDate();
  if (tap && selectable(released)) emit clicked(released);
}

void MonthGrid::leaveEvent(QEvent* event) {
  hovered_ = QDate();
  update();
  QWidget::leaveEvent(event);
}

void MonthGrid::keyPressEvent(QKeyEvent* event) {
  // The arrows walk a day cursor (paging with it past the month's edge);
  // Enter and Space tap the day under it.
  int step = 0;
  switch (event->key()) {
    // Paging leaves keyDay_ behind; keyDay() then falls back to a candidate in the new month.
    case Qt::Key_PageUp:
      showPreviousMonth();
      return;
    case Qt::Key_PageDown:
      showNextMonth();
      return;
    case Qt::Key_Left:
      step = -1;
      break;
    case Qt::Key_Right:
      step = 1;
      break;
    case Qt::Key_Up:
      step = -7;
      break;
    case Qt::Key_Down:
      step = 7;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Auto-repeat is ignored, so a held key emits once.
      if (!event->isAutoRepeat() && selectable(keyDay()) && keyDay().isValid()) emit clicked(keyDay());
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // Starting from keyDay(), not keyDay_, makes a cursor left in another month restart from the
  // fallback.
  const QDate next = keyDay().addDays(step);
  // The cursor stops at the range's edges.
  if (!selectable(next)) return;
  keyDay_ = next;
  // Crossing a month's edge pages along: Right from 31 January moves the cursor to 1 February and
  // shows February.
  if (firstOfMonth(next) != month_) setMonth(next);
  // Announced after any month change, so the child index refers to the new layout.
  announceCursor();
  update();
}

QDate MonthGrid::keyDay() const {
  // Where the cursor starts: the selected day, else the owner's start, else
  // today, else the 1st, whichever lies in the month on show.
  if (keyDay_.isValid() && firstOfMonth(keyDay_) == month_) return keyDay_;
  for (QDate candidate : {selected_, cursorStart_, today()}) {
    if (candidate.isValid() && firstOfMonth(candidate) == month_) return candidate;
  }
  // month_ is the 1st, the last resort.
  return month_;
}

void MonthGrid::focusInEvent(QFocusEvent* event) {
  // Focus pins the cursor to where keyDay says it starts, and announces it.
  keyDay_ = keyDay();
  announceCursor();
  update();
  QWidget::focusInEvent(event);
}

void MonthGrid::focusOutEvent(QFocusEvent* event) {
  // Repaint to drop the focus ring, which paintEvent draws only while focused.
  update();
  QWidget::focusOutEvent(event);
}

void MonthGrid::resizeEvent(QResizeEvent* event) {
  // Keeps the right chevron at the new right edge.
  layoutHeader();
  QWidget::resizeEvent(event);
}

void MonthGrid::changeEvent(QEvent* event) {
  // resolvedStyle derives unset fonts from the widget's font, so a font change needs a repaint.
  if (event->type() == QEvent::FontChange) update();
  QWidget::changeEvent(event);
}

}  // namespace kit
