#pragma once
// The settings page ("/more/settings", under the "more" tab): cloud account
// and sync, outside calendars, the two reminders, the data export and the
// about section, in that order. Most entries open other pages; the reminder
// controls and the export are this page's own.
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>

#include "common/page_context.h"
#include "kit/state/provider.h"
#include "services/reminder_settings.h"
#include "services/sync/integrations_api.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
namespace kit {
class ToggleSwitch;
}

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(const PageContext& ctx, QWidget* parent = nullptr);

  // "周一" ... "周日" for weekdays 1 to 7.
  static QString weekdayName(int weekday);
  // A time of day as the page shows it ("07:30").
  static QString timeText(QTime time);

  const ReminderSettings& reminders() const { return reminders_; }
  bool loaded() const { return loaded_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildContent();
  QWidget* buildCloudSection(QWidget* parent);
  QWidget* buildCalendarSection(QWidget* parent);
  QWidget* buildReminderSection(QWidget* parent);
  QWidget* buildDataSection(QWidget* parent);
  QWidget* buildAboutSection(QWidget* parent);

  void showLoaded(const ReminderSettings& settings);
  void renderAccount();
  void renderReminders();
  void refreshCalendarStatus();

  void apply(const ReminderSettings& next);
  void pickDailyTime();
  void pickWeeklyTime();
  void syncNow();
  void exportData();
  void showExportDone(const QString& path);
  void toast(const QString& text);

  PageContext ctx_;
  ReminderSettings reminders_;
  bool loaded_ = false;
  bool shownBefore_ = false;
  bool signedIn_ = false;
  std::optional<QString> email_;
  bool syncing_ = false;
  bool autoSync_ = true;
  std::optional<QDateTime> lastSyncAt_;
  QString e2eeSummary_;
  QString calendarLine_;                   // the calendar-sync state's summary
  QMetaObject::Connection calendarWatch_;
  QString versionText_;

  kit::Watch authWatch_;
  kit::Watch syncWatch_;
  kit::Watch e2eeWatch_;
  kit::Watch versionWatch_;

  QStackedWidget* stack_ = nullptr;
  // Cloud.
  QWidget* signedOutCloud_ = nullptr;
  QWidget* signedInCloud_ = nullptr;
  QPushButton* accountRow_ = nullptr;
  QPushButton* syncNowRow_ = nullptr;
  QWidget* syncSpinner_ = nullptr;
  kit::ToggleSwitch* autoSyncSwitch_ = nullptr;
  QPushButton* e2eeRow_ = nullptr;
  // Calendars.
  QWidget* calendarNote_ = nullptr;
  QPushButton* calendarRow_ = nullptr;
  // Reminders.
  QLabel* remindersUnavailable_ = nullptr;
  kit::ToggleSwitch* dailySwitch_ = nullptr;
  QLabel* dailyLine_ = nullptr;
  QPushButton* dailyTimeRow_ = nullptr;
  kit::ToggleSwitch* weeklySwitch_ = nullptr;
  QLabel* weeklyLine_ = nullptr;
  QWidget* weekdayRow_ = nullptr;
  QComboBox* weekdayBox_ = nullptr;
  QPushButton* weeklyTimeRow_ = nullptr;
  // About.
  QLabel* versionLine_ = nullptr;
};
