/*
 * Serves the desktop notification interface on a private session-bus connection. The constructor
 * claims the standard name and object path. `Notify` records each request in `shown` and hands out
 * ids. `click` and `close` emit the ActionInvoked and NotificationClosed signals a desktop sends
 * for a user's action. The destructor releases the name, the object and the connection in reverse
 * order.
 */
#include "fake_notification_server.h"

#include <QDBusMessage>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnectionName = QStringLiteral("fake-notification-server");
}  // namespace

FakeNotificationServer::FakeNotificationServer()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {
  // The chain short-circuits, so `registered_` stays false if the bus is unreachable, the path is
  // taken, or the name is already owned.
  registered_ = connection_.isConnected() &&
                connection_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                connection_.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer() {
  connection_.unregisterService(kService);
  connection_.unregisterObject(kPath);
  QDBusConnection::disconnectFromBus(kConnectionName);
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap&, int) {
  // A nonzero `replacesId` keeps that id. Otherwise ids start at 100 and count up.
  const uint id = replacesId != 0 ? replacesId : nextId_++;
  shown << ShownNotification{id, replacesId, appName, summary, body, actions};
  return id;
}

QStringList FakeNotificationServer::GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
  vendor = QStringLiteral("tests");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  return QStringLiteral("fake");
}

// This only emits the closed signal. The entry stays in `shown`.
void FakeNotificationServer::CloseNotification(uint id) { close(id, 3); }

void FakeNotificationServer::click(uint id, const QString& action) {
  auto signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
  signal << id << action;
  connection_.send(signal);
}

void FakeNotificationServer::close(uint id, uint reason) {
  auto signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
  signal << id << reason;
  connection_.send(signal);
}
