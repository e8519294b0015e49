#pragma once
// Pictures for review: a widget as drawn now, saved under the build folder.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace testing_support {

// Saves `w` as `dir`/`name`.png, and fails the test when nothing was drawn
// or the file could not be written.
inline void saveScreenshot(QWidget* w, const QString& dir, const QString& name) {
  QDir().mkpath(dir);
  const QImage image = w->grab().toImage();
  ASSERT_FALSE(image.isNull()) << name.toStdString();
  EXPECT_TRUE(image.save(dir + QStringLiteral("/%1.png").arg(name))) << name.toStdString();
}

}  // namespace testing_support
