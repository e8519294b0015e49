/*
 * Tests the host plug-ins served over engine channels: the preferences plug-in storing typed
 * values in a JSON file, the URL launcher with the desktop's handlers replaced by a recorder, the
 * version and time-zone plug-ins, and the generated registrant. Each test clears the plug-in
 * registry at the end, so channels and handlers do not carry over into the next test.
 * PreferencesTest builds its plug-in again on the same file to stand for a new program run.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include "engine/channel.h"
#include "host/plugin_registration.h"
#include "host/plugins/platform_info_plugins.h"
#include "host/plugins/preferences_plugin.h"
#include "host/plugins/url_launcher_plugin.h"
#include "kit/prefs/shared_preferences.h"
#include "qt_printers.h"
#include "support/scratch.h"
#include "support/wait.h"

using testing_support::await;

namespace {

// Stands in for the desktop so nothing is really opened.
class UrlSink : public QObject {
  Q_OBJECT
 public:
  // Each URL handed to the sink, in the order it was opened.
  QStringList opened;
  // Q_INVOKABLE because QDesktopServices calls the handler by the method name "open" given to
  // setUrlHandler.
  Q_INVOKABLE void open(const QUrl& url) { opened << url.toString(); }
};

class PluginsTest : public ::testing::Test {
 protected:
  void TearDown() override { engine::PluginRegistry::instance().reset(); }
};

// Serves the preference channel from a file in a temporary folder.
class PreferencesTest : public PluginsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    serve();
  }
  // The registry is cleared first so the channel takes the new plug-in's handlers; the old plug-in
  // is destroyed when plugin_ is replaced.
  void serve() {
    engine::PluginRegistry::instance().reset();
    plugin_ = std::make_unique<host::PreferencesPlugin>(path());
    plugin_->serve(engine::channel(host::PreferencesPlugin::kChannel));
  }
  QString path() const { return dir_.filePath("prefs.json"); }
  QVariant call(const QString& method, const QVariant& args = {}) {
    return await(engine::channel(host::PreferencesPlugin::kChannel).invoke(method, args));
  }
  testing_support::ScratchDir dir_{QStringLiteral("plugins")};
  std::unique_ptr<host::PreferencesPlugin> plugin_;
};

TEST_F(PreferencesTest, ValuesComeBackWithTheirTypesAfterARestart) {
  auto prefs = await(kit::SharedPreferences::load());
  const qint64 big = 1'715'000'000'123;  // a millisecond stamp needs all 64 bits
  EXPECT_TRUE(await(prefs->setString("sync.lastEmail", QStringLiteral("读者@example.com"))));
  EXPECT_TRUE(await(prefs->setString("numeric.text", QStringLiteral("42"))));  // text that looks like a number
  EXPECT_TRUE(await(prefs->setString("bool.text", QStringLiteral("true"))));
  EXPECT_TRUE(await(prefs->setBool("guideSeen", true)));
  EXPECT_TRUE(await(prefs->setBool("notif.daily.enabled", false)));
  EXPECT_TRUE(await(prefs->setInt("notif.daily.hour", 7)));
  EXPECT_TRUE(await(prefs->setInt("sync.lastPushedAt", big)));
  EXPECT_TRUE(await(prefs->setInt("negative", -3)));
  EXPECT_TRUE(await(prefs->setString("gone", "x")));
  EXPECT_TRUE(await(prefs->remove("gone")));

  serve();  // a new program run on the same file
  auto again = await(kit::SharedPreferences::load());
  EXPECT_EQ(again->getString("sync.lastEmail"), QStringLiteral("读者@example.com"));
  EXPECT_EQ(again->getString("numeric.text"), QStringLiteral("42"));
  // Values keep their stored type: text "42" is not read as an int, text "true" is not read as a
  // bool, and a bool is not read as an int.
  EXPECT_FALSE(again->getInt("numeric.text"));
  EXPECT_EQ(again->getString("bool.text"), QStringLiteral("true"));
  EXPECT_FALSE(again->getBool("bool.text"));
  EXPECT_EQ(again->getBool("guideSeen"), true);
  EXPECT_EQ(again->getBool("notif.daily.enabled"), false);
  EXPECT_FALSE(again->getInt("guideSeen"));
  EXPECT_EQ(again->getInt("notif.daily.hour"), 7);
  EXPECT_EQ(again->getInt("sync.lastPushedAt"), big);
  EXPECT_EQ(again->getInt("negative"), -3);
  EXPECT_FALSE(again->containsKey("gone"));

  // The file itself carries the types, not only this process's cache.
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_TRUE(json["guideSeen"].isBool());
  // A JSON number is a double; 1,715,000,000,123 is below 2^53, so toInteger gives it back
  // exactly.
  EXPECT_TRUE(json["notif.daily.hour"].isDouble());
  EXPECT_EQ(json["sync.lastPushedAt"].toInteger(), big);
  EXPECT_TRUE(json["numeric.text"].isString());
  EXPECT_FALSE(json.contains("gone"));
}

TEST_F(PreferencesTest, WritesAreAppliedInTheOrderAsked) {
  // All three requests are sent before any is awaited, so the final value shows they were applied
  // in order: set, remove, then set 5.
  auto first = engine::channel("preferences").invoke("set", QVariantMap{{"key", "k"}, {"value", "a"}});
  auto second = engine::channel("preferences").invoke("remove", QVariantMap{{"key", "k"}});
  auto third = engine::channel("preferences").invoke("set", QVariantMap{{"key", "k"}, {"value", 5}});
  await(first);
  await(second);
  EXPECT_TRUE(await(third).toBool());
  // The integer comes back as a 64-bit value.
  EXPECT_EQ(call("getAll").toMap(), (QVariantMap{{"k", QVariant::fromValue<qint64>(5)}}));
}

TEST_F(PreferencesTest, RefusesWhatItCannotStoreFaithfully) {
  EXPECT_THROW(call("set", QVariantMap{{"key", "k"}, {"value", 1.5}}), engine::PlatformException);
  EXPECT_THROW(call("set", QVariantMap{{"key", "k"}, {"value", QStringList{"a"}}}), engine::PlatformException);
  EXPECT_THROW(call("set", QVariantMap{{"key", ""}, {"value", "a"}}), engine::PlatformException);
  EXPECT_THROW(call("remove", QVariantMap{}), engine::PlatformException);
  // Nothing from the refused calls was stored.
  EXPECT_TRUE(call("getAll").toMap().isEmpty());
}

TEST_F(PreferencesTest, ADamagedFileFailsTheLoadAndIsNotOverwritten) {
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Truncated JSON, so the file cannot be parsed.
  file.write("{\"guideSeen\": tru");
  file.close();
  serve();
  EXPECT_ANY_THROW(await(kit::SharedPreferences::load()));
  // On a file it could not read, set answers false instead of throwing, and the bytes below stay
  // as written.
  EXPECT_FALSE(call("set", QVariantMap{{"key", "k"}, {"value", "v"}}).toBool());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("{\"guideSeen\": tru"));
}

TEST_F(PluginsTest, UrlLauncherOpensOnlyWebAndMailLinks) {
  UrlSink sink;
  for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "tavrin", "ftp"}) {
    // Refused schemes are routed to the sink as well, so any refused link that got opened would
    // show up in sink.opened.
    QDesktopServices::setUrlHandler(scheme, &sink, "open");
  }
  host::UrlLauncherPlugin::registerWith(engine::PluginRegistry::instance().registrarFor("UrlLauncherPlugin"));
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.com/wechat-group.png", true},
      {"HTTP://Example.com/a?b=c", true},
      {"mailto:hello@example.com", true},
      {"https://", false},
      {"http:no-host", false},
      {"mailto:", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"tavrin://daily", false},
      {"ftp://example.com/x", false},
      {"not a url at all", false},
      {"", false},
  };
  auto& channel = engine::channel(host::UrlLauncherPlugin::kChannel);
  QStringList expected;
  for (const auto& c : cases) {
    const QVariantMap args{{"url", QString::fromLatin1(c.url)}};
    EXPECT_EQ(await(channel.invoke("canLaunch", args)).toBool(), c.opens) << c.url;
    EXPECT_EQ(await(channel.invoke("launch", args)).toBool(), c.opens) << c.url;
    if (c.opens) expected << QUrl(QString::fromLatin1(c.url)).toString();
  }
  EXPECT_EQ(sink.opened, expected);
  // Handlers are removed so no later test routes URLs to a sink that no longer exists.
  for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "tavrin", "ftp"}) {
    QDesktopServices::unsetUrlHandler(scheme);
  }
}

TEST_F(PluginsTest, VersionAndZoneComeFromTheBuildAndTheSystem) {
  host::AppVersionPlugin::registerWith(engine::PluginRegistry::instance().registrarFor("AppVersionPlugin"));
  host::TimeZonePlugin::registerWith(engine::PluginRegistry::instance().registrarFor("TimeZonePlugin"));
  const auto version = await(engine::channel("app_version").invoke("getVersion")).toMap();
  EXPECT_EQ(version["version"].toString(), QStringLiteral(TAVRIN_VERSION));
  EXPECT_EQ(version["buildNumber"].toString(), QStringLiteral(TAVRIN_BUILD_NUMBER));
  // Guards against both build macros being empty, where the equalities above would pass without
  // checking anything.
  EXPECT_FALSE(version["version"].toString().isEmpty());
  // The test runs with TZ set to a zone other than the machine's default.
  EXPECT_EQ(await(engine::channel("time_zone").invoke("getLocalTimezone")).toString(), QStringLiteral("Asia/Shanghai"));
}

TEST_F(PluginsTest, RegistrantRegistersTheSevenServicesInOrder) {
  QStandardPaths::setTestModeEnabled(true);  // the real plug-ins must not touch the user's files
  auto& registry = engine::PluginRegistry::instance();
  RegisterGeneratedPlugins(registry);
  // The keys come back in the order the generated registrant registered them.
  EXPECT_EQ(registry.registrationKeys(),
            (QStringList{"LocalNotificationsPlugin", "TimeZonePlugin", "AppVersionPlugin", "SharePlugin",
                         "SharedPreferencesPlugin", "SqliteLibraryPlugin", "UrlLauncherPlugin"}));
  const struct {
    const char* channel;
    const char* method;
  } served[] = {{"notifications", "schedule"}, {"notifications", "cancel"},    {"notifications", "cancelAll"},
                {"notifications", "requestPermission"}, {"time_zone", "getLocalTimezone"},
                {"app_version", "getVersion"},   {"preferences", "getAll"},    {"preferences", "set"},
                {"preferences", "remove"},       {"url_launcher", "launch"}};
  for (const auto& s : served) EXPECT_TRUE(registry.channel(s.channel).hasHandler(s.method)) << s.channel << "." << s.method;
  // Both registrars exist, but no plug-in is registered under them in this host.
  EXPECT_EQ(registry.registrarFor("SharePlugin").pluginCount(), 0);
  EXPECT_EQ(registry.registrarFor("SqliteLibraryPlugin").pluginCount(), 0);
}

}  // namespace

#include "plugins_test.moc"
