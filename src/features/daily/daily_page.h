#pragma once
// The "today" tab: one day of the plan. A fixed date header, then the guide
// and planning banners, the week's plan, the day's tasks by priority, its
// appointments and its journal entry, and the quick-add bar docked below.
// Everything shown comes from the daily providers; every action writes
// through a repository or the preference store and the page redraws when
// the live queries re-emit.
#include <QDate>
#include <QString>
#include <QWidget>

#include "common/page_context.h"
#include "kit/state/provider.h"

class AddTaskBar;
class QScrollArea;
namespace daily_page_detail {
class DateHeader;
class GuideBanner;
class PlanningBanner;
class WeekFocusStrip;
class TaskSection;
class AppointmentSection;
class JournalCard;
}  // namespace daily_page_detail
namespace kit {
class SwipeDetector;
}

class DailyPage : public QWidget {
  Q_OBJECT
 public:
  // A drag that ends at least this fast sideways moves the day.
  static constexpr double kSwipeVelocity = 200.0;  // logical pixels per second

  explicit DailyPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~DailyPage() override;

  QDate shownDate() const { return day_; }
  // Moves the shown day by `days` calendar days (negative: earlier).
  void moveDays(int days);
  QScrollArea* scrollArea() const { return scroll_; }
  AddTaskBar* addTaskBar() const { return addBar_; }

 private:
  void showDay(QDate day);
  void reportStoreFailure(const QString& message);

  PageContext ctx_;
  QDate day_;
  kit::Watch dayWatch_;
  bool failureShown_ = false;
  QScrollArea* scroll_ = nullptr;
  AddTaskBar* addBar_ = nullptr;
  daily_page_detail::DateHeader* header_ = nullptr;
  daily_page_detail::GuideBanner* guide_ = nullptr;
  daily_page_detail::PlanningBanner* planning_ = nullptr;
  daily_page_detail::WeekFocusStrip* week_ = nullptr;
  daily_page_detail::TaskSection* tasks_ = nullptr;
  daily_page_detail::AppointmentSection* appointments_ = nullptr;
  daily_page_detail::JournalCard* journal_ = nullptr;
  kit::SwipeDetector* swipe_ = nullptr;
};
