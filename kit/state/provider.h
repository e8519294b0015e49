#pragma once
// The provider container.
//
// A provider is a global, immutable description of how to make a value:
//
//   inline const auto taskRepoProvider = kit::provider<TaskRepo>(
//       [](kit::Ref& ref) { return std::make_shared<TaskRepo>(ref.read(databaseProvider)); });
//
// One ProviderContainer holds the live instances. Kinds:
//   provider<T>        an object, kept as shared_ptr<T>; read() gives T&
//   stateProvider<T>   a value that setState() replaces; watchers are told
//   futureProvider<T>  AsyncValue<T> from a QFuture<T>; invalidate() re-runs it
//   streamProvider<T>  AsyncValue<T> from a kit::Stream<T> (a live query)
// and the same four as families keyed by a parameter (providerFamily,
// stateFamily, futureFamily, streamFamily; the key needs operator<).
// Any of them may be AutoDispose: the instance goes when its last watcher
// (a view's Watch or a provider that ref.watch()ed it) goes.
//
// Everything here runs on the UI thread.
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/core/stream.h"
#include "kit/state/async_value.h"

namespace kit {

enum DisposeMode { KeepAlive, AutoDispose };

class ProviderContainer;
class Ref;

namespace detail {

struct ArgBase {
  virtual ~ArgBase() = default;
  virtual bool less(const ArgBase& other) const = 0;
};

template <class P>
struct Arg final : ArgBase {
  explicit Arg(P v) : value(std::move(v)) {}
  // Two args are only compared within one family, so they share P.
  bool less(const ArgBase& other) const override { return value < static_cast<const Arg&>(other).value; }
  P value;
};

struct Key {
  // Shared so that an identity outlives every node and override keyed by it,
  // and no later declaration can reuse its address.
  std::shared_ptr<const void> family;
  std::shared_ptr<const ArgBase> arg;  // null for a provider that is not a family member

  bool operator<(const Key& o) const {
    if (family != o.family) return std::less<const void*>()(family.get(), o.family.get());
    if (!arg || !o.arg) return !arg && o.arg;
    return arg->less(*o.arg);
  }
};

class NodeBase {
 public:
  struct Listener {
    std::function<void()> changed;
    bool active = true;
  };

  NodeBase(ProviderContainer& owner, Key nodeKey, DisposeMode disposeMode)
      : container(owner), key(std::move(nodeKey)), mode(disposeMode) {}
  virtual ~NodeBase() = default;

  // (Re)makes the value. Called once on creation and after each invalidation.
  virtual void build(Ref& ref) = 0;
  // Drops what build() acquired before a rebuild or on disposal.
  virtual void release() {}

  void runDisposers();
  void notify();
  bool unused() const;

  ProviderContainer& container;
  Key key;
  DisposeMode mode;
  quint64 order = 0;
  bool disposed = false;
  std::vector<std::shared_ptr<Listener>> listeners;
  std::vector<std::function<void()>> disposers;
  std::set<NodeBase*> dependents;    // nodes that watch this one
  std::set<NodeBase*> dependencies;  // nodes this one watches
};

template <class T>
class ObjectNode final : public NodeBase {
 public:
  using Builder = std::function<std::shared_ptr<T>(Ref&)>;
  using ReadResult = T&;
  ObjectNode(ProviderContainer& c, Key k, DisposeMode m, Builder b) : NodeBase(c, std::move(k), m), builder_(std::move(b)) {}
  void build(Ref& ref) override { object_ = builder_(ref); }
  void release() override { object_.reset(); }
  ReadResult get() { return *object_; }
  std::shared_ptr<T> shared() const { return object_; }

 private:
  Builder builder_;
  std::shared_ptr<T> object_;
};

template <class T>
class StateNode final : public NodeBase {
 public:
  using Builder = std::function<T(Ref&)>;
  using ReadResult = const T&;
  StateNode(ProviderContainer& c, Key k, DisposeMode m, Builder b) : NodeBase(c, std::move(k), m), builder_(std::move(b)) {}
  void build(Ref& ref) override { value_ = std::make_unique<T>(builder_(ref)); }
  ReadResult get() { return *value_; }
  void set(T value) {
    *value_ = std::move(value);
    notify();
  }

