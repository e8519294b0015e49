// The daily page in the assembled program, as a user meets it: messages that
// float clear of the quick-add bar and of a sheet's buttons, failed writes
// that say why and keep the typed text, the keyboard and assistive
// technology reaching every control and hearing a task's status, and the
// theme's scroll bars.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include "host/main_window.h"
#include "kit/widgets/style_sheet_exempt.h"
#include "support/accessibility.h"
#include "support/assembled_program.h"
#include "support/wait.h"

namespace {

using program_test::AssembledProgram;
using program_test::ProgramOptions;
using testing_support::taskStatusHeard;
using testing_support::waitUntil;

QRect inWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

QWidget* visibleChild(QWidget* root, const QString& name) {
  for (QWidget* w : root->findChildren<QWidget*>(name)) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

using testing_support::widgetOf;

QString focusedName() {
  QWidget* focused = QApplication::focusWidget();
  QAccessibleInterface* a = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
  return a ? a->text(QAccessible::Name) : QString();
}

// Types into the quick-add field as a user does and sends it with Enter.
void quickAdd(AssembledProgram& program, const QString& title) {
  QWidget* input = program.waitForWidget(QAccessible::EditableText, QStringLiteral("快速添加任务"));
  ASSERT_NE(input, nullptr);
  QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
  // Chinese text arrives from the input method as a committed string.
  QInputMethodEvent typed;
  typed.setCommitString(title);
  QApplication::sendEvent(input, &typed);
  QTest::keyClick(input, Qt::Key_Return);
}

// The rows' accessible names are their rank and title, "B1 买牛奶".
QAccessibleInterface* waitForRow(AssembledProgram& program, const QString& name) {
  return program.waitFor(QAccessible::Button, name);
}

bool pressNamed(AssembledProgram& program, QAccessible::Role role, const QString& name) {
  QAccessibleInterface* a = program.waitFor(role, name, 5000);
  if (!a) return false;
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

QWidget* waitForBar(QWidget* root, const QString& text) {
  QWidget* found = nullptr;
  waitUntil([&] {
    found = nullptr;
    for (QWidget* bar : root->findChildren<QWidget*>(QStringLiteral("snackBar"))) {
      if (!bar->isVisible()) continue;
      for (QObject* child : bar->children()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
        if (a && a->text(QAccessible::Name).contains(text)) found = bar;
      }
    }
    return found != nullptr;
  });
  return found;
}

QString barTexts(QWidget* root) {
  QStringList texts;
  for (QWidget* bar : root->findChildren<QWidget*>(QStringLiteral("snackBar"))) {
    if (!bar->isVisible()) continue;
    for (QObject* child : bar->children()) {
      if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child)) texts << a->text(QAccessible::Name);
    }
  }
  return texts.join(QLatin1Char('|'));
}

int visibleBars(QWidget* root) {
  int n = 0;
  for (QWidget* bar : root->findChildren<QWidget*>(QStringLiteral("snackBar"))) n += bar->isVisible() ? 1 : 0;
  return n;
}

bool nearColour(QRgb pixel, QColor want, int tolerance = 40) {
  return qAbs(qRed(pixel) - want.red()) <= tolerance && qAbs(qGreen(pixel) - want.green()) <= tolerance &&
         qAbs(qBlue(pixel) - want.blue()) <= tolerance;
}

// A day can show hundreds of task rows; the theme's style sheet would keep
// several kilobytes of caches for every widget of each. No widget of a row is
// polished by it, also once rows are handed other tasks by a day change,
// while the page around them is.
TEST(DailyProgram, TaskRowsStayOutOfTheStyleSheet) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("买牛奶"));
  quickAdd(program, QStringLiteral("寄快递"));
  const auto checkRows = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const QString& name : {QStringLiteral("B1 买牛奶"), QStringLiteral("B2 寄快递")}) {
      QWidget* body = widgetOf(waitForRow(program, name));
      ASSERT_NE(body, nullptr) << name.toStdString();
      QWidget* row = body->parentWidget();
      EXPECT_TRUE(kit::polishedByStyleSheet(row->parentWidget())) << "the list around the row is themed";
      QList<QWidget*> parts = row->findChildren<QWidget*>();
      parts << row;
      for (QWidget* part : parts)
        EXPECT_FALSE(kit::polishedByStyleSheet(part)) << name.toStdString() << ": " << part->metaObject()->className();
    }
  };
  checkRows("first shown");
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("后一天")));
  ASSERT_TRUE(waitUntil([&] { return program.find(QAccessible::Button, QStringLiteral("B1 买牛奶")) == nullptr; }));
  QAccessibleInterface* chipA = program.waitFor(QAccessible::RadioButton, QStringLiteral("优先级 A"));
  ASSERT_NE(chipA, nullptr);
  chipA->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  quickAdd(program, QStringLiteral("交房租"));
  ASSERT_NE(waitForRow(program, QStringLiteral("A1 交房租")), nullptr);
  // Back, a B task takes over the A row; forth, the A task a B row: rows
  // moved from one group's column to another's.
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("前一天")));
  checkRows("after a day change away and back");
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("后一天")));
  QWidget* moved = widgetOf(waitForRow(program, QStringLiteral("A1 交房租")));
  ASSERT_NE(moved, nullptr);
  for (QWidget* part : moved->parentWidget()->findChildren<QWidget*>())
    EXPECT_FALSE(kit::polishedByStyleSheet(part)) << "moved to the A group: " << part->metaObject()->className();
}

