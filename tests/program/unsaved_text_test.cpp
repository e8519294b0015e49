// Leaving text that the store refused, in the assembled program: each editor
// and the weekly flow's plan step, with a trigger in the database file that
// refuses their table's writes. Leaving ("返回", Escape, the flow's "完成")
// asks once, "留下" keeps the page and the text; with the trigger gone, one
// more key stores the text and leaving goes without a question. The window's
// close asks the same.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include "host/main_window.h"
#include "program/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using testing_support::waitUntil;

const QString kQuestion = QStringLiteral("内容还没有保存，仍要离开吗？");

QWidget* widgetOf(QAccessibleInterface* a) { return a ? qobject_cast<QWidget*>(a->object()) : nullptr; }

bool pressStartingWith(AssembledProgram& program, const QString& prefix) {
  QAccessibleInterface* found = nullptr;
  waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles()) {
      if (testing_support::canPress(a) && a->text(QAccessible::Name).startsWith(prefix)) found = a;
    }
    return found != nullptr;
  });
  if (!found) return false;
  found->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// Chinese text arrives from the input method as a committed string.
void commit(QWidget* field, const QString& text) {
  field->setFocus(Qt::MouseFocusReason);
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QApplication::sendEvent(field, &typed);
}

// How many rows `sql` counts in the program's file, read from outside.
int countRows(const QByteArray& sql) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(program_test::databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

QByteArray refuse(const char* table) {
  return QByteArray("CREATE TRIGGER refuse_insert BEFORE INSERT ON ") + table +
         " BEGIN SELECT RAISE(ABORT, '磁盘已满'); END; CREATE TRIGGER refuse_update BEFORE UPDATE ON " + table +
         " BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;";
}
const QByteArray kAllow = "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;";

struct Case {
  const char* name;
  // Opens the page from the daily page, as a user does.
  std::function<void(AssembledProgram&)> open;
  const char* pageClass;
  const char* editorName;   // the editor's accessible name (its placeholder)
  const char* table;
  const char* storedCount;  // counts the rows holding %1
  const char* leaveButton;  // "返回", or the flow's finishing press
};

void openJournal(AssembledProgram& program) { ASSERT_TRUE(pressStartingWith(program, QStringLiteral("每日记事"))); }

void openAppendix(AssembledProgram& program) {
  openJournal(program);
  QAccessibleInterface* paper = program.waitFor(QAccessible::EditableText, QStringLiteral("记录今天的谈话、想法与发生的事……"));
  ASSERT_NE(paper, nullptr);
  commit(widgetOf(paper), QStringLiteral("见附页"));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("插入附页")));
  QAccessibleInterface* dialog = program.waitFor(QAccessible::Dialog, QStringLiteral("插入附页"));
  ASSERT_NE(dialog, nullptr);
  QAccessibleInterface* title = testing_support::findAccessible(widgetOf(dialog), QAccessible::EditableText,
                                                                QStringLiteral("附页标题（详情单独成页，正文留链接）"));
  ASSERT_NE(title, nullptr);
  commit(widgetOf(title), QStringLiteral("细节"));
  ASSERT_TRUE(testing_support::press(widgetOf(dialog), QAccessible::Button, QStringLiteral("创建")));
}

void openWeekNote(AssembledProgram& program) {
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("本周")));
  ASSERT_TRUE(pressStartingWith(program, QStringLiteral("本周计划")));
}

void openPlanStep(AssembledProgram& program) {
  ASSERT_TRUE(pressWhenShown(program, QAccessible::PageTab, QStringLiteral("本周")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("周计划")));
  // Whatever the weekday, the current week: the option is a toggle.
  QAccessibleInterface* thisWeek = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QAccessibleInterface* a : program.accessibles())
      if (a->text(QAccessible::Name).startsWith(QStringLiteral("计划本周"))) thisWeek = a;
    return thisWeek != nullptr;
  }));
  thisWeek->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // Each press waits for its step: a press while the last one's work runs is ignored.
  for (const char* heading : {"本周的约会与已排任务（", "定本周的大石头（", "写下本周计划"}) {
    ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("下一步"))) << heading;
    ASSERT_TRUE(waitUntil([&] {
      for (QAccessibleInterface* a : program.accessibles())
        if (a->text(QAccessible::Name).startsWith(QString::fromUtf8(heading))) return true;
      return false;
    })) << heading;
  }
}