 private:
  Builder builder_;
  std::unique_ptr<T> value_;
};

template <class T>
class FutureNode final : public NodeBase {
 public:
  using Builder = std::function<QFuture<T>(Ref&)>;
  using ReadResult = const AsyncValue<T>&;
  FutureNode(ProviderContainer& c, Key k, DisposeMode m, Builder b) : NodeBase(c, std::move(k), m), builder_(std::move(b)) {}
  void build(Ref& ref) override;
  void release() override { guard_.reset(); }
  ReadResult get() { return value_; }
  QFuture<T> future() const { return future_; }

 private:
  Builder builder_;
  AsyncValue<T> value_;
  QFuture<T> future_;               // the build's own future, for callers that await it
  std::unique_ptr<QObject> guard_;  // parent of the pending watcher; dropping it abandons the future
};

template <class T>
class StreamNode final : public NodeBase {
 public:
  using Builder = std::function<Stream<T>(Ref&)>;
  using ReadResult = const AsyncValue<T>&;
  StreamNode(ProviderContainer& c, Key k, DisposeMode m, Builder b) : NodeBase(c, std::move(k), m), builder_(std::move(b)) {}
  void build(Ref& ref) override;
  void release() override { subscription_.cancel(); }
  ReadResult get() { return value_; }

 private:
  Builder builder_;
  AsyncValue<T> value_;
  Subscription subscription_;
  bool building_ = false;
};

}  // namespace detail

// An instance-level override, given to the container when it is made.
struct Override {
  detail::Key key;  // key.arg == null with wholeFamily: every member of a family
  bool wholeFamily = false;
  std::any builder;  // Node::Builder, or for a family std::function<Node::Builder(const ArgBase&)>
};

template <class N>
class ProviderRef {
 public:
  using Node = N;
  using Builder = typename N::Builder;
  using ReadResult = typename N::ReadResult;

  ProviderRef(detail::Key key, DisposeMode mode, Builder builder)
      : key_(std::move(key)), mode_(mode), builder_(std::move(builder)) {}

  const detail::Key& key() const { return key_; }
  DisposeMode mode() const { return mode_; }
  const Builder& builder() const { return builder_; }

  Override overrideWith(Builder builder) const { return Override{key_, false, std::any(std::move(builder))}; }

 private:
  detail::Key key_;
  DisposeMode mode_;
  Builder builder_;
};

template <class T>
using Provider = ProviderRef<detail::ObjectNode<T>>;
template <class T>
using StateProvider = ProviderRef<detail::StateNode<T>>;
template <class T>
using FutureProvider = ProviderRef<detail::FutureNode<T>>;
template <class T>
using StreamProvider = ProviderRef<detail::StreamNode<T>>;

template <class P, class N>
class FamilyRef {
 public:
  using FamilyBuilder = std::function<typename N::Builder(const P&)>;

  FamilyRef(DisposeMode mode, FamilyBuilder make)
      : id_(std::make_shared<char>()), mode_(mode), make_(std::move(make)) {}

  ProviderRef<N> operator()(P param) const {
    auto builder = make_(param);
    return ProviderRef<N>(detail::Key{id_, std::make_shared<detail::Arg<P>>(std::move(param))}, mode_, std::move(builder));
  }

  const std::shared_ptr<const void>& id() const { return id_; }

  // Replaces how every member of the family is built.
  Override overrideWith(FamilyBuilder make) const {
    std::function<typename N::Builder(const detail::ArgBase&)> erased = [make](const detail::ArgBase& arg) {
      return make(static_cast<const detail::Arg<P>&>(arg).value);
    };
    return Override{detail::Key{id_, nullptr}, true, std::any(std::move(erased))};
  }