TEST(DailyProgram, TheUndoBarFloatsAboveTheQuickAddBarWhichStaysUsable) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("买牛奶"));
  ASSERT_NE(waitForRow(program, QStringLiteral("B1 买牛奶")), nullptr);

  ASSERT_TRUE(pressNamed(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")));
  ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QStringLiteral("删除")));
  QWidget* bar = waitForBar(&program.window(), QStringLiteral("已删除"));
  ASSERT_NE(bar, nullptr);
  QWidget* addBar = visibleChild(&program.window(), QStringLiteral("addTaskBar"));
  ASSERT_NE(addBar, nullptr);
  EXPECT_FALSE(inWindow(bar).intersects(inWindow(addBar)))
      << "bar " << inWindow(bar).y() << "+" << bar->height() << ", quick-add bar from " << inWindow(addBar).y();
  program.screenshot(QStringLiteral("daily"), QStringLiteral("undo_bar_over_quick_add"));

  // A click on the field and typing add a task while the undo waits.
  quickAdd(program, QStringLiteral("寄快递"));
  EXPECT_NE(waitForRow(program, QStringLiteral("B1 寄快递")), nullptr);
  EXPECT_NE(waitForBar(&program.window(), QStringLiteral("已删除")), nullptr);

  // A sheet's message floats above the sheet's "保存".
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("B1 寄快递")));
  QLineEdit* title = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (title = program.window().findChild<QLineEdit*>(QStringLiteral("taskEditTitleInput"))) != nullptr; }));
  title->clear();
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("保存")));
  QWidget* sheet = visibleChild(&program.window(), QStringLiteral("bottomSheet"));
  ASSERT_NE(sheet, nullptr);
  QWidget* message = waitForBar(sheet, QStringLiteral("任务标题不能为空"));
  ASSERT_NE(message, nullptr);
  QWidget* save = visibleChild(sheet, QStringLiteral("taskEditSave"));
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(inWindow(message).intersects(inWindow(save)));
  program.screenshot(QStringLiteral("daily"), QStringLiteral("sheet_message_over_save"));
}

