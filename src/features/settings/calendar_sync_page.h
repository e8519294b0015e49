#pragma once
// The calendar-sync page ("/calendar-sync", full screen): bind a Feishu
// calendar through Feishu's device authorisation or any calendar by its ICS
// subscription link, unbind them, and have the service import their events
// now. The service writes the events as appointments; they arrive through
// the ordinary sync.
#include <QFuture>
#include <QWidget>
#include <optional>

#include "common/page_context.h"
#include "kit/state/provider.h"
#include "kit/widgets/bottom_sheet.h"
#include "services/sync/calendar_sync_controller.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace kit {
struct Error;
class ElidedLabel;
class SnackBarHost;
}  // namespace kit
namespace calendar_sync_detail {
class BusyButton;
class ProgressRing;
}  // namespace calendar_sync_detail

class CalendarSyncPage : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarSyncPage(const PageContext& ctx, QWidget* parent = nullptr);

 private:
  enum class Source { Feishu, Ics };

  // One card's widgets for the three looks: no status yet, bound, not bound.
  struct Card {
    QLabel* unknown = nullptr;
    QWidget* bound = nullptr;
    QLabel* syncedLine = nullptr;
    QLabel* errorLine = nullptr;
    QWidget* unbound = nullptr;
  };

  // A card's frame with its three looks; the caller fills the one for
  // "not bound" through its layout.
  QWidget* buildCard(Card& card, Source source, const QString& title, const QString& name, QWidget* parent);
  QWidget* buildFeishuCard(QWidget* parent);
  QWidget* buildIcsCard(QWidget* parent);
  QWidget* buildBoundPart(Card& card, Source source, QWidget* parent);
  void render();

  void bindIcs();
  void bindFeishu();
  void unbind(Source source);
  void syncCalendars();
  // After a binding changed: the sync asks the service for the bindings
  // anew and, with a calendar bound, has it import before the pull.
  QFuture<void> afterBindingChange();
  void setIcsError(const QString& text);
  void showSnack(const QString& text);

  CalendarSyncController& controller() const;

  PageContext ctx_;
  kit::Watch watch_;
  CalendarSyncState state_;

  bool bindingIcs_ = false;
  bool startingFeishu_ = false;
  bool syncing_ = false;

  Card feishu_;
  QLabel* pendingLine_ = nullptr;
  QPushButton* feishuBind_ = nullptr;

  Card ics_;
  kit::ElidedLabel* icsUrl_ = nullptr;
  QLineEdit* icsField_ = nullptr;
  QLabel* icsError_ = nullptr;
  QPushButton* icsBind_ = nullptr;

  calendar_sync_detail::BusyButton* syncButton_ = nullptr;
};

// The authorisation sheet: the pairing code to compare, the button that
// opens Feishu's page in the browser, and the wait for the binding.
class FeishuAuthSheet : public QWidget {
  Q_OBJECT
 public:
  // Opens over `context`'s window and starts waiting at once; answers true
  // once Feishu is bound, false (or nothing) when closed or dismissed.
  static QFuture<std::optional<bool>> open(QWidget* context, CalendarSyncController& controller,
                                           const FeishuStart& start);

  FeishuAuthSheet(CalendarSyncController& controller, FeishuStart start, kit::SheetAnswer<bool> done);
  ~FeishuAuthSheet() override;

  bool expired() const { return expired_; }

 private:
  void openAuthorisationPage();
  void setExpired();
  bool stillShown() const;
  kit::SnackBarHost& messages();

  FeishuStart start_;
  kit::SheetAnswer<bool> done_;
  bool expired_ = false;
  QPushButton* openButton_ = nullptr;
  QWidget* waitingRow_ = nullptr;
  calendar_sync_detail::ProgressRing* ring_ = nullptr;
  QLabel* expiredLine_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QWidget* buttons_ = nullptr;
  kit::SnackBarHost* messages_ = nullptr;
};
