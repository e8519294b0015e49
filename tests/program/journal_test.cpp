// The journal, its month index and the appendix pages in the running program,
// walked by accessible role and name as assistive technology walks them:
// from the daily page's journal card into the editor, typing, the preview,
// the toolbar's dialogs and an appendix page, then from the "更多" tab to the
// month index and the appendix list, with a deletion undone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QListView>
#include <QMouseEvent>
#include <QTest>

#include "host/main_window.h"
#include "support/assembled_program.h"
#include "support/accessibility.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using program_test::shownPage;
using program_test::ProgramOptions;
using testing_support::waitUntil;

// Returns nullptr both for a null interface and for one whose object is not a QWidget, so callers
// can pass a lookup straight through and assert on the result.
QWidget* widgetOf(QAccessibleInterface* a) { return a ? qobject_cast<QWidget*>(a->object()) : nullptr; }

// Polls until the page is shown and returns the last lookup, which is nullptr if waitUntil gave
// up, so callers assert on the page rather than on waitUntil.
QWidget* waitForPage(AssembledProgram& program, const char* className) {
  QWidget* page = nullptr;
  waitUntil([&] { return (page = shownPage(program, className)) != nullptr; });
  return page;
}

// The first visible pressable control whose name starts with `prefix`.
QAccessibleInterface* pressableStartingWith(AssembledProgram& program, const QString& prefix) {
  // One pass with no waiting, so callers that need the control to appear wrap this in waitUntil.
  for (QAccessibleInterface* a : program.accessibles())
    if (testing_support::canPress(a) && a->text(QAccessible::Name).startsWith(prefix)) return a;
  return nullptr;
}

// Press then release go straight to `w` through sendEvent; the press carries LeftButton as the
// held buttons and the release NoButton, as after a real release, and the global position is
// mapped from `at` so both coordinates agree.
void click(QWidget* w, QPoint at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

// Chinese text arrives from the input method as a committed string.
void commit(QWidget* field, const QString& text) {
  // Focus comes first, with a mouse reason as a click would give it; the commit string then
  // inserts the whole text in one event, as an input method ending a composition does.
  field->setFocus(Qt::MouseFocusReason);
  QInputMethodEvent typed;
  typed.setCommitString(text);
  QApplication::sendEvent(field, &typed);
}

// Types into the field named `name` (its hint) of the dialog titled `title`
// and presses `confirm`.
void answerTextDialog(AssembledProgram& program, const QString& title, const QString& field, const QString& text,
                      const QString& confirm) {
  // The dialog is found by role and its title, and a missing one stops the caller with the title
  // in the message.
  QAccessibleInterface* dialog = program.waitFor(QAccessible::Dialog, title);
  ASSERT_NE(dialog, nullptr) << title.toStdString();
  QWidget* box = widgetOf(dialog);
  QAccessibleInterface* input = testing_support::findAccessible(box, QAccessible::EditableText, field);
  ASSERT_NE(input, nullptr) << field.toStdString();
  commit(widgetOf(input), text);
  ASSERT_TRUE(testing_support::press(box, QAccessible::Button, confirm));
  // Returns only once no dialog with this title is left, so the next lookup cannot meet the
  // closing dialog still in the tree.
  ASSERT_TRUE(waitUntil([&] { return !program.find(QAccessible::Dialog, title); }));
}

// `found` is reset on each poll and the loop does not stop at a match, so with several matching
// rows the last one in accessibles() order wins; nullptr after a timeout.
QAccessibleInterface* waitForListItem(AssembledProgram& program, const QString& prefix) {
  QAccessibleInterface* found = nullptr;
  waitUntil([&] {
    found = nullptr;
    for (QAccessibleInterface* a : program.accessibles())
      if (a->role() == QAccessible::ListItem && a->text(QAccessible::Name).startsWith(prefix)) found = a;
    return found != nullptr;
  });
  return found;
}

// A list row, opened by a click on it.
void open(QAccessibleInterface* item) {
  ASSERT_NE(item, nullptr);
  // The row's parent interface is the list view, and the click goes to its viewport because that
  // is where the view takes mouse events.
  auto* view = qobject_cast<QListView*>(widgetOf(item->parent()));
  ASSERT_NE(view, nullptr);
  // The accessible rect is in screen coordinates, so its centre is mapped back into the viewport
  // before the click.
  const QRect r = item->rect();
  click(view->viewport(), view->viewport()->mapFromGlobal(r.center()));
}

// From the daily card: a day written, indexed and given an appendix page.
void writeTheDay(AssembledProgram& program) {
  QAccessibleInterface* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = pressableStartingWith(program, QStringLiteral("每日记事"))) != nullptr; }));
  // The card is pressed through its accessible action, as a screen reader would press it, not
  // clicked.
  card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QWidget* editor = waitForPage(program, "JournalEditorPage");
  ASSERT_NE(editor, nullptr);

  // The editor field is found by its placeholder text, which serves as its accessible name.
  QAccessibleInterface* paper =
      program.waitFor(QAccessible::EditableText, QStringLiteral("记录今天的谈话、想法与发生的事……"));
  ASSERT_NE(paper, nullptr);
  commit(widgetOf(paper), QStringLiteral("今天和老王谈了合作。"));

  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("登记到月索引")));
  answerTextDialog(program, QStringLiteral("登记到月索引"), QStringLiteral("一行摘要，方便日后查找"),
                   QStringLiteral("与老王谈合作"), QStringLiteral("登记"));
  // The confirmation names the current month by number, so in March the text is "已登记到 3 月索引".
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("已登记到 %1 月索引").arg(QDate::currentDate().month())), nullptr);

  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("插入附页")));
  answerTextDialog(program, QStringLiteral("插入附页"), QStringLiteral("附页标题（详情单独成页，正文留链接）"),
                   QStringLiteral("合作细节"), QStringLiteral("创建"));
  ASSERT_NE(waitForPage(program, "AppendixEditorPage"), nullptr);
  QAccessibleInterface* detail = program.waitFor(QAccessible::EditableText, QStringLiteral("把谈话、学习的详情写在这里……"));
  ASSERT_NE(detail, nullptr);
  commit(widgetOf(detail), QStringLiteral("分成三步走。"));
  // The appendix's title button takes the title given in the dialog.
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("合作细节")), nullptr) << "the title renames";
  // The source button names the journal's day, so on 7 March it reads "来自 3月7日 记事".
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("来自 %1月%2日 记事")
                                                     .arg(QDate::currentDate().month())
                                                     .arg(QDate::currentDate().day())),
            nullptr);
  // Leaves the program on the journal editor, which is where both tests continue from.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("返回")));
  ASSERT_NE(waitForPage(program, "JournalEditorPage"), nullptr);
}

}  // namespace

