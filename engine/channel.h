#pragma once
// Named channels between the app logic and the host's plug-ins.
//
// A plug-in registers a handler per method on a channel; the app invokes a
// method with arguments and gets the handler's answer as a future. Events go
// the other way (a tapped notification): the host sends, the app listens.
// Tests register fake handlers on the same channel names and run the app
// logic with no host at all.
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "kit/core/stream.h"

namespace engine {

// No handler is registered for the method (the plug-in is missing).
class MissingPluginException : public kit::Failure {
 public:
  MissingPluginException(const QString& channel, const QString& method);
};

// A handler refused the call; message is for the app to show or drop.
class PlatformException : public kit::Failure {
 public:
  using kit::Failure::Failure;
};

class Channel {
 public:
  using Handler = std::function<QFuture<QVariant>(const QVariant& arguments)>;
  using EventListener = std::function<void(const QString& event, const QVariant& data)>;

  explicit Channel(QString name) : name_(std::move(name)) {}
  const QString& name() const { return name_; }

  // Host side.
  void setMethodHandler(const QString& method, Handler handler);
  void removeMethodHandler(const QString& method);
  bool hasHandler(const QString& method) const { return handlers_.contains(method); }
  void sendEvent(const QString& event, const QVariant& data = {});

  // App side. Never throws: a missing handler or a throwing one gives a failed future.
  QFuture<QVariant> invoke(const QString& method, const QVariant& arguments = {}) const;
  kit::Subscription listen(EventListener listener);

 private:
  QString name_;
  QHash<QString, Handler> handlers_;
  std::map<quint64, EventListener> listeners_;
  quint64 nextListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~Channel() { *alive_ = false; }
};

// What a plug-in gets when it registers under its key: the channels it serves.
class Registrar {
 public:
  explicit Registrar(QString key) : key_(std::move(key)) {}
  const QString& key() const { return key_; }
  Channel& channel(const QString& name);

  // The registrar keeps the plug-in object alive for as long as its channel
  // handlers can be called, so a handler may capture the plug-in by pointer.
  template <class Plugin>
  Plugin& adopt(std::shared_ptr<Plugin> plugin) {
    Plugin& ref = *plugin;
    plugins_.push_back(std::move(plugin));
    return ref;
  }
  int pluginCount() const { return static_cast<int>(plugins_.size()); }

 private:
  QString key_;
  std::vector<std::shared_ptr<void>> plugins_;
};

class PluginRegistry {
 public:
  static PluginRegistry& instance();

  // One registrar per registration key, in the order they were asked for.
  Registrar& registrarFor(const QString& key);
  QStringList registrationKeys() const { return order_; }
  Channel& channel(const QString& name);

  // Drops every channel, then every registrar and the plug-ins it keeps
  // (tests; the host calls it before the application object goes away).
  void reset();

 private:
  QHash<QString, std::shared_ptr<Registrar>> registrars_;
  QStringList order_;
  QHash<QString, std::shared_ptr<Channel>> channels_;
};

inline Channel& channel(const QString& name) { return PluginRegistry::instance().channel(name); }

}  // namespace engine