// The database file the program opens, with triggers that refuse writes to
// the task table, added while the program is closed.
void refuseTaskWrites() {
  const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/orvanta.sqlite");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db,
                              "CREATE TRIGGER refuse_insert BEFORE INSERT ON tasks BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;"
                              "CREATE TRIGGER refuse_update BEFORE UPDATE ON tasks BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;",
                              nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST(DailyProgram, AWriteTheStoreRefusesSaysWhyOnceAndKeepsTheTypedText) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("晨跑"));
  ASSERT_NE(waitForRow(program, QStringLiteral("B1 晨跑")), nullptr);
  program.restart(refuseTaskWrites);
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_NE(waitForRow(program, QStringLiteral("B1 晨跑")), nullptr);

  // Quick add: one bar with the store's words, the text given back.
  quickAdd(program, QStringLiteral("买牛奶"));
  QWidget* bar = waitForBar(&program.window(), QStringLiteral("保存失败："));
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(waitForBar(&program.window(), QStringLiteral("磁盘已满")), nullptr);
  EXPECT_EQ(visibleBars(&program.window()), 1);
  auto* input = qobject_cast<QLineEdit*>(program.waitForWidget(QAccessible::EditableText, QStringLiteral("快速添加任务")));
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(waitUntil([&] { return input->text() == QStringLiteral("买牛奶"); }));
  QWidget* addBar = visibleChild(&program.window(), QStringLiteral("addTaskBar"));
  EXPECT_FALSE(inWindow(bar).intersects(inWindow(addBar)));
  program.screenshot(QStringLiteral("daily"), QStringLiteral("failed_add"));

  // The row's writes: a status change and a delete, each said once.
  struct Case {
    const char* menuEntry;
    const char* lead;
  };
  for (const Case& c : {Case{"完成", "保存失败："}, Case{"删除", "删除失败："}}) {
    SCOPED_TRACE(c.menuEntry);
    // The bar before this one has had its time, so the one that follows is this write's.
    ASSERT_TRUE(waitUntil([&] { return visibleBars(&program.window()) == 0; }));
    ASSERT_TRUE(pressNamed(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")));
    ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QString::fromUtf8(c.menuEntry)));
    QWidget* said = waitForBar(&program.window(), QString::fromUtf8(c.lead));
    ASSERT_NE(said, nullptr) << barTexts(&program.window()).toStdString();
    EXPECT_NE(waitForBar(&program.window(), QStringLiteral("磁盘已满")), nullptr);
    EXPECT_EQ(visibleBars(&program.window()), 1);
    EXPECT_NE(waitForRow(program, QStringLiteral("B1 晨跑")), nullptr) << "the row shows what is stored";
  }
}

