// The running program on a desktop whose keyring reads but never stores: a
// secret service that finds nothing and leaves every write waiting, as one
// does on a new keyring's password prompt that nobody answers. The window
// must not wait on it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <gtest/gtest.h>

#include "fake_service/fake_service.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

// Owns the secret service's name on a connection of its own. It answers what
// a lookup needs (a plain session, a search that finds nothing), so the
// keychain counts as there; anything else, the store of a value first of all,
// waits for a prompt that never comes: it is taken and never answered.
class PromptingSecretService : public QDBusVirtualObject {
 public:
  PromptingSecretService()
      : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("prompting-secrets"))) {
    registered_ = connection_.isConnected() &&
                  connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
                  connection_.registerService(kSecrets);
  }
  ~PromptingSecretService() override {
    connection_.unregisterService(kSecrets);
    connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("prompting-secrets"));
  }
  bool registered() const { return registered_; }
  int searches() const {
    QMutexLocker lock(&mutex_);
    return searches_;
  }
  int unanswered() const {
    QMutexLocker lock(&mutex_);
    return unanswered_;
  }
  // What it was asked, for a failure's message.
  std::string asked() const {
    QMutexLocker lock(&mutex_);
    return asked_.join(QLatin1Char(' ')).toStdString();
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    QMutexLocker lock(&mutex_);
    asked_ << member;
    if (member == QLatin1String("GetAll")) {
      connection.send(message.createReply(QVariant(QVariantMap{})));
    } else if (member == QLatin1String("OpenSession")) {
      if (message.arguments().value(0).toString() == QLatin1String("plain")) {
        connection.send(message.createReply(
            {QVariant::fromValue(QDBusVariant(QString())),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/session/s1")))}));
      } else {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                 QStringLiteral("plain only")));
      }
    } else if (member == QLatin1String("SearchItems")) {
      ++searches_;
      connection.send(message.createReply(
          {QVariant::fromValue(QList<QDBusObjectPath>()), QVariant::fromValue(QList<QDBusObjectPath>())}));
    } else {
      ++unanswered_;  // waits on the prompt
    }
    return true;
  }

 private:
  QDBusConnection connection_;
  bool registered_ = false;
  mutable QMutex mutex_;
  int searches_ = 0;
  int unanswered_ = 0;
  QStringList asked_;
};

TEST(SilentKeychain, TheFirstPageAndTheFirstSyncDoNotWaitForAStoreThatPrompts) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run on a private session bus";
  PromptingSecretService keyring;
  ASSERT_TRUE(keyring.registered());

  // Signed in by an older version: the token is still in the preference
  // file, and its move into the keychain is what would be waited for.
  program_test::ProgramOptions options;
  options.withService = true;
  options.signedInAs = "ann@example.com";
  AssembledProgram program(options);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  EXPECT_NE(program_test::shownPage(program, "DailyPage"), nullptr);
  EXPECT_TRUE(waitUntil([&] { return keyring.searches() >= 1; })) << "the keychain was never read: " << keyring.asked();
  EXPECT_TRUE(waitUntil([&] { return keyring.unanswered() >= 1; })) << "nothing waits on a prompt: " << keyring.asked();

  // The first frame's sync runs on the token held in memory.
  EXPECT_TRUE(waitUntil([&] { return program.service()->requestCount("/api/sync/pull") >= 1; }, 30000));
  program.screenshot(QStringLiteral("program"), QStringLiteral("prompting_keychain_daily"));
}

}  // namespace
