// Search in the running program, reached as a user reaches it: the "更多"
// tab, its "全文搜索" row, a query typed a character at a time as an input
// method commits it, and a hit pressed by name, which opens that day's
// journal over the shell.
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using program_test::shownPage;
using program_test::click;
using testing_support::waitUntil;

QAccessibleInterface* pressableUnder(QWidget* root, const QString& name) {
  for (QAccessibleInterface* a : testing_support::accessibleTree(root))
    if (testing_support::canPress(a) && a->text(QAccessible::Name) == name) return a;
  return nullptr;
}

void pressAction(QAccessibleInterface* a) {
  ASSERT_TRUE(testing_support::canPress(a)) << program_test::describe(a).toStdString();
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Rows to find, written into the program's file from outside.
bool addRowsToFind() {
  const qint64 day = QDate(2024, 5, 8).startOfDay().toSecsSinceEpoch();
  const QByteArray sql = QStringLiteral(
                             "INSERT INTO journal_entries (uuid, updated_at, date, content) VALUES "
                             "('8d0e5c1a-0000-4000-8000-000000000001', 1, %1, '晨跑路过灯塔，海雾很重。');"
                             "INSERT INTO tasks (uuid, updated_at, title) VALUES "
                             "('8d0e5c1a-0000-4000-8000-000000000002', 1, '给灯塔拍照');"
                             "INSERT INTO appendix_pages (uuid, updated_at, title, content, journal_date) VALUES "
                             "('8d0e5c1a-0000-4000-8000-000000000003', 1, '灯塔摄影清单', '三脚架', %1);")
                             .arg(day)
                             .toUtf8();
  return program_test::execInDatabaseFile(sql);
}

}  // namespace

TEST(SearchProgram, FromTheMoreTabToAHitsJournalByNameAndPress) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  // The program makes its file and tables after its first frame, on the
  // store's thread: write once they are there.
  ASSERT_TRUE(waitUntil(addRowsToFind, 30000));

  click(program.findNamed(QStringLiteral("更多")));
  QWidget* more = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (more = shownPage(program, "MorePage")) != nullptr; }));
  pressAction(pressableUnder(more, QStringLiteral("全文搜索")));
  QWidget* search = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (search = shownPage(program, "SearchPage")) != nullptr; }));

  // The field, named by its hint, holds the focus on open.
  QAccessibleInterface* fieldAccessible =
      testing_support::findAccessible(search, QAccessible::EditableText, QStringLiteral("搜索记事、任务与附页…"));
  ASSERT_NE(fieldAccessible, nullptr);
  auto* field = qobject_cast<QLineEdit*>(fieldAccessible->object());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(search->window()->focusWidget(), field);
  for (const QString& character : {QStringLiteral("灯"), QStringLiteral("塔")}) {
    QInputMethodEvent commit;
    commit.setCommitString(character);
    QApplication::sendEvent(field, &commit);
  }

  // The three sections, each hit read by what it shows.
  QAccessibleInterface* hit = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (hit = pressableUnder(search, QStringLiteral("2024年5月8日 晨跑路过灯塔，海雾很重。"))) != nullptr; }));
  for (const QString& name : {QStringLiteral("记事（1）"), QStringLiteral("任务（1）"), QStringLiteral("附页（1）")})
    EXPECT_NE(testing_support::findAccessible(search, QAccessible::Heading, name), nullptr) << name.toStdString();
  EXPECT_NE(testing_support::findAccessible(search, QAccessible::ListItem, QStringLiteral("给灯塔拍照 未排期 · 待办 · B 级")),
            nullptr);
  EXPECT_NE(pressableUnder(search, QStringLiteral("附页 灯塔摄影清单 三脚架 来自 2024年5月8日 记事")), nullptr);
  // Every control on the page has a name and a Tab stop; the hits are
  // reached through their list's.
  for (QAccessibleInterface* a : testing_support::accessibleTree(search)) {
    if (!testing_support::canPress(a)) continue;
    EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << program_test::describe(a).toStdString();
    QWidget* w = qobject_cast<QWidget*>(a->object() ? a->object() : a->parent()->object());
    ASSERT_NE(w, nullptr) << program_test::describe(a).toStdString();
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << program_test::describe(a).toStdString();
  }
  program.screenshot(QStringLiteral("search"), QStringLiteral("program_results"));

  // Pressed, the journal hit opens its day over the shell: the journal
  // editor, or until that page is built, the router's page for its path.
  pressAction(hit);
  ASSERT_TRUE(waitUntil([&] {
    return shownPage(program, "JournalEditorPage") != nullptr || program.widgetShowing(QStringLiteral("/journal/2024-05-08"));
  }));
  EXPECT_FALSE(search->isVisible());
}
