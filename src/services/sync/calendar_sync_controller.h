#pragma once
// What the program knows of the outside calendars bound at the service: the
// last binding status it read, and whether a read is running. The settings
// and calendar-sync pages show it; the calendar-sync page refreshes it after
// every action and polls it while a Feishu authorisation waits.
//
// The state lives as long as the root container. A failed read keeps the
// last known status, so a page never loses what it showed to a bad network.
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/stream.h"
#include "kit/state/provider.h"
#include "services/sync/auth_controller.h"
#include "services/sync/integrations_api.h"

struct CalendarSyncState {
  std::optional<IntegrationsStatus> status;  // the last status received
  bool loading = false;                      // a read started by refresh() is running

  // "飞书 + 订阅链接已绑定", "飞书已绑定", "订阅链接已绑定" or "未绑定" (also
  // while no status is known).
  QString summary() const;
};

class CalendarSyncController : public QObject {
  Q_OBJECT
 public:
  // Whether the account is signed in now.
  using SignedIn = std::function<bool()>;
  // The pause between two reads while a Feishu authorisation waits (ms).
  using PollInterval = std::function<qint64()>;

  CalendarSyncController(std::shared_ptr<IntegrationsApi> api, SignedIn signedIn, PollInterval pollIntervalMs,
                         QObject* parent = nullptr);
  // Waits still running answer false.
  ~CalendarSyncController() override;

  const CalendarSyncState& state() const { return state_; }
  // The state now, then after every change.
  kit::Stream<CalendarSyncState> states();

  // Reads the status anew; nothing while signed out. Never fails: a failed
  // read keeps the status known before.
  QFuture<void> refresh();

  // Reads the status every poll interval until Feishu is bound (true), or
  // until `keepGoing` answers false or `timeoutMs` has passed (false). Service
  // refusals and network failures are passed over until then; any other
  // failure ends the wait with that failure.
  QFuture<bool> waitForFeishuBound(std::function<bool()> keepGoing, qint64 timeoutMs);

 signals:
  void stateChanged();

 private:
  struct Wait;
  void pollAfterPause(const std::shared_ptr<Wait>& wait);
  void pollNow(const std::shared_ptr<Wait>& wait);
  void setState(CalendarSyncState state);

  std::shared_ptr<IntegrationsApi> api_;
  SignedIn signedIn_;
  PollInterval pollInterval_;
  CalendarSyncState state_;
  int running_ = 0;           // refresh() reads under way
  quint64 issued_ = 0;        // the last read handed out
  quint64 applied_ = 0;       // the read whose answer the state shows
  std::vector<std::weak_ptr<Wait>> waits_;
};

// The pause between two status reads while the Feishu sheet waits (ms).
inline const auto calendarSyncPollIntervalProvider = kit::stateProvider<qint64>([](kit::Ref&) { return qint64(3000); });

inline const auto calendarSyncControllerProvider = kit::provider<CalendarSyncController>([](kit::Ref& ref) {
  ref.watch(integrationsApiProvider);
  kit::ProviderContainer* container = &ref.container();
  return std::make_shared<CalendarSyncController>(
      container->readShared(integrationsApiProvider),
      [container] { return container->read(authControllerProvider).state().loggedIn(); },
      [container] { return container->read(calendarSyncPollIntervalProvider); });
});

// What the pages watch.
inline const auto calendarSyncStateProvider = kit::streamProvider<CalendarSyncState>(
    [](kit::Ref& ref) { return ref.watch(calendarSyncControllerProvider).states(); });
