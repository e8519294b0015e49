// The running program on a desktop whose keyring never answers: a secret
// service that takes every call and replies to none, as one does while it
// waits on a password prompt nobody sees. The window must not wait on it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <gtest/gtest.h>

#include "fake_service/fake_service.h"
#include "program/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

// Owns the secret service's name on a connection of its own and swallows
// every call to any of its objects without a reply.
class SilentSecretService : public QDBusVirtualObject {
 public:
  SilentSecretService()
      : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent-secrets"))) {
    registered_ = connection_.isConnected() &&
                  connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
                  connection_.registerService(kSecrets);
  }
  ~SilentSecretService() override {
    connection_.unregisterService(kSecrets);
    connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
  }
  bool registered() const { return registered_; }
  int calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
    QMutexLocker lock(&mutex_);
    ++calls_;
    return true;  // handled: no reply, ever
  }

 private:
  QDBusConnection connection_;
  bool registered_ = false;
  mutable QMutex mutex_;
  int calls_ = 0;
};

TEST(SilentKeychain, TheFirstPageAndTheFirstSyncDoNotWaitForIt) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run on a private session bus";
  SilentSecretService keyring;
  ASSERT_TRUE(keyring.registered());

  // Signed in by an older version: the token is still in the preference
  // file, and its move into the keychain is what would be waited for.
  program_test::ProgramOptions options;
  options.withService = true;
  options.signedInAs = "ann@example.com";
  AssembledProgram program(options);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  EXPECT_NE(program_test::shownPage(program, "DailyPage"), nullptr);
  ASSERT_TRUE(waitUntil([&] { return keyring.calls() > 0; })) << "the program never asked the keychain";

  // The first frame's sync runs on the token held in memory.
  EXPECT_TRUE(waitUntil([&] { return program.service()->requestCount("/api/sync/pull") >= 1; }, 30000));
  program.screenshot(QStringLiteral("program"), QStringLiteral("silent_keychain_daily"));
}

}  // namespace
