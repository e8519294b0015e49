#pragma once
// Shared steps of the calendar and master-list tests: open a page on a
// planner, tap a day of a grid, choose from a status menu, wait for rows.
#include <QApplication>
#include <QTest>

#include "common/widgets/status_mark.h"
#include "features/calendar/calendar_day_list.h"
#include "features/calendar/calendar_page.h"
#include "features/calendar/master_list_model.h"
#include "features/calendar/master_list_page.h"
#include "kit/widgets/month_grid.h"
#include "kit/widgets/popup_menu.h"
#include "support/planner_fixture.h"

namespace calendar_test {

using namespace planner_test;
using calendar_page_detail::AppointmentRow;
using calendar_page_detail::TaskRow;

template <class Page>
Page* openPage(Planner& p) {
  auto* page = new Page(*p.ctx);
  p.show(page);
  return page;
}

inline void tapDay(kit::MonthGrid* grid, QDate day) {
  ASSERT_FALSE(grid->cellRect(day).isEmpty()) << qPrintable(day.toString(Qt::ISODate)) << " is not on show";
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(day).center());
}

// The day list's task rows once `count` of them show.
inline QList<TaskRow*> taskRows(CalendarPage* page, int count) {
  QList<TaskRow*> rows;
  waitUntil([&] { return (rows = page->dayList()->taskRows()).size() == count; });
  return rows;
}

inline QList<AppointmentRow*> appointmentRows(CalendarPage* page, int count) {
  QList<AppointmentRow*> rows;
  waitUntil([&] { return (rows = page->dayList()->appointmentRows()).size() == count; });
  return rows;
}

inline void choose(StatusMark* mark, const QString& value) {
  tap(mark);
  ASSERT_NE(kit::PopupMenu::current(), nullptr);
  tap(kit::PopupMenu::current()->entryWidget(value));
}

// Taps `day` in the open date picker.
inline void pickDay(Planner& p, QDate day) {
  auto* grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
  ASSERT_NE(grid, nullptr);
  grid->resize(grid->sizeHint());
  while (grid->month() < QDate(day.year(), day.month(), 1)) grid->showNextMonth();
  while (grid->month() > QDate(day.year(), day.month(), 1)) grid->showPreviousMonth();
  tapDay(grid, day);
}

// Stores `created` as the task's creation time, as if it was noted then.
inline void createdAt(Planner& p, qint64 id, const QDateTime& created) {
  p.sql(QStringLiteral("UPDATE tasks SET created_at = %1 WHERE id = %2").arg(created.toSecsSinceEpoch()).arg(id),
        QStringLiteral("tasks"));
}

inline QDateTime now() { return kit::Clock::current().now(); }

// The listed titles of the master list, the banner as "banner:<text>".
inline QStringList listed(MasterListPage* page) {
  QStringList out;
  const auto* model = page->list()->listModel();
  for (int row = 0; row < model->rowCount(); ++row) {
    const master_list::Entry* e = model->entryAt(row);
    out << (e ? e->task.title : QStringLiteral("banner:") + model->index(row).data().toString());
  }
  return out;
}

}  // namespace calendar_test
