// The assembled program starts into the daily page, and its tabs are
// reachable the way assistive technology reaches them.
#include <gtest/gtest.h>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;

TEST(ProgramStart, OpensOnTheDailyPageInADeskSizedWindow) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  EXPECT_NE(program.findNamed(QStringLiteral("更多")), nullptr);
  EXPECT_EQ(program.window().size(), QSize(1100, 760));
  EXPECT_NE(program.findNamed(QStringLiteral("今日任务")), nullptr);
  program.screenshot(QStringLiteral("program"), QStringLiteral("start"));
}

}  // namespace
