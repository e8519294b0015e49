// The helpers every screen test waits with: settle() runs the loop until
// nothing is left to deliver (however deep the chain of posts), gives up on a
// loop that never goes quiet, and lets deleteLater() happen; ScratchHome puts
// the environment back.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "support/scratch.h"
#include "support/wait.h"

namespace {

// Posts `left` more queued calls one after another, each from the one before.
void chain(QObject* context, int left, int& ran) {
  QMetaObject::invokeMethod(
      context,
      [context, left, &ran] {
        ++ran;
        if (left > 1) chain(context, left - 1, ran);
      },
      Qt::QueuedConnection);
}

TEST(Settle, DeliversEveryPostOfAChainAndWhatItDeletesLater) {
  for (int depth : {1, 2, 7, 40}) {
    QObject context;
    int ran = 0;
    chain(&context, depth, ran);
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();
    EXPECT_TRUE(testing_support::settle()) << depth;
    EXPECT_EQ(ran, depth);
    EXPECT_TRUE(doomed.isNull()) << depth;
  }
}

TEST(Settle, GivesUpOnALoopThatNeverGoesQuiet) {
  QObject context;
  bool stop = false;
  int ran = 0;
  std::function<void()> again = [&] {
    ++ran;
    if (!stop) QMetaObject::invokeMethod(&context, again, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&context, again, Qt::QueuedConnection);
  EXPECT_FALSE(testing_support::settle(200));
  EXPECT_GT(ran, 1);
  stop = true;
  EXPECT_TRUE(testing_support::settle());
}

TEST(ScratchHome, PointsTheStandardFoldersIntoTheBuildTreeAndPutsThemBack) {
  const QByteArray home = qgetenv("HOME");
  const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  const QByteArray data = qgetenv("XDG_DATA_HOME");
  {
    testing_support::ScratchHome scratch;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      EXPECT_TRUE(QString::fromLocal8Bit(qgetenv(name)).startsWith(testing_support::scratchRoot() + QLatin1Char('/')))
          << name;
    }
  }
  EXPECT_EQ(qgetenv("HOME"), home);
  EXPECT_EQ(qEnvironmentVariableIsSet("XDG_DATA_HOME"), hadData);
  EXPECT_EQ(qgetenv("XDG_DATA_HOME"), data);
}

}  // namespace