const Case kCases[] = {
    {"journal", openJournal, "JournalEditorPage", "记录今天的谈话、想法与发生的事……", "journal_entries",
     "SELECT count(*) FROM journal_entries WHERE content = '%1'", "返回"},
    {"appendix", openAppendix, "AppendixEditorPage", "把谈话、学习的详情写在这里……", "appendix_pages",
     "SELECT count(*) FROM appendix_pages WHERE content = '%1'", "返回"},
    {"week_note", openWeekNote, "WeekNoteEditorPage", "写下这周要做的事…", "weekly_notes",
     "SELECT count(*) FROM weekly_notes WHERE plan = '%1'", "返回"},
    {"plan_step", openPlanStep, "WeeklyPlanningFlowPage", "写下这周要做的事…", "weekly_notes",
     "SELECT count(*) FROM weekly_notes WHERE plan = '%1'", "完成"},
};

class UnsavedText : public testing::TestWithParam<Case> {};

// The question is up; "留下" closes it and leaves the page and its text.
void stay(AssembledProgram& program, const Case& c, const QPointer<QWidget>& editor, const QString& text,
          const char* how) {
  SCOPED_TRACE(how);
  QAccessibleInterface* dialog = program.waitFor(QAccessible::Dialog, kQuestion, 5000);
  ASSERT_NE(dialog, nullptr) << "leaving asks";
  QAccessibleInterface* stayButton = testing_support::findAccessible(widgetOf(dialog), QAccessible::Button, QStringLiteral("留下"));
  ASSERT_NE(stayButton, nullptr);
  EXPECT_TRUE(testing_support::findAccessible(widgetOf(dialog), QAccessible::Button, QStringLiteral("离开")));
  EXPECT_TRUE(stayButton->state().defaultButton) << "the safe answer is the default";
  program.screenshot(QStringLiteral("unsaved"), QString::fromUtf8(c.name) + QStringLiteral("_question"));
  stayButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(waitUntil([&] { return !program.find(QAccessible::Dialog, kQuestion); }));
  EXPECT_NE(program_test::shownPage(program, c.pageClass), nullptr);
  ASSERT_TRUE(editor && editor->isVisible());
  EXPECT_EQ(qobject_cast<QTextEdit*>(editor.data())->toPlainText(), text);
}

TEST_P(UnsavedText, LeavingAfterARefusedSaveAsksAndTheNextKeyStoresTheText) {
  const Case& c = GetParam();
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  c.open(program);
  ASSERT_TRUE(waitUntil([&] { return program_test::shownPage(program, c.pageClass) != nullptr; }));
  QPointer<QWidget> editor = widgetOf(program.waitFor(QAccessible::EditableText, QString::fromUtf8(c.editorName)));
  ASSERT_TRUE(editor);

  ASSERT_TRUE(program_test::execInDatabaseFile(refuse(c.table)));
  const QString typed = QStringLiteral("周三前交完报告");
  commit(editor, typed);
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("磁盘已满")) != nullptr; }));

  QTest::keyClick(editor, Qt::Key_Escape);
  stay(program, c, editor, typed, "Escape");
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QString::fromUtf8(c.leaveButton)));
  stay(program, c, editor, typed, c.leaveButton);
  program.window().close();
  stay(program, c, editor, typed, "closing the window");
  EXPECT_TRUE(program.window().isVisible());
  EXPECT_EQ(countRows(QString::fromUtf8(c.storedCount).arg(typed).toUtf8()), 0);

  ASSERT_TRUE(program_test::execInDatabaseFile(kAllow));
  commit(editor, QStringLiteral("。"));
  const QByteArray stored = QString::fromUtf8(c.storedCount).arg(typed + QStringLiteral("。")).toUtf8();
  ASSERT_TRUE(waitUntil([&] { return countRows(stored) == 1; })) << "the next key saves again";
  // The page has heard the store's answer.
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("已保存")) != nullptr; }));

  // Stored: leaving goes without a question.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QString::fromUtf8(c.leaveButton)));
  EXPECT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); }));
  EXPECT_EQ(program.find(QAccessible::Dialog, kQuestion), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Editors, UnsavedText, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
