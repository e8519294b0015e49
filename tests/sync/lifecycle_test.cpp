/*
 * Runs SyncLifecycle through application state changes and a real show. It checks that the
 * first-frame hook fires once after the first paint. It also checks that the resume hook counts
 * each return to Active from another state, but neither a repeated Active nor one that comes
 * before the first frame.
 */
#include <QGuiApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "services/sync/sync_lifecycle.h"
#include "support/wait.h"

TEST(SyncLifecycle, StartsAfterTheFirstFrameAndAsksAgainOnEachReturnToTheForeground) {
  int firstFrames = 0;
  int resumes = 0;
  auto* child = new QLabel(QStringLiteral("根视图"));
  child->setAutoFillBackground(true);  // covers the wrapper entirely
  SyncLifecycle lifecycle(child, SyncLifecycle::Hooks{[&] { ++firstFrames; }, [&] { ++resumes; }});
  // The lifecycle reparents the heap-allocated label to itself, so Qt's parent ownership deletes
  // the label when the lifecycle goes out of scope.
  EXPECT_EQ(child->parentWidget(), &lifecycle);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(resumes, 0);  // nothing before the first frame

  lifecycle.resize(300, 200);
  lifecycle.show();
  ASSERT_TRUE(testing_support::waitUntil([&] { return firstFrames == 1; }));
  lifecycle.update();
  // The predicate never holds, so this is a fixed 100 ms wait that lets update() repaint; a second
  // first-frame call would show up in the count.
  testing_support::waitUntil([] { return false; }, 100);
  EXPECT_EQ(firstFrames, 1);

  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  // This Active follows another Active with no change in between, so it is not a return and
  // resumes stays at 1.
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(resumes, 1);
  emit qApp->applicationStateChanged(Qt::ApplicationHidden);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(resumes, 2);
}