 private:
  std::shared_ptr<const void> id_;  // identity of the family
  DisposeMode mode_;
  FamilyBuilder make_;
};

// A view's subscription to a provider. Dropping it (or destroying the owner
// QObject given to watch()) stops the callbacks and lets an AutoDispose
// provider go.
class Watch {
 public:
  Watch() = default;
  Watch(Watch&&) noexcept = default;
  Watch& operator=(Watch&& other) noexcept {
    if (this != &other) {
      reset();
      node_ = std::move(other.node_);
      listener_ = std::move(other.listener_);
      ownerGone_ = std::exchange(other.ownerGone_, {});
    }
    return *this;
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() { reset(); }
  void reset();
  bool active() const { return listener_ && listener_->active; }

 private:
  friend class ProviderContainer;
  std::weak_ptr<detail::NodeBase> node_;
  std::shared_ptr<detail::NodeBase::Listener> listener_;
  // The owner's destroyed() connection. A page that re-watches on every
  // change (a day change, a new key) would otherwise keep one connection
  // per watch it ever made, for as long as the page lives.
  QMetaObject::Connection ownerGone_;
};

class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  template <class N>
  typename N::ReadResult read(const ProviderRef<N>& provider) {
    auto& node = nodeFor(provider);
    scheduleDisposalCheck(node);  // a read alone does not keep an AutoDispose provider
    return node.get();
  }

  // For future providers: the future of the current build, for a caller
  // that awaits the value once instead of watching it.
  template <class T>
  QFuture<T> future(const ProviderRef<detail::FutureNode<T>>& provider) {
    auto& node = nodeFor(provider);
    scheduleDisposalCheck(node);
    return node.future();
  }

  // For object providers: the instance as a shared pointer, for callers that
  // must keep it beyond the container call (rarely needed).
  template <class T>
  std::shared_ptr<T> readShared(const Provider<T>& provider) {
    return nodeFor(provider).shared();
  }

  // Calls `onChange` now with the current value and again after each change,
  // as long as `owner` lives and the returned Watch is kept.
  template <class N, class F>
  [[nodiscard]] Watch watch(const ProviderRef<N>& provider, QObject* owner, F&& onChange) {
    auto& node = nodeFor(provider);
    std::function<void(typename N::ReadResult)> fn = std::forward<F>(onChange);
    Watch w;
    auto listener = std::make_shared<detail::NodeBase::Listener>();
    QPointer<QObject> guard(owner);
    detail::NodeBase* raw = &node;
    listener->changed = [guard, raw, fn, owned = owner != nullptr] {
      if (owned && !guard) return;
      fn(static_cast<N*>(raw)->get());
    };
    node.listeners.push_back(listener);
    w.node_ = findShared(node);
    w.listener_ = listener;
    if (owner) {
      std::weak_ptr<detail::NodeBase::Listener> weak = listener;
      w.ownerGone_ = QObject::connect(owner, &QObject::destroyed, [this, weak, alive = alive_] {
        if (!*alive) return;
        if (auto l = weak.lock()) detachListener(l);
      });
    }
    listener->changed();
    return w;
  }

  template <class T>
  void setState(const StateProvider<T>& provider, T value) {
    nodeFor(provider).set(std::move(value));
  }

  template <class T, class F>
  void updateState(const StateProvider<T>& provider, F&& update) {
    auto& node = nodeFor(provider);
    node.set(update(node.get()));
  }

  // Throws away the instance; if anything watches it, it is rebuilt at once
  // (a future re-runs, keeping its previous value while it loads).
  template <class N>
  void invalidate(const ProviderRef<N>& provider) {
    invalidateKey(provider.key());
  }
  template <class P, class N>
  void invalidate(const FamilyRef<P, N>& family) {
    invalidateFamily(family.id());
  }

  template <class N>
  bool exists(const ProviderRef<N>& provider) const {
    return nodes_.count(provider.key()) != 0;
  }

 private:
  friend class Ref;
  friend class Watch;
  friend class detail::NodeBase;

