#pragma once
// The settings page inside the real root view (the program's routes and
// shell, see support/root_view.h), against the fake cloud service,
// with fake notification and version services on the host's channels.
//
//   SettingsTest: start() opens "/more/settings"; page(), press(), snack().
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

#include "app/orvanta_app.h"
#include "data/app_database.h"
#include "fake_service/fake_service.h"
#include "features/settings/settings_page.h"
#include "kit/core/clock.h"
#include "kit/prefs/shared_preferences.h"
#include "kit/router/router.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"
#include "reminders/fake_channels.h"
#include "services/notification_service.h"
#include "services/secure_store.h"
#include "services/sync/sync_prefs.h"
#include "services/sync/sync_providers.h"
#include "support/accessibility.h"
#include "support/root_view.h"
#include "support/screenshot.h"
#include "support/wait.h"

namespace settings_test {

using testing_support::await;
using testing_support::waitUntil;

inline const std::string kEmail = "ann@example.com";

// Wednesday 8 May 2024, 10:00 in Berlin.
inline qint64 morningMs() { return QDateTime(QDate(2024, 5, 8), QTime(10, 0)).toMSecsSinceEpoch(); }

class SettingsTest : public ::testing::Test, protected testing_support::RootView {
 protected:
  SettingsTest() {
    qputenv("TAVRIN_SERVICE_URL", fake.origin().toUtf8());
    engine::channel("app_version").setMethodHandler("getVersion", [](const QVariant&) {
      return kit::readyFuture(QVariant(QVariantMap{{"version", QStringLiteral("1.4.2")}, {"buildNumber", QStringLiteral("17")}}));
    });
  }
  ~SettingsTest() override {
    stop();
    NotificationService::shutdown();
    engine::PluginRegistry::instance().reset();
  }

  void signIn() {
    secure->write(QString::fromLatin1(SyncPrefs::kToken), QString::fromStdString(fake.createAccount(kEmail, "secret1")));
    prefs->setString(QString::fromLatin1(SyncPrefs::kEmail), QString::fromStdString(kEmail));
  }

  // The root view on "/more/settings", once the page has read its settings.
  void start(QSize size = QSize(1100, 1000)) {
    if (withNotifications) fakeNotifications.emplace();
    await(NotificationService::init({}));
    // Start-up's own call is not what the page asks for.
    if (fakeNotifications) fakeNotifications->calls.clear();
    testing_support::RootViewOptions options;
    options.prefs = prefs;
    options.overrides.push_back(kit::overrideWithValue(secureStoreProvider, secure));
    options.size = size;
    options.location = QStringLiteral("/more/settings");
    ASSERT_NO_FATAL_FAILURE(RootView::start(std::move(options)));
    ASSERT_TRUE(waitUntil([&] { return page() && page()->loaded(); }));
  }

  SettingsPage* page() const { return app ? qobject_cast<SettingsPage*>(app->router().currentPage()) : nullptr; }
  QWidget* root() const { return app.get(); }

  QAccessibleInterface* control(QAccessible::Role role, const QString& name) const {
    return testing_support::findAccessible(app.get(), role, name);
  }
  // Presses the control as assistive technology would; fails the test when it is missing.
  void press(QAccessible::Role role, const QString& name) {
    ASSERT_TRUE(testing_support::press(app.get(), role, name)) << "nothing to press: " << name.toStdString();
  }
  void pressEntry(const QString& name) { press(QAccessible::Button, name); }
  // A switch offers Toggle (a checkable button's action), which works it as a click does.
  void pressSwitch(const QString& name) {
    QAccessibleInterface* a = control(QAccessible::CheckBox, name);
    ASSERT_TRUE(a && a->actionInterface() &&
                a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        << "no switch to toggle: " << name.toStdString();
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  }
  bool checked(const QString& switchName) const {
    QAccessibleInterface* a = control(QAccessible::CheckBox, switchName);
    return a && a->state().checked;
  }
  QString description(QAccessible::Role role, const QString& name) const {
    QAccessibleInterface* a = control(role, name);
    return a ? a->text(QAccessible::Description) : QStringLiteral("(missing)");
  }
  bool shows(const QString& text) const {
    for (auto* label : app->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  }

  QString snack() const { return snackText(); }
  bool waitForSnack(const QString& text) { return waitUntil([&] { return snack() == text; }, 20000); }
  // Lets the current bar go, as its display time would.
  void dismissSnack() { app->snackBars().clear(); }

  void screenshot(const QString& name) {
    testing_support::settle();
    testing_support::saveScreenshot(app->window(), QStringLiteral(TAVRIN_SCREENSHOT_DIR), name);
  }

  QString documents() const { return QDir(home()).filePath(QStringLiteral("Documents")); }

  kit::ScopedFakeClock clock{morningMs()};
  fake_service::FakeService fake;
  std::shared_ptr<SecureStore> secure = std::make_shared<InMemorySecureStore>();
  bool withNotifications = true;
  std::optional<reminders_test::FakeNotifications> fakeNotifications;
};

}  // namespace settings_test
