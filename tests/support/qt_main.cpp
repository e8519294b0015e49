// A GoogleTest main with a QApplication, so widget, timer and future tests all
// run on a real event loop (offscreen unless the environment says otherwise).
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