TEST(JournalProgram, FromTheDailyCardIntoTheEditorThePreviewAndBack) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  writeTheDay(program);
  program.screenshot(QStringLiteral("journal"), QStringLiteral("program_editor"));

  // In preview the toggle button is named "编辑" and the typed text is shown as rendered content.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("预览")));
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("编辑")), nullptr);
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("今天和老王谈了合作。")) != nullptr; }));
  program.screenshot(QStringLiteral("journal"), QStringLiteral("program_preview"));

  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("返回")));
  ASSERT_NE(waitForPage(program, "DailyPage"), nullptr);
  // The card shows the stored text, the link (on a line of its own) as its
  // title alone.
  ASSERT_TRUE(waitUntil([&] {
    // The name is compared with whitespace collapsed and spaces removed, so a line break before
    // the link's title still matches: "每日记事 今天和老王谈了合作。\n合作细节" becomes "每日记事今天和老王谈了合作。合作细节".
    QAccessibleInterface* card = pressableStartingWith(program, QStringLiteral("每日记事 今天和老王谈了合作。"));
    return card && card->text(QAccessible::Name).simplified().remove(QLatin1Char(' ')) ==
                       QStringLiteral("每日记事今天和老王谈了合作。合作细节");
  }));
}

TEST(JournalProgram, MonthIndexAndAppendixListFromTheMoreTab) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  writeTheDay(program);
  // writeTheDay ends on the journal editor, so one more "返回" reaches the daily page.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("返回")));
  ASSERT_NE(waitForPage(program, "DailyPage"), nullptr);

  QAccessibleInterface* moreTab = program.findNamed(QStringLiteral("更多"));
  ASSERT_NE(moreTab, nullptr);
  // The tab is clicked at its centre with mouse events rather than pressed through its action.
  click(widgetOf(moreTab), widgetOf(moreTab)->rect().center());
  ASSERT_NE(waitForPage(program, "MorePage"), nullptr);

  // The month index: this month's line leads to its day.
  QAccessibleInterface* indexEntry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (indexEntry = pressableStartingWith(program, QStringLiteral("月索引"))) != nullptr; }));
  indexEntry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_NE(waitForPage(program, "MonthIndexPage"), nullptr);
  // Today's line starts with the month and day, "3月7日" on 7 March, and ends with the summary
  // entered in the dialog.
  QAccessibleInterface* line = waitForListItem(program, QStringLiteral("%1月%2日").arg(QDate::currentDate().month()).arg(QDate::currentDate().day()));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->text(QAccessible::Name).endsWith(QStringLiteral("与老王谈合作")));
  program.screenshot(QStringLiteral("journal"), QStringLiteral("program_month_index"));
  // Opening the line leads to that day's journal editor; the two "返回" presses step back to the
  // month index and then to the "更多" page.
  open(line);
  ASSERT_NE(waitForPage(program, "JournalEditorPage"), nullptr);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("返回")));
  ASSERT_NE(waitForPage(program, "MonthIndexPage"), nullptr);
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("返回")));

  // The appendix list: the page, opened, deleted from its menu and undone.
  QAccessibleInterface* appendixEntry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (appendixEntry = pressableStartingWith(program, QStringLiteral("附页"))) != nullptr; }));
  appendixEntry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_NE(waitForPage(program, "AppendixListPage"), nullptr);
  // A row's name begins with the appendix title and "来自 ", and ends with "记事 " followed by the
  // appendix text.
  QAccessibleInterface* row = waitForListItem(program, QStringLiteral("合作细节 来自 "));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->text(QAccessible::Name).endsWith(QStringLiteral("记事 分成三步走。")));
  program.screenshot(QStringLiteral("journal"), QStringLiteral("program_appendix_list"));
  open(row);
  ASSERT_NE(waitForPage(program, "AppendixEditorPage"), nullptr);
  // Deleting goes through the page's menu button, then the menu item by its name.
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("附页操作")));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::MenuItem, QStringLiteral("删除附页")));
  ASSERT_NE(waitForPage(program, "AppendixListPage"), nullptr);
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("附页已删除")), nullptr);
  // With the only appendix gone, the list shows its empty text.
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("还没有附页。")) != nullptr; }));
  ASSERT_TRUE(pressWhenShown(program, QAccessible::Button, QStringLiteral("撤销")));
  // Undo restores the page, so the empty text leaves the list.
  ASSERT_TRUE(waitUntil([&] { return program.widgetShowing(QStringLiteral("还没有附页。")) == nullptr; }));
  program.forgetItemViews();
  // The restored row is searched for again by the same prefix as before the deletion.
  ASSERT_NE(waitForListItem(program, QStringLiteral("合作细节 来自 ")), nullptr);
}