TEST(DailyProgram, EveryControlHasANameAndPressDoesWhatAClickDoes) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("晨跑"));
  ASSERT_NE(waitForRow(program, QStringLiteral("B1 晨跑")), nullptr);
  ASSERT_NE(program.waitFor(QAccessible::Button, QStringLiteral("第一次用？ 两分钟读懂这套方法怎么用")), nullptr);

  QStringList unnamed;
  for (QAccessibleInterface* a : program.accessibles()) {
    QAccessibleActionInterface* actions = a->actionInterface();
    const bool actionable = actions && !actions->actionNames().isEmpty() &&
                            (actions->actionNames().contains(QAccessibleActionInterface::pressAction()) ||
                             actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    if (actionable && a->text(QAccessible::Name).trimmed().isEmpty()) unnamed << program_test::describe(a);
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
  for (const char* name : {"前一天", "后一天", "添加约会", "关闭", "挂靠目标", "标为本周大石头", "添加任务",
                           "更改任务状态", "今日", "更多"}) {
    EXPECT_NE(program.findPressable(QString::fromUtf8(name)), nullptr) << name;  // NOLINT
  }
  // A priority chip is one of three: chosen by its toggle.
  QAccessibleInterface* chipA = program.find(QAccessible::RadioButton, QStringLiteral("优先级 A"));
  ASSERT_NE(chipA, nullptr);
  EXPECT_TRUE(chipA->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  // The quick-add priorities are a choice heard as checked, not described.
  for (const char* name : {"优先级 A", "优先级 B"}) {
    QAccessibleInterface* chip = program.findNamed(QString::fromUtf8(name));
    ASSERT_NE(chip, nullptr) << name;
    EXPECT_TRUE(chip->state().checkable) << name;
    EXPECT_EQ(chip->state().checked, qstrcmp(name, "优先级 B") == 0) << name;
    EXPECT_FALSE(chip->text(QAccessible::Description).contains(QStringLiteral("已选"))) << name;
  }

  // A tab navigates, as a click does; the other tab brings the page back.
  ASSERT_TRUE(pressNamed(program, QAccessible::PageTab, QStringLiteral("本周")));
  ASSERT_TRUE(waitUntil([&] { return program.findNamed(QStringLiteral("今日任务")) == nullptr; }));
  ASSERT_TRUE(pressNamed(program, QAccessible::PageTab, QStringLiteral("今日")));
  ASSERT_NE(program.waitFor(QAccessible::StaticText, QStringLiteral("今日任务")), nullptr);

  // A task row opens its edit sheet.
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("B1 晨跑")));
  ASSERT_TRUE(waitUntil([&] { return visibleChild(&program.window(), QStringLiteral("taskEditSheet")) != nullptr; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return visibleChild(&program.window(), QStringLiteral("bottomSheet")) == nullptr; }));

  // A card goes where a click goes: the guide, in the "更多" tab.
  ASSERT_TRUE(pressNamed(program, QAccessible::Button, QStringLiteral("第一次用？ 两分钟读懂这套方法怎么用")));
  ASSERT_TRUE(waitUntil([&] { return program.findNamed(QStringLiteral("今日任务")) == nullptr; }));
  QAccessibleInterface* more = program.find(QAccessible::PageTab, QStringLiteral("更多"));
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->state().checked);
}

TEST(DailyProgram, TabWalksThePageInOrderWithAVisibleMarkAndEnterActs) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("晨跑"));
  ASSERT_NE(waitForRow(program, QStringLiteral("B1 晨跑")), nullptr);
  program.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&program.window()));

  QWidget* prev = widgetOf(program.find(QAccessible::Button, QStringLiteral("前一天")));
  ASSERT_NE(prev, nullptr);
  prev->setFocus(Qt::TabFocusReason);
  QStringList walked{focusedName()};
  for (int i = 0; i < 40 && walked.last() != QStringLiteral("添加任务"); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    walked << focusedName();
  }
  const QStringList order = {"前一天", "后一天", "更改任务状态", "B1 晨跑", "添加约会", "优先级 A", "添加任务"};
  int last = -1;
  for (const QString& name : order) {
    const int at = int(walked.indexOf(name));
    EXPECT_GT(at, last) << name.toStdString() << " in " << walked.join(QStringLiteral(" → ")).toStdString();
    last = std::max(last, at);
  }

  // Back to the row: the theme's seal-red ring marks it, and Enter opens it.
  QWidget* row = widgetOf(program.find(QAccessible::Button, QStringLiteral("B1 晨跑")));
  ASSERT_NE(row, nullptr);
  while (QApplication::focusWidget() != row && walked.size() < 120) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    walked << focusedName();
  }
  ASSERT_EQ(QApplication::focusWidget(), row);
  QWidget* mark = visibleChild(&program.window(), QStringLiteral("kitFocusMark"));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(inWindow(mark), inWindow(row));
  const QImage shot = program.window().grab().toImage();
  const QRect r = inWindow(row);
  const qreal dpr = shot.devicePixelRatio();
  // The ring's top edge, above the row's text.
  const QRgb edge = shot.pixel(int((r.center().x() + 40) * dpr), int((r.top() + 1) * dpr));
  EXPECT_TRUE(nearColour(edge, QColor(0x8B, 0x3A, 0x2E))) << QColor(edge).name().toStdString();
  program.screenshot(QStringLiteral("daily"), QStringLiteral("focus_mark_task_row"));

  QTest::keyClick(row, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return visibleChild(&program.window(), QStringLiteral("taskEditSheet")) != nullptr; }));
}

