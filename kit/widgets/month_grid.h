#pragma once
// A month of day cells under a header ("2025年3月" between two chevrons) and
// a weekday row (一 … 日, weeks start on Monday).
//
// The grid shows as many week rows as the month needs (4 to 6), with the
// neighbouring months' days filling the first and last rows. It never
// changes the selection or the shown month on a tap: it reports clicked(date)
// and the owner decides (select, close a picker, page). Paging with the
// chevrons, PageUp/PageDown or a horizontal swipe moves one month and reports
// monthChanged(first day of the new month).
//
// Cells are drawn by a painter the owner can replace; it gets the cell's
// rectangle, date, state flags and the value a marker callback gave for that
// day, so a calendar can draw counts and a picker plain numbers:
//
//   grid->setMarkerProvider([counts](QDate d) { return QVariant::fromValue(counts.value(d)); });
//   grid->setCellPainter([](QPainter& p, const kit::MonthGridCell& cell, const kit::MonthGridStyle& s) {
//     kit::MonthGrid::paintDefaultCell(p, cell, s);
//     if (cell.marker.isValid()) ... draw the marker under the number ...
//   });
//
// For assistive technology the header's title is a heading ("2025年3月"),
// the grid's description names the selected day, and every day on show is a
// button of its own, named "3月12日", selected where it is the selected day,
// whose Press taps it as a click does; its description says "今天" where it
// is, then what the owner's day describer answers (what the markers show, in
// words):
//
//   grid->setDayDescriber([counts](QDate d) { return describe(counts.value(d)); });
#include <QColor>
#include <QDate>
#include <QFont>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;

namespace kit {

enum class DayState : unsigned {
  None = 0,
  InMonth = 1 << 0,   // belongs to the shown month (else a neighbouring month's day)
  Today = 1 << 1,
  Selected = 1 << 2,
  Disabled = 1 << 3,  // outside the selectable range: drawn muted, taps ignored
  Hovered = 1 << 4,
  Focused = 1 << 5,   // under the keyboard's day cursor while the grid has the focus
};
Q_DECLARE_FLAGS(DayStates, DayState)
Q_DECLARE_OPERATORS_FOR_FLAGS(DayStates)

struct MonthGridCell {
  QRect rect;
  QDate date;
  DayStates state;
  QVariant marker;  // what the marker provider answered; invalid when none

  bool has(DayState s) const { return state.testFlag(s); }
};

// Colours and fonts of the default look; every field can be changed.
struct MonthGridStyle {
  QColor text{0x2B, 0x26, 0x20};
  QColor outsideMonthText{0xD8, 0xCD, 0xB8};
  QColor disabledText{0xBF, 0xBF, 0xBF};
  QColor todayCircle{168, 134, 60, 64};  // ochre at 25 %
  QColor todayText{0x2B, 0x26, 0x20};
  QColor selectedFill{0x8B, 0x3A, 0x2E};
  QColor selectedText{0xF7, 0xF2, 0xE7};
  QColor hoverFill{0x2B, 0x26, 0x20, 18};
  QColor weekdayText{0x6B, 0x61, 0x54};
  QColor headerText{0x2B, 0x26, 0x20};
  QColor chevron{0x6B, 0x61, 0x54};
  // The ring round the keyboard's day: a stroke, so it never reads as
  // today's or the selected day's fill.
  QColor focusRing{0x8B, 0x3A, 0x2E};
  // Unset fonts are the widget's font at 14, 12 and 18 pixels; a painter
  // always receives them set.
  std::optional<QFont> dayFont;
  std::optional<QFont> weekdayFont;
  std::optional<QFont> headerFont;
  int circleDiameter = 34;
};

class MonthGrid : public QWidget {
  Q_OBJECT
 public:
  using CellPainter = std::function<void(QPainter&, const MonthGridCell&, const MonthGridStyle&)>;
  using MarkerProvider = std::function<QVariant(QDate)>;
  using DayDescriber = std::function<QString(QDate)>;

