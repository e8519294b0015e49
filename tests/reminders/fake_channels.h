#pragma once
// Fake handlers on the host's "notifications", "time_zone" and "preferences"
// channels, recording what the app asks in the order it asks it.
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

#include "engine/channel.h"
#include "kit/core/result.h"

namespace reminders_test {

struct FakeNotifications {
  QStringList calls;                 // "requestPermission", "schedule 1", "cancel 2", ...
  QList<QVariantMap> scheduled;      // the arguments of every "schedule"
  QVariant permission = true;        // what "requestPermission" answers
  QVariant server = true;            // what "probe" answers: a notification server is there
  bool holdSchedules = false;        // "schedule" answers only when release() is called
  std::vector<std::shared_ptr<QPromise<QVariant>>> held;

  FakeNotifications() {
    auto& ch = engine::channel("notifications");
    ch.setMethodHandler("initialize", [this](const QVariant&) {
      calls << "initialize";
      return kit::readyFuture(QVariant(true));
    });
    // Not among the calls: asking whether the server is there changes nothing.
    ch.setMethodHandler("probe", [this](const QVariant&) { return kit::readyFuture(server); });
    ch.setMethodHandler("requestPermission", [this](const QVariant&) {
      calls << "requestPermission";
      return kit::readyFuture(permission);
    });
    ch.setMethodHandler("schedule", [this](const QVariant& args) {
      const QVariantMap map = args.toMap();
      calls << QStringLiteral("schedule %1").arg(map.value("id").toInt());
      scheduled << map;
      if (!holdSchedules) return kit::readyFuture(QVariant(QStringLiteral("due")));
      auto promise = std::make_shared<QPromise<QVariant>>();
      promise->start();
      held.push_back(promise);
      return promise->future();
    });
    ch.setMethodHandler("cancel", [this](const QVariant& args) {
      calls << QStringLiteral("cancel %1").arg(args.toMap().value("id").toInt());
      return kit::readyFuture(QVariant(true));
    });
  }
  ~FakeNotifications() { engine::PluginRegistry::instance().reset(); }

  void release() {
    auto pending = std::move(held);
    held.clear();
    for (auto& p : pending) {
      p->addResult(QVariant(QStringLiteral("due")));
      p->finish();
    }
  }
};

}  // namespace reminders_test
