// The program's life ends with its window: closing it takes the pages down,
// then the services and the database, and a process may open and close the
// program again and again (leak checking watches all of it).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QKeyEvent>
#include <QLineEdit>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using program_test::ProgramOptions;

void typeAndSend(const AssembledProgram& program, const QString& text) {
  auto* field = qobject_cast<QLineEdit*>(program.waitForWidget(QAccessible::EditableText, QStringLiteral("快速添加任务")));
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->setText(text);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(field, &press);
}

// What a closed program left in its database file, read as another program would.
QStringList storedTaskTitles() {
  const QString path = program_test::databaseFile();
  QStringList titles;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT title FROM tasks WHERE sync_deleted = 0 ORDER BY id", -1, &query, nullptr) == SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW)
        titles << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return titles;
}

// Each close comes right after a task was sent, while its write may still be
// on the way to the database: the close must finish it, not drop it, and the
// next start in the same process must find the store working again.
TEST(ProgramLifecycle, EachCloseFinishesTheLastWriteAndTheProgramReopensInTheSameProcess) {
  const QStringList titles{QStringLiteral("关窗前写下的第一件事"), QStringLiteral("关窗前写下的第二件事"),
                           QStringLiteral("关窗前写下的第三件事")};
  for (int round = 0; round < titles.size(); ++round) {
    {
      AssembledProgram program(ProgramOptions{.keepFiles = round > 0});
      ASSERT_TRUE(program.started()) << "round " << round << ": " << program.startError().toStdString();
      typeAndSend(program, titles[round]);
    }
    EXPECT_EQ(storedTaskTitles(), titles.mid(0, round + 1)) << "after close " << round;
  }
  AssembledProgram program(ProgramOptions{.keepFiles = true});
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  for (const char* rank : {"B1", "B2", "B3"})
    EXPECT_NE(program.waitFor(QAccessible::StaticText, QString::fromLatin1(rank)), nullptr) << rank;
}

}  // namespace