  template <class N>
  N& nodeFor(const ProviderRef<N>& provider) {
    auto it = nodes_.find(provider.key());
    if (it != nodes_.end()) return static_cast<N&>(*it->second);
    auto node = std::make_shared<N>(*this, provider.key(), provider.mode(), builderFor(provider));
    nodes_.emplace(provider.key(), node);
    buildNode(*node);
    // Numbered when its build is done, so whatever it read while building
    // is older and outlives it on disposal.
    node->order = ++counter_;
    return *node;
  }

  template <class N>
  typename N::Builder builderFor(const ProviderRef<N>& provider) const {
    using B = typename N::Builder;
    if (auto it = overrides_.find(provider.key()); it != overrides_.end()) return std::any_cast<B>(it->second.builder);
    if (provider.key().arg) {
      if (auto it = overrides_.find(detail::Key{provider.key().family, nullptr}); it != overrides_.end() && it->second.wholeFamily) {
        auto make = std::any_cast<std::function<B(const detail::ArgBase&)>>(it->second.builder);
        return make(*provider.key().arg);
      }
    }
    return provider.builder();
  }

  std::shared_ptr<detail::NodeBase> findShared(const detail::NodeBase& node) const;
  void buildNode(detail::NodeBase& node);
  void rebuild(detail::NodeBase& node);
  void dispose(const detail::Key& key);
  void detachListener(const std::shared_ptr<detail::NodeBase::Listener>& listener);
  void scheduleDisposalCheck(detail::NodeBase& node);
  void invalidateKey(const detail::Key& key);
  void invalidateFamily(const std::shared_ptr<const void>& family);
  void addDependency(detail::NodeBase& dependent, detail::NodeBase& dependency);

  std::map<detail::Key, std::shared_ptr<detail::NodeBase>> nodes_;
  std::map<detail::Key, Override> overrides_;
  quint64 counter_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What a provider's builder gets: access to other providers and to its own
// lifecycle.
class Ref {
 public:
  Ref(ProviderContainer& container, detail::NodeBase& self) : container_(container), self_(self) {}

  template <class N>
  typename N::ReadResult read(const ProviderRef<N>& provider) {
    return container_.read(provider);
  }

  // Reads and subscribes: when `provider` changes, this provider is rebuilt.
  template <class N>
  typename N::ReadResult watch(const ProviderRef<N>& provider) {
    auto& node = container_.nodeFor(provider);
    container_.addDependency(self_, node);
    return node.get();
  }

  void onDispose(std::function<void()> fn) { self_.disposers.push_back(std::move(fn)); }
  ProviderContainer& container() { return container_; }