// The title of the row whose accessible name is `title`, on screen.
QWidget* titleShowing(AssembledProgram& program, const QString& title) {
  for (QWidget* w : program.window().findChildren<QWidget*>(QStringLiteral("dailyTaskTitle"))) {
    QAccessibleInterface* a = w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
    if (a && a->text(QAccessible::Name) == title) return w;
  }
  return nullptr;
}

// Lines a title is laid out on: its height over its font's line pitch.
int linesOf(QWidget* title) { return qRound(title->height() / QFontMetricsF(title->font()).lineSpacing()); }

// Free width the row leaves the title and does not give it: from its right
// edge to the end of the row's body (no rock or goal marker on these rows).
int gapAfter(QWidget* title) { return title->parentWidget()->contentsRect().right() - title->geometry().right(); }

TEST(DailyProgram, AShortTitleStaysOnOneLineAndALongOneUsesTheWholeRow) {
  const QString shortTitle = QStringLiteral("buy milk");
  const QString otherShort = QStringLiteral("write report");
  // Longer than two lines of the widest row: it is cut at the second.
  const QString longTitle =
      QStringLiteral("prepare the quarterly planning review with notes for every team, ").repeated(4) + QStringLiteral("and send it");
  AssembledProgram program(ProgramOptions{.size = QSize(1100, 760)});
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  for (const QString& t : {shortTitle, otherShort, longTitle}) quickAdd(program, t);
  ASSERT_NE(waitForRow(program, QStringLiteral("B3 ") + longTitle), nullptr);
  // "buy milk" forwarded, as the day it was moved from shows it.
  program.restart([] {
    ASSERT_TRUE(program_test::execInDatabaseFile("UPDATE tasks SET status = 'forwarded' WHERE title = 'buy milk'"));
  });
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  ASSERT_NE(waitForRow(program, QStringLiteral("B3 ") + longTitle), nullptr);

  for (const int width : {800, 1000, 1200, 1600}) {
    SCOPED_TRACE(width);
    program.window().resize(width, 760);
    QWidget* shortRow = nullptr;
    QWidget* otherRow = nullptr;
    QWidget* longRow = nullptr;
    // Laid out for this width: the long title reaches the end of its row.
    const bool laidOut = waitUntil([&] {
      shortRow = titleShowing(program, shortTitle);
      otherRow = titleShowing(program, otherShort);
      longRow = titleShowing(program, longTitle);
      return shortRow && otherRow && longRow && program.window().width() == width &&
             longRow->parentWidget()->width() > 0 && gapAfter(longRow) <= 2;
    });
    EXPECT_TRUE(laidOut) << "the long title leaves " << (longRow ? gapAfter(longRow) : -1) << " px of its row free, window "
                         << program.window().width();
    ASSERT_TRUE(shortRow && otherRow && longRow);
    EXPECT_EQ(linesOf(shortRow), 1) << "width " << shortRow->width() << " for " << QFontMetrics(shortRow->font()).horizontalAdvance(shortTitle);
    EXPECT_EQ(linesOf(otherRow), 1);
    EXPECT_EQ(linesOf(longRow), 2);
  }
  program.window().resize(1100, 760);
  ASSERT_TRUE(waitUntil([&] {
    QWidget* longRow = titleShowing(program, longTitle);
    return longRow && gapAfter(longRow) <= 2;
  }));
  program.screenshot(QStringLiteral("daily"), QStringLiteral("short_and_long_titles"));
}

