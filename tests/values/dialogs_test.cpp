// The in-window dialogs: they answer once through their future, keep Tab
// inside themselves, and every way out but the accepting one answers nothing.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "features/values/values_dialogs.h"
#include "values/values_planner.h"

using namespace values_test;

namespace {

// Sends a single press straight to w through sendEvent, with no release. This is enough for
// handlers that act on the press.
void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, k, mods);
  QApplication::sendEvent(w, &press);
}

}  // namespace

TEST(InkDialogTest, TabStaysInsideAndEveryOtherWayOutAnswersNothing) {
  ValuesPlanner p;
  p.window->activateWindow();
  // The dialog opens over a page that has already settled into its Empty view.
  ASSERT_TRUE(waitUntil([&] { return p.page() && p.page()->view() == ValuesPage::View::Empty; }));

  struct Case {
    const char* name;
    std::function<void(ink_dialog::InkDialog*)> leave;
  };
  // Each case is a way out other than saving. Every one of them must close the dialog with an
  // empty answer and no call to save.
  const Case cases[] = {
      {"Esc", [](ink_dialog::InkDialog* d) { key(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Escape); }},
      {"a tap on the scrim", [](ink_dialog::InkDialog* d) { QTest::mouseClick(d->scrim(), Qt::LeftButton, {}, QPoint(4, 4)); }},
      {"cancel", [](ink_dialog::InkDialog* d) {
         // Clicks each push button whose text matches the cancel label.
         for (auto* b : d->findChildren<QPushButton*>())
           if (b->text() == "取消") b->click();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int saves = 0;
    // The save callback only counts its calls and returns a future that is already finished. Every
    // case expects it to stay at zero.
    auto* dialog = new ValueDialog(p.page(), std::nullopt, [&](const ValueAnswer&) {
      ++saves;
      return kit::readyFuture();
    });
    auto answer = dialog->answer();
    ASSERT_TRUE(waitUntil([&] { return dialog->nameField()->hasFocus(); })) << "the name field is focused at once";
    dialog->nameField()->setText(QStringLiteral("健康"));

    // Tab walks the dialog's controls and comes round, never reaching the page.
    QList<QWidget*> visited;
    // Eight presses are twice the four stops expected, so the walk has to wrap round at least
    // once.
    for (int i = 0; i < 8; ++i) {
      key(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      ASSERT_NE(now, nullptr);
      EXPECT_TRUE(dialog->isAncestorOf(now)) << "Tab left the dialog for " << now->metaObject()->className();
      // Keeps each distinct focus widget once, in the order it was first met.
      if (!visited.contains(now)) visited << now;
    }
    EXPECT_EQ(visited.size(), 4) << "statement, cancel, save and back to the name";

    c.leave(dialog);
    ASSERT_TRUE(p.dialogClosed());
    EXPECT_EQ(await(answer), std::nullopt);
    EXPECT_EQ(saves, 0);
  }
}

TEST(InkDialogTest, EnterInTheFieldSavesAndTheAnswerFollowsTheSave) {
  ValuesPlanner p;
  ASSERT_TRUE(waitUntil([&] { return p.page() != nullptr; }));
  // The promise is started but not finished, so the save stays open and the test can inspect the
  // dialog in the middle of saving.
  QPromise<void> save;
  save.start();
  std::optional<ValueAnswer> asked;
  auto* dialog = new ValueDialog(p.page(), std::nullopt, [&](const ValueAnswer& a) {
    asked = a;
    return save.future();
  });
  auto answer = dialog->answer();
  // The surrounding spaces must be trimmed: the callback gets the name without them.
  dialog->nameField()->setText(QStringLiteral(" 家庭 "));
  key(dialog->nameField(), Qt::Key_Return);
  ASSERT_TRUE(asked.has_value()) << "Enter presses the default button, 保存";
  EXPECT_EQ(asked->name, "家庭");
  EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "one save at a time";
  EXPECT_FALSE(answer.isFinished()) << "no answer before the save has landed";
  // Only finishing the save lets the dialog close and resolve its answer.
  save.finish();
  ASSERT_TRUE(p.dialogClosed());
  auto answered = await(answer);
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->name, "家庭");
}

TEST(InkDialogTest, ADialogWhosePageGoesClosesAnsweringNothing) {
  ValuesPlanner p;
  ASSERT_TRUE(waitUntil([&] { return p.page() != nullptr; }));
  // confirm's answer holds false when the dialog closes without the accepting button.
  auto answer = ink_dialog::confirm(p.page(), {QStringLiteral("删除「健康」"), QStringLiteral("确定删除这条价值观吗？"),
                                               QStringLiteral("取消"), QStringLiteral("删除")});
  ASSERT_NE(p.dialog(), nullptr);
  p.router->go(QStringLiteral("/more"));  // the values page leaves the branch and is deleted
  ASSERT_TRUE(p.dialogClosed());
  EXPECT_FALSE(await(answer));
}
