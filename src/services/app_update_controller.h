#pragma once
// The program's update state, read by the "more" page to decide whether the
// settings row carries the update dot.
//
// No update source exists in this build: the controller starts without
// update information and nothing replaces its state, so the dot stays
// hidden. The state is still a whole value replaced on change, like every
// other controller's, so a later update check slots in without touching the
// pages.
#include <QObject>
#include <QString>
#include <optional>

#include "kit/core/stream.h"
#include "kit/state/provider.h"

// What is known about a newer release.
struct AppUpdateInfo {
  QString version;
  QString notes;
  QString url;
  bool operator==(const AppUpdateInfo&) const = default;
};

struct AppUpdateState {
  bool checking = false;
  std::optional<AppUpdateInfo> info;  // absent: no newer release known
  QString message;
  int progress = 0;

  bool hasUpdateInfo() const { return info.has_value(); }
  bool operator==(const AppUpdateState&) const = default;
};

class AppUpdateController : public QObject {
  Q_OBJECT
 public:
  explicit AppUpdateController(AppUpdateState initial = {}, QObject* parent = nullptr);

  const AppUpdateState& state() const { return state_; }
  // The state now and after every replacement.
  kit::Stream<AppUpdateState> states();

 signals:
  void stateChanged();

 private:
  AppUpdateState state_;
};

// Lives as long as the container.
inline const auto appUpdateControllerProvider =
    kit::provider<AppUpdateController>([](kit::Ref&) { return std::make_shared<AppUpdateController>(); });