 private:
  ProviderContainer& container_;
  detail::NodeBase& self_;
};

// ---- declarations ---------------------------------------------------------

namespace detail {

template <class T, class F>
std::function<std::shared_ptr<T>(Ref&)> objectBuilder(F f) {
  return [f](Ref& ref) -> std::shared_ptr<T> {
    using R = std::decay_t<decltype(f(ref))>;
    if constexpr (std::is_same_v<R, std::shared_ptr<T>>) {
      return f(ref);
    } else if constexpr (std::is_same_v<R, std::unique_ptr<T>>) {
      return std::shared_ptr<T>(f(ref));
    } else {
      return std::make_shared<T>(f(ref));
    }
  };
}

inline Key freshKey() { return Key{std::make_shared<char>(), nullptr}; }

}  // namespace detail

// Builder returns T, std::unique_ptr<T> or std::shared_ptr<T>.
template <class T, class F>
Provider<T> provider(F build, DisposeMode mode = KeepAlive) {
  return Provider<T>(detail::freshKey(), mode, detail::objectBuilder<T>(std::move(build)));
}

template <class T, class F>
StateProvider<T> stateProvider(F build, DisposeMode mode = KeepAlive) {
  return StateProvider<T>(detail::freshKey(), mode, std::function<T(Ref&)>(std::move(build)));
}

template <class T, class F>
FutureProvider<T> futureProvider(F build, DisposeMode mode = KeepAlive) {
  return FutureProvider<T>(detail::freshKey(), mode, std::function<QFuture<T>(Ref&)>(std::move(build)));
}

template <class T, class F>
StreamProvider<T> streamProvider(F build, DisposeMode mode = KeepAlive) {
  return StreamProvider<T>(detail::freshKey(), mode, std::function<Stream<T>(Ref&)>(std::move(build)));
}

template <class P, class T, class F>
FamilyRef<P, detail::ObjectNode<T>> providerFamily(F build, DisposeMode mode = KeepAlive) {
  return FamilyRef<P, detail::ObjectNode<T>>(mode, [build](const P& p) {
    return detail::objectBuilder<T>([build, p](Ref& ref) { return build(ref, p); });
  });
}

template <class P, class T, class F>
FamilyRef<P, detail::StateNode<T>> stateFamily(F build, DisposeMode mode = KeepAlive) {
  return FamilyRef<P, detail::StateNode<T>>(mode, [build](const P& p) {
    return std::function<T(Ref&)>([build, p](Ref& ref) { return build(ref, p); });
  });
}

template <class P, class T, class F>
FamilyRef<P, detail::FutureNode<T>> futureFamily(F build, DisposeMode mode = KeepAlive) {
  return FamilyRef<P, detail::FutureNode<T>>(mode, [build](const P& p) {
    return std::function<QFuture<T>(Ref&)>([build, p](Ref& ref) { return build(ref, p); });
  });
}

template <class P, class T, class F>
FamilyRef<P, detail::StreamNode<T>> streamFamily(F build, DisposeMode mode = KeepAlive) {
  return FamilyRef<P, detail::StreamNode<T>>(mode, [build](const P& p) {
    return std::function<Stream<T>(Ref&)>([build, p](Ref& ref) { return build(ref, p); });
  });
}

// Overrides that answer with a fixed value.
template <class T>
Override overrideWithValue(const Provider<T>& provider, std::shared_ptr<T> object) {
  return provider.overrideWith([object](Ref&) { return object; });
}
template <class T>
Override overrideWithValue(const StateProvider<T>& provider, T value) {
  return provider.overrideWith([value](Ref&) { return value; });
}

// ---- node templates -------------------------------------------------------

namespace detail {

template <class T>
void FutureNode<T>::build(Ref& ref) {
  auto previous = value_.optionalValue();
  value_ = AsyncValue<T>::loading(previous);
  guard_ = std::make_unique<QObject>();
  QFuture<T> future;
  try {
    future = builder_(ref);
  } catch (...) {
    value_ = AsyncValue<T>::error(errorFrom(std::current_exception()), previous);
    QPromise<T> failed;
    failed.start();
    failed.setException(std::current_exception());
    failed.finish();
    future_ = failed.future();
    return;
  }
  future_ = future;
  onSettled(future, guard_.get(), [this, previous](Result<T> result) {
    value_ = result ? AsyncValue<T>::data(std::move(result).value()) : AsyncValue<T>::error(result.error(), previous);
    notify();
  });
}

template <class T>
void StreamNode<T>::build(Ref& ref) {
  value_ = value_.asReloading();
  subscription_.cancel();
  Stream<T> stream;
  try {
    stream = builder_(ref);
  } catch (...) {
    value_ = AsyncValue<T>::error(errorFrom(std::current_exception()), value_.optionalValue());
    return;
  }
  // The first value may arrive synchronously; only later ones notify, since
  // the node is not visible to anyone before build() returns.
  building_ = true;
  subscription_ = stream.listen(
      [this](const T& value) {
        value_ = AsyncValue<T>::data(value);
        if (!building_) notify();
      },
      [this](const Error& error) {
        value_ = AsyncValue<T>::error(error, value_.optionalValue());
        if (!building_) notify();
      });
  building_ = false;
}

}  // namespace detail

}  // namespace kit
