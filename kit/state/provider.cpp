#include "kit/state/provider.h"

#include <QTimer>
#include <algorithm>

namespace kit {

namespace detail {

void NodeBase::runDisposers() {
  auto fns = std::move(disposers);
  disposers.clear();
  for (auto it = fns.rbegin(); it != fns.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      // A disposer that fails must not stop the others from releasing.
    }
  }
}

void NodeBase::notify() {
  // Listeners may add or drop watches, or invalidate, while we iterate.
  auto snapshot = listeners;
  for (const auto& l : snapshot) {
    if (disposed) return;
    if (l->active) l->changed();
  }
  if (disposed) return;
  std::vector<Key> dependentKeys;
  for (NodeBase* d : dependents) dependentKeys.push_back(d->key);
  for (const Key& k : dependentKeys) container.invalidateKey(k);
}

bool NodeBase::unused() const {
  return dependents.empty() &&
         std::none_of(listeners.begin(), listeners.end(), [](const auto& l) { return l->active; });
}

}  // namespace detail

void Watch::reset() {
  QObject::disconnect(ownerGone_);
  if (!listener_) return;
  listener_->active = false;
  if (auto node = node_.lock(); node && !node->disposed) node->container.detachListener(listener_);
  listener_.reset();
  node_.reset();
}

ProviderContainer::ProviderContainer(std::vector<Override> overrides) {
  for (auto& o : overrides) overrides_.insert_or_assign(o.key, std::move(o));
}

ProviderContainer::~ProviderContainer() {
  *alive_ = false;
  // Newest first, so a service goes before the services it was built from.
  std::vector<std::shared_ptr<detail::NodeBase>> all;
  for (auto& [k, n] : nodes_) all.push_back(n);
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->order > b->order; });
  for (auto& n : all) {
    n->disposed = true;
    for (auto& l : n->listeners) l->active = false;
    n->runDisposers();
    n->release();
  }
  nodes_.clear();
}

std::shared_ptr<detail::NodeBase> ProviderContainer::findShared(const detail::NodeBase& node) const {
  auto it = nodes_.find(node.key);
  return it == nodes_.end() ? nullptr : it->second;
}

void ProviderContainer::buildNode(detail::NodeBase& node) {
  Ref ref(*this, node);
  try {
    node.build(ref);
  } catch (...) {
    // An object or state provider that cannot be built does not exist: the
    // next read tries again, and the caller sees the failure now.
    auto key = node.key;
    for (auto* dep : node.dependencies) dep->dependents.erase(&node);
    nodes_.erase(key);
    throw;
  }
}

void ProviderContainer::rebuild(detail::NodeBase& node) {
  for (auto* dep : node.dependencies) dep->dependents.erase(&node);
  auto old = std::move(node.dependencies);
  node.dependencies.clear();
  node.runDisposers();
  node.release();
  auto keep = findShared(node);  // the node must outlive its own rebuild
  Ref ref(*this, node);
  try {
    node.build(ref);
  } catch (...) {
    // Leave the node empty but present: watchers stay attached and the next
    // invalidation tries again.
  }
  for (auto* dep : old) scheduleDisposalCheck(*dep);
  node.notify();
}

void ProviderContainer::invalidateKey(const detail::Key& key) {
  auto it = nodes_.find(key);
  if (it == nodes_.end()) return;
  auto node = it->second;
  if (node->unused()) {
    dispose(key);
    return;
  }
  rebuild(*node);
}

void ProviderContainer::invalidateFamily(const std::shared_ptr<const void>& family) {
  std::vector<detail::Key> keys;
  for (auto& [k, n] : nodes_)
    if (k.family == family) keys.push_back(k);
  for (auto& k : keys) invalidateKey(k);
}

void ProviderContainer::dispose(const detail::Key& key) {
  auto it = nodes_.find(key);
  if (it == nodes_.end()) return;
  auto node = it->second;
  nodes_.erase(it);
  node->disposed = true;
  for (auto& l : node->listeners) l->active = false;
  for (auto* d : node->dependents) d->dependencies.erase(node.get());
  auto deps = std::move(node->dependencies);
  for (auto* dep : deps) dep->dependents.erase(node.get());
  node->runDisposers();
  node->release();
  for (auto* dep : deps) scheduleDisposalCheck(*dep);
}

void ProviderContainer::detachListener(const std::shared_ptr<detail::NodeBase::Listener>& listener) {
  listener->active = false;
  for (auto& [k, n] : nodes_) {
    auto& ls = n->listeners;
    auto it = std::find(ls.begin(), ls.end(), listener);
    if (it != ls.end()) {
      ls.erase(it);
      scheduleDisposalCheck(*n);
      return;
    }
  }
}

void ProviderContainer::scheduleDisposalCheck(detail::NodeBase& node) {
  if (node.mode != AutoDispose) return;
  // Deferred: a view that drops one watch and takes another in the same turn
  // of the event loop (moving to the next day and back) keeps the instance.
  auto key = node.key;
  QTimer::singleShot(0, [this, key, alive = alive_] {
    if (!*alive) return;
    auto it = nodes_.find(key);
    if (it != nodes_.end() && it->second->unused()) dispose(key);
  });
}

void ProviderContainer::addDependency(detail::NodeBase& dependent, detail::NodeBase& dependency) {
  dependent.dependencies.insert(&dependency);
  dependency.dependents.insert(&dependent);
}

}  // namespace kit
