/*
 * Routes app calls to per-method handlers and host events to listeners on named channels, all held
 * by one process-wide registry. invoke() reports a missing or throwing handler only through a
 * failed future. A subscription removes its listener only while the channel lives, which the
 * shared alive flag tells it. reset() empties channels before registrars, so handlers go before
 * the plug-ins they point into.
 */
#include "engine/channel.h"

namespace engine {

MissingPluginException::MissingPluginException(const QString& channel, const QString& method)
    : kit::Failure(QStringLiteral("没有可用的平台服务：%1.%2").arg(channel, method)) {}

void Channel::setMethodHandler(const QString& method, Handler handler) { handlers_.insert(method, std::move(handler)); }

void Channel::removeMethodHandler(const QString& method) { handlers_.remove(method); }

QFuture<QVariant> Channel::invoke(const QString& method, const QVariant& arguments) const {
  auto it = handlers_.constFind(method);
  if (it == handlers_.cend()) return kit::failedFuture<QVariant>(MissingPluginException(name_, method));
  try {
    return (*it)(arguments);
  } catch (...) {
    // A promise that is started, failed and finished at once gives a future that has already
    // failed and carries the handler's own exception.
    QPromise<QVariant> promise;
    promise.start();
    promise.setException(std::current_exception());
    promise.finish();
    return promise.future();
  }
}

void Channel::sendEvent(const QString& event, const QVariant& data) {
  // Iterating a copy lets a listener subscribe or unsubscribe during dispatch: one removed earlier
  // in this pass is skipped by the check below, and one added now waits for the next event.
  auto snapshot = listeners_;
  for (auto& [id, fn] : snapshot) {
    if (!listeners_.count(id)) continue;
    try {
      fn(event, data);
    } catch (...) {
      // A listener's failure must not reach the host's event loop.
    }
  }
}

kit::Subscription Channel::listen(EventListener listener) {
  const quint64 id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return kit::Subscription([this, id, alive = alive_] {
    if (*alive) listeners_.erase(id);
  });
}

Channel& Registrar::channel(const QString& name) { return PluginRegistry::instance().channel(name); }

PluginRegistry& PluginRegistry::instance() {
  static PluginRegistry registry;
  return registry;
}

Registrar& PluginRegistry::registrarFor(const QString& key) {
  auto it = registrars_.find(key);
  if (it == registrars_.end()) {
    it = registrars_.insert(key, std::make_shared<Registrar>(key));
    order_ << key;
  }
  return **it;
}

Channel& PluginRegistry::channel(const QString& name) {
  auto it = channels_.find(name);
  if (it == channels_.end()) it = channels_.insert(name, std::make_shared<Channel>(name));
  return **it;
}

void PluginRegistry::reset() {
  // Handlers capture plug-ins by pointer: the channels go first so no handler
  // outlives the plug-in it calls into.
  auto channels = std::move(channels_);
  channels_.clear();
  channels.clear();
  auto registrars = std::move(registrars_);
  registrars_.clear();
  order_.clear();
  registrars.clear();
}

}  // namespace engine
