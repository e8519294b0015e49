#pragma once
// The "本周" tab: one Monday-to-Sunday week. The app bar offers "回本周"
// (only while another week is shown) and "周计划" (the weekly planning
// flow); below it the week header with the ISO week number, the week's plan
// and review notes, the seven days with their appointments and tasks, and
// the awareness and say-no cards.
//
// The page keeps only the week it shows and, per day row, whether the row is
// collapsed. The rows are keyed by their day: a re-emitted live query keeps
// them and their collapse state, another week gets fresh, expanded rows.
// Everything else follows the weekly providers; a stream without a value
// shows as an empty note or an empty day.
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include "common/page_context.h"
#include "data/rows.h"
#include "kit/state/provider.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class TapArea;
class WeekAwarenessCard;
class SayNoCard;
namespace kit {
class ElidedLabel;
}

namespace weekly_page_detail {

class DayItemList;
class ClipBox;

// A note card: its title and the note's text without Markdown (four lines at
// most), or the placeholder in faded ink.
class WeekNoteCard : public QWidget {
  Q_OBJECT
 public:
  WeekNoteCard(const QString& name, const QString& title, const QString& placeholder, QWidget* parent);
  void setText(const QString& markdown);
  // The text shown: the note's plain text, or the placeholder.
  QString shownText() const;
  bool showsPlaceholder() const { return placeholderShown_; }
  TapArea* area() const { return area_; }

 signals:
  void tapped();

 private:
  QString placeholder_;
  TapArea* area_ = nullptr;
  kit::ElidedLabel* text_ = nullptr;
  bool placeholderShown_ = true;
};

// One day of the week: the header (weekday, date, while collapsed the count
// of items, the expand mark) over the day's items.
class DayOverviewRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 160;

  DayOverviewRow(kit::ProviderContainer& container, QDate day, QWidget* parent);
  ~DayOverviewRow() override;

  QDate day() const { return day_; }
  bool isCollapsed() const { return collapsed_; }
  // What a tap on the header does.
  void toggle();
  TapArea* header() const { return header_; }
  DayItemList* items() const { return items_; }
  // "3 项", "无安排", or empty while expanded.
  QString countText() const;

 private:
  void render();

  QDate day_;
  bool collapsed_ = false;
  QList<Task> tasks_;
  QList<Appointment> appointments_;
  TapArea* header_ = nullptr;
  QLabel* weekday_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* expand_ = nullptr;
  ClipBox* clip_ = nullptr;
  DayItemList* items_ = nullptr;
  QVariantAnimation* animation_ = nullptr;
  kit::Watch tasksWatch_;
  kit::Watch appointmentsWatch_;
};

}  // namespace weekly_page_detail

class WeeklyPage : public QWidget {
  Q_OBJECT
 public:
  explicit WeeklyPage(const PageContext& ctx, QWidget* parent = nullptr);
  ~WeeklyPage() override;

  QDate weekStart() const { return weekStart_; }
  // Shows the week holding `day`.
  void showWeek(QDate day);
  // The day rows, Monday first.
  const QList<weekly_page_detail::DayOverviewRow*>& dayRows() const { return rows_; }
  weekly_page_detail::WeekNoteCard* planCard() const { return planCard_; }
  weekly_page_detail::WeekNoteCard* reviewCard() const { return reviewCard_; }
  // "4月29日 – 5月5日 · 第18周".
  QString headerTitle() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void renderWeek();
  void openNote(const QString& kind);

  PageContext ctx_;
  QDate weekStart_;
  QPushButton* backToWeek_ = nullptr;
  QLabel* title_ = nullptr;
  weekly_page_detail::WeekNoteCard* planCard_ = nullptr;
  weekly_page_detail::WeekNoteCard* reviewCard_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<weekly_page_detail::DayOverviewRow*> rows_;
  WeekAwarenessCard* awareness_ = nullptr;
  SayNoCard* sayNo_ = nullptr;
  kit::Watch noteWatch_;
};
