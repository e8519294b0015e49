#include "app/start_up.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>

#include "app/orvanta_app.h"
#include "kit/core/result.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/state/provider.h"
#include "services/secure_store.h"
#include "services/sync/sync_providers.h"

namespace {

using ContainerPromise = std::shared_ptr<QPromise<kit::ProviderContainer*>>;

// Owns the root container for as long as the host lives. The program ends
// when its host goes: the root view (and every page watching the container)
// goes first, then the container, whose disposers close the database and stop
// the services' timers while nothing can call into them any more. Both
// orders of the host's children end the same way: whichever of the root view
// and this scope goes first, the view is gone before the container.
class RootScope : public QObject {
 public:
  RootScope(std::vector<kit::Override> overrides, QWidget* host)
      : QObject(host), container_(std::make_unique<kit::ProviderContainer>(std::move(overrides))) {}
  ~RootScope() override {
    delete root_.data();
    container_.reset();
  }
  RootScope(const RootScope&) = delete;
  RootScope& operator=(const RootScope&) = delete;

  kit::ProviderContainer& container() const { return *container_; }
  void adopt(QWidget* root) { root_ = root; }

 private:
  std::unique_ptr<kit::ProviderContainer> container_;
  QPointer<QWidget> root_;
};

void stop(const ContainerPromise& promise, const QString& why) {
  promise->setException(std::make_exception_ptr(kit::StateError(why)));
  promise->finish();
}

void reportPreferencesFailure(QWidget* host, const kit::Error& error, std::function<void(int)> exit) {
  auto* box = new QMessageBox(QMessageBox::Critical, QString::fromLatin1(OrvantaApp::kTitle), preferencesFailedText(),
                              QMessageBox::Ok, host);
  box->setObjectName(QStringLiteral("startUpFailure"));
  if (!error.message.isEmpty()) box->setInformativeText(error.message);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [exit = std::move(exit)] {
    if (exit) exit(1);
  });
  box->open();  // window-modal, no nested event loop
}

void showRootView(QWidget* host, const StartUpSteps& steps, std::shared_ptr<kit::SharedPreferences> prefs,
                  std::shared_ptr<SecureStore> secure, const ContainerPromise& promise) {
  std::vector<kit::Override> overrides{kit::overrideWithValue(sync_providers::sharedPrefsProvider, std::move(prefs))};
  if (secure) overrides.push_back(kit::overrideWithValue(secureStoreProvider, std::move(secure)));
  auto* scope = new RootScope(std::move(overrides), host);
  kit::ProviderContainer* container = &scope->container();
  auto* app = new OrvantaApp(*container);
  scope->adopt(app);
  QWidget* root = app;
  if (steps.wrapRootView) {
    if (QWidget* wrapped = steps.wrapRootView(*container, app)) root = wrapped;
  }
  scope->adopt(root);
  if (!host->layout()) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  host->layout()->addWidget(root);
  promise->addResult(container);
  promise->finish();
}

}  // namespace

QString preferencesFailedText() { return QStringLiteral("无法载入偏好设置，Tavrin 无法启动，将会退出。"); }

QFuture<kit::ProviderContainer*> startUp(QWidget* host, StartUpSteps steps) {
  auto promise = std::make_shared<QPromise<kit::ProviderContainer*>>();
  promise->start();
  QFuture<kit::ProviderContainer*> done = promise->future();
  if (!host) {
    stop(promise, QStringLiteral("没有可显示的窗口"));
    return done;
  }
  const kit::Result<void> bound = kit::collect(kit::attempt([&] {
    if (steps.initBindings) steps.initBindings();
  }));
  if (!bound) {
    stop(promise, bound.error().message);
    return done;
  }

  // Reminders are not worth a program that will not start: a failure here,
  // thrown or settled, is passed over.
  QFuture<void> notifications =
      kit::attempt([&] { return steps.initNotifications ? steps.initNotifications() : kit::readyFuture(); });

  auto shared = std::make_shared<StartUpSteps>(std::move(steps));
  QPointer<QWidget> guard(host);
  kit::onSettled(notifications, host, [guard, shared, promise](kit::Result<void>) {
    if (!guard) return;
    auto loading = kit::attempt([&] { return shared->loadPreferences(); });
    kit::onSettled(loading, guard, [guard, shared, promise](kit::Result<std::shared_ptr<kit::SharedPreferences>> prefs) {
      if (!guard) return;
      if (!prefs || !prefs.value()) {
        const kit::Error error = prefs ? kit::Error{QString(), {}} : prefs.error();
        reportPreferencesFailure(guard, error, shared->exit);
        stop(promise, preferencesFailedText());
        return;
      }
      const std::shared_ptr<kit::SharedPreferences> store = prefs.value();
      std::shared_ptr<SecureStore> secure;
      if (shared->openSecureStore) {
        // Should opening fail, the session lives in memory for this run
        // rather than keeping the window empty.
        const auto opened = kit::collect(kit::attempt([&] { return shared->openSecureStore(store); }));
        secure = opened && opened.value() ? opened.value() : std::make_shared<InMemorySecureStore>();
      }
      const kit::Result<void> shown =
          kit::collect(kit::attempt([&] { showRootView(guard, *shared, store, std::move(secure), promise); }));
      if (!shown) {
        stop(promise, shown.error().message);
        if (shared->exit) shared->exit(1);
      }
    });
  });
  return done;
}
