#pragma once
// A notification server on its own bus connection (so calls from the plug-in
// cross the bus like they would to a real desktop), recording what it is
// asked to show and able to send the signals a user's click or dismissal sends.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

struct ShownNotification {
  uint id;
  uint replaces;
  QString appName;
  QString summary;
  QString body;
  QStringList actions;
};

class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  FakeNotificationServer();
  ~FakeNotificationServer() override;
  bool isRegistered() const { return registered_; }

  QList<ShownNotification> shown;

  void click(uint id, const QString& action = QStringLiteral("default"));
  void close(uint id, uint reason);

 public slots:
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
  QStringList GetCapabilities();
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
  void CloseNotification(uint id);

 private:
  QDBusConnection connection_;
  bool registered_ = false;
  uint nextId_ = 100;
};