TEST(DailyProgram, ATasksStatusIsHeardOnItsMarkAndItsRowAndFollowsEveryChange) {
  AssembledProgram program;
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  quickAdd(program, QStringLiteral("晨跑"));
  ASSERT_NE(waitForRow(program, QStringLiteral("B1 晨跑")), nullptr);
  EXPECT_TRUE(taskStatusHeard(&program.window(), QStringLiteral("B1 晨跑"), QStringLiteral("待办")));

  struct Case {
    const char* menuEntry;
    const char* heard;
  };
  for (const Case& c : {Case{"完成", "已完成"}, Case{"取消", "已取消"}, Case{"未完成", "未完成"}, Case{"重新待办", "待办"}}) {
    SCOPED_TRACE(c.menuEntry);
    ASSERT_TRUE(pressNamed(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")));
    ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QString::fromUtf8(c.menuEntry)));
    EXPECT_TRUE(taskStatusHeard(&program.window(), QStringLiteral("B1 晨跑"), QString::fromUtf8(c.heard)));
  }

  // Forwarded to tomorrow: the task stays on today's list, forwarded.
  const QDate tomorrow = QDate::currentDate().addDays(1);
  ASSERT_TRUE(pressNamed(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")));
  ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QStringLiteral("顺延")));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button,
                         QStringLiteral("%1月%2日").arg(tomorrow.month()).arg(tomorrow.day())));
  EXPECT_TRUE(taskStatusHeard(&program.window(), QStringLiteral("B1 晨跑"), QStringLiteral("已顺延")));

  // Forwarded already: a second forward writes nothing and says why.
  ASSERT_TRUE(pressNamed(program, QAccessible::ButtonMenu, QStringLiteral("更改任务状态")));
  ASSERT_TRUE(pressNamed(program, QAccessible::MenuItem, QStringLiteral("顺延")));
  ASSERT_TRUE(pressNamed(program, QAccessible::Button,
                         QStringLiteral("%1月%2日").arg(tomorrow.month()).arg(tomorrow.day())));
  EXPECT_NE(waitForBar(&program.window(), QStringLiteral("只有待办状态的任务可以顺延")), nullptr);
  program.screenshot(QStringLiteral("daily"), QStringLiteral("refused_forward"));
  EXPECT_TRUE(taskStatusHeard(&program.window(), QStringLiteral("B1 晨跑"), QStringLiteral("已顺延")));
}

TEST(DailyProgram, ScrollBarsAreThinInkWithoutArrows) {
  AssembledProgram program(ProgramOptions{.size = QSize(1100, 600)});
  ASSERT_TRUE(program.started()) << program.startError().toStdString();
  for (int i = 1; i <= 14; ++i) quickAdd(program, QStringLiteral("任务%1").arg(i));
  ASSERT_NE(waitForRow(program, QStringLiteral("B14 任务14")), nullptr);
  QScrollBar* bar = nullptr;
  const bool found = waitUntil([&] {
    for (auto* b : program.window().findChildren<QScrollBar*>()) {
      if (b->isVisible() && b->orientation() == Qt::Vertical && b->maximum() > 300) bar = b;  // the rows laid out
    }
    return bar != nullptr;
  });
  program.screenshot(QStringLiteral("daily"), QStringLiteral("scroll_bar"));
  ASSERT_TRUE(found);
  EXPECT_LE(bar->width(), 8);
  const QImage image = program.window().grab().toImage();
  const QRect r = inWindow(bar);
  const qreal dpr = image.devicePixelRatio();
  auto at = [&](int x, int y) { return image.pixel(int((r.left() + x) * dpr), int((r.top() + y) * dpr)); };
  // The handle in faded ink at the top (the list starts scrolled to the
  // top); paper at the foot, where an arrow button would sit.
  const QColor handle(184, 177, 165);  // faded ink at 45 % on paper
  EXPECT_TRUE(nearColour(at(r.width() / 2, 12), handle, 24)) << QColor(at(r.width() / 2, 12)).name().toStdString();
  EXPECT_TRUE(nearColour(at(r.width() / 2, r.height() - 3), QColor(0xF7, 0xF2, 0xE7), 8))
      << QColor(at(r.width() / 2, r.height() - 3)).name().toStdString();
  program.screenshot(QStringLiteral("daily"), QStringLiteral("scroll_bar"));
}

}  // namespace