  explicit MonthGrid(QWidget* parent = nullptr);
  ~MonthGrid() override;

  // The month holding `day` (clamped into the range's months). Reports
  // monthChanged only when the month really changes.
  void setMonth(QDate day);
  QDate month() const { return month_; }  // its first day
  void showPreviousMonth();
  void showNextMonth();
  bool canShowPreviousMonth() const;
  bool canShowNextMonth() const;

  // No selection when `day` is invalid.
  void setSelectedDate(QDate day);
  QDate selectedDate() const { return selected_; }

  // Today follows kit::Clock unless fixed here (an invalid date restores that).
  void setToday(QDate day);
  QDate today() const;

  // First and last selectable day, both included; an invalid end leaves that
  // side open. Days outside are drawn disabled, ignore taps, and months wholly
  // outside cannot be shown.
  void setDateRange(QDate first, QDate last);
  QDate firstDate() const { return first_; }
  QDate lastDate() const { return last_; }
  bool selectable(QDate day) const;  // inside the range

  void setCellPainter(CellPainter painter);  // an empty function restores the default
  void setMarkerProvider(MarkerProvider provider);
  // Redraws with fresh markers (the provider's data changed).
  void refreshMarkers();
  // The words assistive technology reads after a day's name; empty: none.
  void setDayDescriber(DayDescriber describer);
  QString dayDescription(QDate day) const;
  // A day cell's accessible name, "3月12日".
  static QString dayName(QDate day);
  // Taps `day` as a click on its cell would (assistive technology's Press);
  // false when it is not on show or cannot be selected.
  bool tapDay(QDate day);
  // The keyboard's day cursor while the grid has the focus, else invalid.
  QDate cursorDate() const;
  // Where the keyboard's cursor starts in the month on show when no day is
  // selected (a picker opened on a day it does not mark); else the selected
  // day, today or the 1st.
  void setCursorStart(QDate day);

  using QWidget::setStyle;  // the QStyle overload stays reachable
  void setStyle(const MonthGridStyle& style);
  const MonthGridStyle& gridStyle() const { return style_; }
  void setRowHeight(int pixels);         // default 46
  void setWeekdayRowHeight(int pixels);  // default 22
  void setHeaderVisible(bool visible);
  bool headerVisible() const { return headerVisible_; }
  QRect titleRect() const;  // where the header's title is drawn; empty when hidden

  // Geometry of the days on show, for owners that place things over cells.
  int rowCount() const;
  QDate firstShownDate() const;  // the Monday of the first row
  QRect cellRect(QDate day) const;  // empty when the day is not on show
  QDate dateAt(QPoint pos) const;   // invalid outside the cells

  // The default look: a filled circle for the selected day, a light circle
  // for today, the day number coloured by state. Custom painters may call it.
  static void paintDefaultCell(QPainter& painter, const MonthGridCell& cell, const MonthGridStyle& style);

  // The header's title text, "2025年3月".
  static QString monthTitle(QDate month);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void clicked(QDate day);
  void monthChanged(QDate firstOfMonth);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int headerHeight() const;
  int gridTop() const;
  QDate clampMonth(QDate firstOfMonth) const;
  QDate keyDay() const;
  void announceCursor();
  void layoutHeader();
  void syncHeader();
  MonthGridStyle resolvedStyle() const;

  QDate month_;
  QDate selected_;
  QDate fixedToday_;
  QDate first_;
  QDate last_;
  QDate hovered_;
  QDate keyDay_;  // the keyboard's day cursor
  QDate cursorStart_;
  CellPainter painter_;
  MarkerProvider markers_;
  DayDescriber describer_;
  MonthGridStyle style_;
  int rowHeight_ = 46;
  int weekdayRowHeight_ = 22;
  bool headerVisible_ = true;

  QAbstractButton* prev_ = nullptr;
  QAbstractButton* next_ = nullptr;

  std::optional<QPoint> pressPos_;
  QDate pressDate_;
  bool swiped_ = false;
};

}  // namespace kit
