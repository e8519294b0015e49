// The values page on a real store: the empty state and its samples, writing,
// reordering and deleting values, goals grouped under their values, and the
// goal actions with their messages and undo.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "common/widgets/tap_area.h"
#include "features/values/value_card.h"
#include "features/values/values_dialogs.h"
#include "features/values/values_list.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/month_grid.h"
#include "kit/widgets/popup_menu.h"
#include "values/values_planner.h"
#include "support/wait.h"

using namespace values_test;
using values_page_detail::GoalTile;
using values_page_detail::ValueCard;

namespace {

QStringList names(const QList<GoverningValue>& values) {
  QStringList out;
  for (const auto& v : values) out << v.name;
  return out;
}

QStringList titles(const QList<GoalTile*>& tiles) {
  QStringList out;
  for (auto* t : tiles) out << t->goal().title;
  return out;
}

QStringList cardNames(ValuesPage* page) {
  QStringList out;
  for (auto* c : page->list()->cards()) out << c->value().name;
  return out;
}

// Waits for a popup menu before choosing, because opening a card or tile menu may show it only
// after the call returns. The action is picked by its key, such as "edit" or "delete", not by its
// visible text.
void choose(const QString& action) {
  ASSERT_TRUE(waitUntil([] { return kit::PopupMenu::current() != nullptr; }));
  kit::PopupMenu::current()->choose(action);
}

// Reads a dialog's body text from its child label named "dialogText"; that label has to exist.
QString dialogText(ink_dialog::InkDialog* d) { return d->findChild<QLabel*>(QStringLiteral("dialogText"))->text(); }

// Finds a dialog button by its visible text and returns null when none matches, so callers can
// assert on the result before clicking.
QPushButton* buttonOf(QWidget* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The message a dialog shows over its scrim.
QString dialogMessage(ink_dialog::InkDialog* d) {
  // current() is empty while no message shows, and the empty string then stands for "no message";
  // the refused-save checks wait until it is no longer empty.
  auto c = d->messages().current();
  return c ? c->text : QString();
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
  // A press and a release name the button that changed, but a move names NoButton and carries the
  // held buttons in `buttons`. A drag therefore sends LeftButton held on the move and nothing held
  // on the release.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  // The global position is derived from the widget, so handlers that read either the local or the
  // global position see the same point.
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
  // sendEvent delivers at once and only to this widget, so a whole press, move and release can go
  // to the drag handle even when the point lies over another card.
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(ValuesPageTest, EmptyStoreOffersTheSamplesAndAddsThemExactlyOnce) {
  ValuesPlanner p;
  ValuesPage* page = p.page();
  ASSERT_NE(page, nullptr);
  // A fresh store has no values, so the page settles on the Empty view once its values stream
  // reports.
  ASSERT_TRUE(waitUntil([&] { return page->view() == ValuesPage::View::Empty; }));
  EXPECT_FALSE(page->addValueButton()->isVisible()) << "no floating button over the empty state";

  // A double click: the second press finds the button disabled, and a second
  // call while the first run is going changes nothing either.
  click(page->sampleButton());
  // The first click disables the button at once, before the samples are written.
  EXPECT_FALSE(page->sampleButton()->isEnabled());
  click(page->sampleButton());
  // A direct call while the first run is pending must be ignored as well; exactly three values
  // below shows that neither extra attempt wrote anything.
  page->addSamples();
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "已添加示例价值观，点击卡片即可修改"; }));

  // Values come back ordered by rank, so index i lines up with sample i and with rank i.
  const auto values = p.values();
  ASSERT_EQ(values.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(values[i].name, ValuesPage::samples()[i].name);
    EXPECT_EQ(values[i].statement, ValuesPage::samples()[i].statement);
    EXPECT_EQ(values[i].rank, i);
  }
  EXPECT_EQ(names(values), (QStringList{"健康", "家庭", "专业成长"}));
  ASSERT_TRUE(waitUntil([&] { return page->view() == ValuesPage::View::List && page->list()->cards().size() == 3; }));
  EXPECT_TRUE(page->addValueButton()->isVisible());
  EXPECT_TRUE(page->sampleButton()->isEnabled()) << "ready again should the store empty out later";
}

TEST(ValuesPageTest, WritingAValueTrimsRefusesABlankNameAndGoesLastPastARankGap) {
  ValuesPlanner p;
  // With ranks 0, 1 and 5 and the rank-1 value deleted, the live ranks are 0 and 5 and two values
  // remain.
  const qint64 first = p.addValue(QStringLiteral("健康"), 0, QStringLiteral("身体第一"));
  const qint64 gone = p.addValue(QStringLiteral("旧的"), 1);
  p.addValue(QStringLiteral("家庭"), 5);
  await(p.goals().deleteValue(gone));
  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->list()->cards().size() == 2; }));

  // A known title is set first, so the check after the dialog opens can show the dialog left it
  // unchanged.
  p.window->setWindowTitle(QStringLiteral("Tavrin"));
  click(page->addValueButton());
  auto* dialog = p.dialog<ValueDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "添加价值观");
  EXPECT_EQ(dialog->title(), "添加价值观");
  EXPECT_EQ(p.window->windowTitle(), "Tavrin") << "a dialog is part of the window and leaves its title alone";
  EXPECT_FALSE(dialog->isWindow());
  EXPECT_TRUE(dialog->scrim()->isVisible()) << "the page is dimmed under the dialog";
  // The scrim covers the whole window rectangle, not just the page under it.
  EXPECT_EQ(dialog->scrim()->geometry(), p.window->rect());
  // Three spaces trim to an empty name, so save is refused and the dialog stays.
  dialog->nameField()->setText(QStringLiteral("   "));
  click(dialog->saveButton());
  EXPECT_TRUE(dialog->isVisible()) << "a name of spaces only cannot be saved";
  // Name and statement are trimmed before saving: the name is stored without its outer spaces, and
  // a statement of two spaces becomes empty.
  dialog->nameField()->setText(QStringLiteral("  财务独立 "));
  dialog->statementField()->setPlainText(QStringLiteral("  "));
  click(dialog->saveButton());
  ASSERT_TRUE(waitUntil([&] { return page->list()->cards().size() == 3; }));

  const auto values = p.values();
  EXPECT_EQ(names(values), (QStringList{"健康", "家庭", "财务独立"}));
  // The live ranks are 0 and 5, so the new value gets 5 + 1 = 6. Two live values, or three rows
  // counting the deleted one, would have given 2 or 3.
  EXPECT_EQ(values.last().rank, 6) << "one past the largest live rank, not the count of values";
  EXPECT_EQ(values.last().statement, "");
  // cardFor looks a card up by value id, so it finds the new card wherever it lands in the list.
  ValueCard* added = page->cardFor(values.last().id);
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->statementLabel()->isHidden()) << "no statement line for an empty statement";
  EXPECT_EQ(added->countLabel()->text(), "0 个目标");
  ValueCard* withStatement = page->cardFor(first);
  EXPECT_EQ(withStatement->statementLabel()->maxLines(), 2) << "collapsed: two lines at most";
  withStatement->setExpanded(true);
  EXPECT_EQ(withStatement->statementLabel()->maxLines(), 0) << "expanded: in full";
  withStatement->setExpanded(false);

  // Editing keeps the rank and rewrites name and statement.
  page->cardFor(first)->openMenu();
  // "edit" opens the same ValueDialog with its fields filled from the chosen value.
  choose(QStringLiteral("edit"));
  auto* edit = p.dialog<ValueDialog>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->windowTitle(), "编辑价值观");
  EXPECT_EQ(edit->nameField()->text(), "健康");
  EXPECT_EQ(edit->statementField()->toPlainText(), "身体第一");
  edit->nameField()->setText(QStringLiteral("身心健康"));
  edit->statementField()->setPlainText(QStringLiteral(" 早睡早起 "));
  click(edit->saveButton());
  // The save is asynchronous, so the first value is polled until its new name lands; its statement
  // is trimmed the same way as on adding.
  ASSERT_TRUE(waitUntil([&] { return p.values().first().name == "身心健康"; }));
  EXPECT_EQ(p.values().first().statement, "早睡早起");
  // Editing keeps rank 0, so the edited value stays in first place.
  EXPECT_EQ(p.values().first().rank, 0);

  // Cancelling writes nothing.
  click(page->addValueButton());
  auto* cancelled = p.dialog<ValueDialog>();
  cancelled->nameField()->setText(QStringLiteral("不要"));
  // The answer is taken before cancelling, so it can still be awaited after the dialog has closed.
  auto answer = cancelled->answer();
  click(cancelled->cancelButton());
  ASSERT_TRUE(p.dialogClosed());
  EXPECT_EQ(await(answer), std::nullopt) << "cancelling answers nothing";
  // Still the three values that were there before the cancelled dialog.
  EXPECT_EQ(p.values().size(), 3);
}

TEST(ValuesPageTest, ReorderRewritesOnlyTheRanksThatDifferFromTheirPosition) {
  ValuesPlanner p;
  QList<qint64> ids;
  // Five values, V0 to V4, each with a rank equal to its position 0 to 4.
  for (int i = 0; i < 5; ++i) ids << p.addValue(QStringLiteral("V%1").arg(i), i);
  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->list()->cards().size() == 5; }));
  QList<qint64> before;
  // The stamps record each row's last write. Moving the clock forward makes any later write stamp
  // a different time, so an unchanged stamp means the row was not written.
  for (qint64 id : ids) before << p.valueStamp(id);
  p.clock->advance(1000);

  // Drag the third card to the top by its handle.
  ValueCard* third = page->list()->cards()[2];
  ValueCard* top = page->list()->cards()[0];
  QWidget* handle = third->handle();
  sendMouse(handle, QEvent::MouseButtonPress, handle->rect().center(), Qt::LeftButton);
  // A point 2 px below the first card's top edge, in handle coordinates. The move still goes to
  // the handle but drops above the first card.
  const QPoint aboveTop = handle->mapFromGlobal(top->mapToGlobal(QPoint(10, 2)));
  sendMouse(handle, QEvent::MouseMove, aboveTop, Qt::LeftButton);
  sendMouse(handle, QEvent::MouseButtonRelease, aboveTop, Qt::NoButton);

  // The new order shows once the first ranks land (ties keep insertion
  // order), so wait for the last of the writes too.
  ASSERT_TRUE(waitUntil([&] {
    const auto now = p.values();
    // Names in the final order are not enough on their own: each rank must also equal its position
    // before all the writes count as landed.
    if (names(now) != QStringList({"V2", "V0", "V1", "V3", "V4"})) return false;
    for (int i = 0; i < now.size(); ++i)
      if (now[i].rank != i) return false;
    return true;
  }));
  const auto values = p.values();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i].rank, i);
  // V2 went from rank 2 to 0, V0 from 0 to 1 and V1 from 1 to 2, so each of these three rows was
  // rewritten.
  EXPECT_NE(p.valueStamp(ids[0]), before[0]);
  EXPECT_NE(p.valueStamp(ids[1]), before[1]);
  EXPECT_NE(p.valueStamp(ids[2]), before[2]);
  EXPECT_EQ(p.valueStamp(ids[3]), before[3]) << "rank already equal to its position: not written";
  EXPECT_EQ(p.valueStamp(ids[4]), before[4]);
  ASSERT_TRUE(waitUntil([&] { return cardNames(page) == QStringList({"V2", "V0", "V1", "V3", "V4"}); }));
  // Tab walks the cards in their new order.
  QStringList tabbed;
  // The walk starts at the first card's header, whose accessible name is expected to be the
  // value's name.
  QWidget* stop = page->list()->cards()[0]->header();
  for (int i = 0; i < 5; ++i) {
    tabbed << stop->accessibleName();
    do {
      // Steps along the focus chain past every widget that is not a visible TapArea, so only
      // visible tap areas count as stops.
      stop = stop->nextInFocusChain();
    } while (!qobject_cast<TapArea*>(stop) || !stop->isVisible());
  }
  EXPECT_EQ(tabbed, QStringList({"V2", "V0", "V1", "V3", "V4"}));

  // A card keeps its expanded state through a reorder; pressing elsewhere
  // than the handle never starts a drag.
  page->list()->cards()[0]->setExpanded(true);
  // An expanded card shows its arrow turned to 180 degrees.
  EXPECT_EQ(page->list()->cards()[0]->arrowAngle(), 180);
  // reorder(0, 4) moves the first card, V2, to the last position, which gives V0 V1 V3 V4 V2.
  page->reorder(0, 4);
  ASSERT_TRUE(waitUntil([&] { return cardNames(page) == QStringList({"V0", "V1", "V3", "V4", "V2"}); }));
  EXPECT_TRUE(page->cardFor(ids[2])->isExpanded());
  // The move came through reorder, not through the handle, so the list never entered drag mode.
  EXPECT_FALSE(page->list()->isDragging());
}

TEST(ValuesPageTest, DeletingAValueAsksNamesItsGoalsAndDetachesThem) {
  ValuesPlanner p;
  const qint64 health = p.addValue(QStringLiteral("健康"), 0);
  const qint64 family = p.addValue(QStringLiteral("家庭"), 1);
  QList<qint64> goals;
  // Three live goals under health; a fourth is added next and archived.
  for (const char* t : {"跑步", "早睡", "体检"}) goals << p.addGoal(QString::fromUtf8(t), health);
  const qint64 archived = p.addGoal(QStringLiteral("戒糖"), health);
  // The archived check at the end expects this update to leave the goal archived.
  await(p.goals().updateGoal(archived, GoalUpdate{std::nullopt, true}));
  ValuesPage* page = p.page();
  // The archived goal is left out of the count: four goals, but the card counts three.
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(health) && page->cardFor(health)->goalCount() == 3; }));
  // While every goal hangs under a value, the uncategorized section stays hidden.
  EXPECT_FALSE(page->list()->uncategorized()->isVisible());

  // No answer but "删除" deletes.
  page->confirmDelete(family);
  // The family value has no goals, so its confirmation is the plain question with no goal count.
  ink_dialog::InkDialog* box = p.dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), "删除「家庭」");
  EXPECT_EQ(dialogText(box), "确定删除这条价值观吗？");
  click(buttonOf(box, "取消"));
  ASSERT_TRUE(p.dialogClosed());
  EXPECT_EQ(p.values().size(), 2);

  page->cardFor(health)->openMenu();
  choose(QStringLiteral("delete"));
  box = p.dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), "删除「健康」");
  // The text names 3 goals, the live ones, and leaves out the archived one.
  EXPECT_EQ(dialogText(box), "删除后，旗下 3 个目标将变为未分类。");
  ASSERT_NE(buttonOf(box, "删除"), nullptr);
  click(buttonOf(box, "删除"));

  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "已删除价值观"; }));
  EXPECT_EQ(p.snackAction(), "") << "values have no undo";
  EXPECT_EQ(names(p.values()), QStringList({"家庭"}));
  // Detached goals move to the uncategorized section and keep the order they were added in.
  ASSERT_TRUE(waitUntil([&] { return page->list()->uncategorized()->goalTiles().size() == 3; }));
  EXPECT_TRUE(page->list()->uncategorized()->isVisible());
  EXPECT_EQ(titles(page->list()->uncategorized()->goalTiles()), (QStringList{"跑步", "早睡", "体检"}));
  EXPECT_FALSE(p.goal(archived).valueId.has_value()) << "the archived goal is detached too";
  EXPECT_TRUE(p.goal(archived).archived);
}

TEST(ValuesPageTest, GoalsHangUnderTheirValuesAndTheValuelessComeLast) {
  ValuesPlanner p;
  const qint64 a = p.addValue(QStringLiteral("A"), 0);
  const qint64 b = p.addValue(QStringLiteral("B"), 1);
  const qint64 gone = p.addValue(QStringLiteral("同步删掉的"), 2);
  // Goals are added out of value order: b1, then a1, a loose goal, b2, and one under a value that
  // is about to be marked deleted.
  p.addGoal(QStringLiteral("b1"), b);
  p.addGoal(QStringLiteral("a1"), a, GoalType::Long);
  p.addLooseGoal(QStringLiteral("无主"));
  p.addGoal(QStringLiteral("b2"), b);
  p.addGoal(QStringLiteral("孤儿"), gone);
  // A delete that arrived by sync without detaching its goals.
  p.sql(QStringLiteral("UPDATE governing_values SET sync_deleted = 1 WHERE id = %1").arg(gone),
        QStringLiteral("governing_values"));

  ValuesPage* page = p.page();
  // Values and goals arrive on streams of their own: wait until both have.
  ASSERT_TRUE(waitUntil([&] {
    return page->list()->cards().size() == 2 && page->list()->uncategorized()->isVisible() &&
           page->list()->uncategorized()->goalTiles().size() == 2;
  }));
  EXPECT_EQ(cardNames(page), (QStringList{"A", "B"}));
  // Goals sit under their own value. b1 and b2 keep their insertion order even though a1 was added
  // between them.
  EXPECT_EQ(titles(page->cardFor(a)->goalTiles()), QStringList({"a1"}));
  EXPECT_EQ(titles(page->cardFor(b)->goalTiles()), (QStringList{"b1", "b2"}));
  EXPECT_EQ(page->cardFor(b)->countLabel()->text(), "2 个目标");
  // The goal whose value is marked sync-deleted counts as uncategorized and follows the loose
  // goal, which was added before it.
  EXPECT_EQ(titles(page->list()->uncategorized()->goalTiles()), (QStringList{"无主", "孤儿"}));
  // A long-term goal without a deadline shows only its type and its progress.
  EXPECT_EQ(page->cardFor(a)->goalTiles()[0]->subtitleText(), "长期 · 进度 0%");

  // The section follows the list's last card.
  QWidget* lastCard = page->list()->cards().last();
  // Both y positions are taken in the list's coordinates, so the comparison puts the section below
  // the last card.
  EXPECT_GT(page->list()->uncategorized()->mapTo(page->list(), QPoint(0, 0)).y(),
            lastCard->mapTo(page->list(), QPoint(0, 0)).y());
}

TEST(ValuesPageTest, AddingAGoalThroughTheDialogWithTypeAndDeadline) {
  ValuesPlanner p;
  const qint64 v = p.addValue(QStringLiteral("成长"), 0);
  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(v) != nullptr; }));
  ValueCard* card = page->cardFor(v);
  card->setExpanded(true);
  // Once expanded, a value with no goals shows its empty-goals label.
  EXPECT_TRUE(card->emptyGoalsLabel()->isVisible());
  click(card->addGoalButton());
  auto* dialog = p.dialog<GoalDialog>();
  ASSERT_NE(dialog, nullptr);
  // A new goal starts with the mid type, and the deadline button shows its placeholder text.
  EXPECT_TRUE(dialog->midSegment()->isChecked());
  EXPECT_FALSE(dialog->longSegment()->isChecked());
  EXPECT_EQ(dialog->deadlineButton()->text(), "截止日（可选）");

  click(dialog->addButton());
  EXPECT_TRUE(dialog->isVisible()) << "an empty title adds nothing";
  // The segments are exclusive: checking long unchecks mid.
  click(dialog->longSegment());
  EXPECT_EQ(dialog->chosenType(), GoalType::Long);
  EXPECT_FALSE(dialog->midSegment()->isChecked());

  // The picker spans today to 1 January ten years ahead, past days cannot be
  // picked, and dismissing it keeps the choice.
  dialog->pickDeadline();
  // The picker opens as a sheet, and its grid is found by object name.
  auto* grid = p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->firstDate(), kToday);
  EXPECT_EQ(grid->lastDate(), QDate(2034, 1, 1));
  // Moves the grid to the day's month, then clicks the centre of that day's cell.
  const auto tapDay = [&](QDate day) {
    grid->setMonth(day);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(day).center());
  };
  // A day before kToday is outside the picker's range, so the sheet stays open.
  tapDay(kToday.addDays(-1));
  EXPECT_NE(p.sheet(), nullptr) << "yesterday is faded and does nothing";
  // A day in range closes the sheet, and the button then shows the chosen date.
  tapDay(QDate(2024, 6, 1));
  ASSERT_TRUE(p.waitSheetClosed());
  ASSERT_TRUE(waitUntil([&] { return dialog->deadlineButton()->text() == "截止 2024年6月1日"; }));
  // Reopening the picker and dismissing it without a tap must keep the date already chosen.
  dialog->pickDeadline();
  ASSERT_NE(p.waitForSheet<kit::MonthGrid>(QStringLiteral("inkDatePickerGrid")), nullptr);
  p.sheet()->dismiss();
  ASSERT_TRUE(p.waitSheetClosed());
  EXPECT_EQ(dialog->chosenDeadline(), QDate(2024, 6, 1));

  // The title is trimmed, and the spaces inside it stay.
  dialog->titleField()->setText(QStringLiteral("  读完 24 本书 "));
  click(dialog->addButton());
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(v)->goalTiles().size() == 1; }));
  const Goal goal = page->cardFor(v)->goalTiles()[0]->goal();
  EXPECT_EQ(goal.title, "读完 24 本书");
  EXPECT_EQ(goal.type, GoalType::Long);
  EXPECT_EQ(goal.deadline, QDate(2024, 6, 1));
  // With a deadline, the subtitle gains a middle part between the type and the progress.
  EXPECT_EQ(page->cardFor(v)->goalTiles()[0]->subtitleText(), "长期 · 截止 2024年6月1日 · 进度 0%");
  EXPECT_FALSE(page->cardFor(v)->emptyGoalsLabel()->isVisible());
}

TEST(ValuesPageTest, GoalActionsCompleteArchiveAndDeleteWithUndo) {
  ValuesPlanner p;
  const qint64 v = p.addValue(QStringLiteral("健康"), 0);
  // Three goals, one for each action; the third gets a linked task to show what deleting does to
  // links.
  const qint64 done = p.addGoal(QStringLiteral("跑完半马"), v);
  const qint64 shelved = p.addGoal(QStringLiteral("学游泳"), v);
  const qint64 dropped = p.addGoal(QStringLiteral("戒咖啡"), v);
  AddTaskOptions linked;
  linked.goalId = dropped;
  const qint64 task = await(p.tasks().addTask(QStringLiteral("少喝一杯"), linked));
  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(v) && page->cardFor(v)->goalTiles().size() == 3; }));
  // Finds a tile by goal id under the value card, or returns null once the goal has left the card,
  // which the waits below rely on.
  auto tileFor = [&](qint64 id) -> GoalTile* {
    for (GoalTile* t : page->cardFor(v)->goalTiles())
      if (t->goal().id == id) return t;
    return nullptr;
  };

  tileFor(done)->openMenu();
  choose(QStringLiteral("done"));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "目标已完成"; }));
  // Completing sets progress to 100 and also archives the goal.
  EXPECT_EQ(p.goal(done).progress, 100);
  EXPECT_TRUE(p.goal(done).archived);
  ASSERT_TRUE(waitUntil([&] { return tileFor(done) == nullptr; })) << "a finished goal leaves the page";

  tileFor(shelved)->openMenu();
  choose(QStringLiteral("archive"));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "目标已归档"; }));
  EXPECT_TRUE(p.goal(shelved).archived);
  // Archiving leaves progress where it was, 0 here.
  EXPECT_EQ(p.goal(shelved).progress, 0);

  tileFor(dropped)->openMenu();
  choose(QStringLiteral("delete"));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == "已删除"; }));
  EXPECT_EQ(p.snackAction(), "撤销");
  // Deleting marks the row syncDeleted = 1 instead of removing it, and that kept row is what the
  // undo brings back.
  EXPECT_EQ(p.goal(dropped).syncDeleted, 1);
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(v)->goalTiles().isEmpty(); }));
  // triggerAction runs the snack bar's undo action.
  p.snackBars->triggerAction();
  ASSERT_TRUE(waitUntil([&] { return tileFor(dropped) != nullptr; }));
  EXPECT_EQ(p.goal(dropped).syncDeleted, 0);
  // The task is still unlinked after the undo, so the delete cleared its link and the undo
  // restores only the goal row.
  EXPECT_FALSE(await(p.tasks().getTask(task)).goalId.has_value()) << "the undo does not relink the tasks";
}

TEST(ValuesPageTest, TappingAGoalOpensItsDetailFullScreen) {
  ValuesPlanner p;
  const qint64 v = p.addValue(QStringLiteral("健康"), 0);
  const qint64 g = p.addGoal(QStringLiteral("跑步"), v);
  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(v) && !page->cardFor(v)->goalTiles().isEmpty(); }));
  page->cardFor(v)->setExpanded(true);
  // The expansion is left to settle first, so the click below lands on a tile that has been laid
  // out.
  EXPECT_TRUE(testing_support::settle());
  GoalTile* tile = page->cardFor(v)->goalTiles()[0];
  // The tap area is the tile's first child widget; the menu button sits beside it.
  QWidget* tapArea = tile->findChild<TapArea*>();
  click(tapArea);
  // The route carries the goal's id.
  EXPECT_EQ(p.router->currentLocation(), QStringLiteral("/goal/%1").arg(g));
  EXPECT_EQ(p.router->rootDepth(), 1);
}

TEST(ValuesPageTest, AFailingValuesStreamShowsTheFailure) {
  ValuesPlanner p;
  // Once the table is dropped, any read of values fails.
  p.sql(QStringLiteral("DROP TABLE governing_values"), QStringLiteral("governing_values"));
  // Going away and back brings the values route up again after the drop, so the page's values
  // stream meets the missing table.
  p.router->go(QStringLiteral("/more"));
  p.router->go(QStringLiteral("/more/values"));
  ValuesPage* page = p.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitUntil([&] { return page->view() == ValuesPage::View::Error; }));
  // The message starts with the failure prefix, and on failure the full text is printed.
  EXPECT_TRUE(page->errorLabel()->text().startsWith("加载失败：")) << page->errorLabel()->text().toStdString();
  EXPECT_FALSE(page->addValueButton()->isVisible());
}

TEST(ValuesPageTest, ARefusedSaveKeepsTheDialogOpenWithWhatWasTypedAndSaysWhy) {
  ValuesPlanner p;
  const qint64 v = p.addValue(QStringLiteral("健康"), 0);
  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(v) != nullptr; }));
  // Writes to both tables are refused, which covers the value dialog and the goal dialog alike.
  p.refuseWrites(QStringLiteral("governing_values"));
  p.refuseWrites(QStringLiteral("goals"));

  // Each case opens its dialog in its own way, names the line edit to type into and gives the text
  // of the save button.
  struct Case {
    const char* name;
    std::function<void()> open;
    std::function<QLineEdit*(ink_dialog::InkDialog*)> field;
    QString button;
  };
  // "edited value" opens through addOrEditValue with an existing value, so a refused update is
  // covered next to the refused inserts.
  const Case cases[] = {
      {"new value", [&] { click(page->addValueButton()); },
       [](ink_dialog::InkDialog* d) { return static_cast<ValueDialog*>(d)->nameField(); }, QStringLiteral("保存")},
      {"edited value", [&] { page->addOrEditValue(p.values().first()); },
       [](ink_dialog::InkDialog* d) { return static_cast<ValueDialog*>(d)->nameField(); }, QStringLiteral("保存")},
      {"new goal", [&] { page->addGoal(v); },
       [](ink_dialog::InkDialog* d) { return static_cast<GoalDialog*>(d)->titleField(); }, QStringLiteral("添加")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ink_dialog::InkDialog* dialog = p.dialog();
    ASSERT_NE(dialog, nullptr);
    // The same text is typed in every case, so keeping it can be checked after the refusal.
    c.field(dialog)->setText(QStringLiteral("财务独立"));
    click(buttonOf(dialog, c.button));
    // The failure arrives asynchronously, as a message on the dialog.
    ASSERT_TRUE(waitUntil([&] { return !dialogMessage(dialog).isEmpty(); }));
    EXPECT_TRUE(dialogMessage(dialog).startsWith("保存失败：")) << dialogMessage(dialog).toStdString();
    EXPECT_TRUE(dialogMessage(dialog).contains("磁盘已满")) << "the store's own words";
    EXPECT_EQ(p.dialog(), dialog) << "still open";
    EXPECT_EQ(c.field(dialog)->text(), "财务独立") << "nothing typed is lost";
    EXPECT_TRUE(buttonOf(dialog, c.button)->isEnabled()) << "ready to try again";
    EXPECT_EQ(p.snackText(), "") << "one message, over the dialog";
    // Closing this dialog first lets p.dialog() find the one the next case opens.
    dialog->reject();
    ASSERT_TRUE(p.dialogClosed());
  }
  // No refused write reached the store: still one value, with its original name.
  EXPECT_EQ(p.values().size(), 1);
  EXPECT_EQ(p.values().first().name, "健康");
}

TEST(ValuesPageTest, RefusedGoalActionsAndSamplesSayWhy) {
  ValuesPlanner p;
  ValuesPage* page = p.page();
  ASSERT_TRUE(waitUntil([&] { return page->view() == ValuesPage::View::Empty; }));
  // Value writes are refused before the samples button is tapped.
  p.refuseWrites(QStringLiteral("governing_values"));
  click(page->sampleButton());
  ASSERT_TRUE(waitUntil([&] { return p.snackText().startsWith("保存失败："); }));
  // After the failure the button is enabled again, so the samples can be tried once more.
  EXPECT_TRUE(page->sampleButton()->isEnabled());
  EXPECT_TRUE(p.values().isEmpty());

  // Dropping this trigger lets inserts into governing_values through again, so the value needed
  // for the goal checks can be added.
  p.sql(QStringLiteral("DROP TRIGGER refuse_governing_values_INSERT"), QStringLiteral("governing_values"));
  const qint64 v = p.addValue(QStringLiteral("健康"), 0);
  p.addGoal(QStringLiteral("跑步"), v);
  // Goal writes are refused only after the goal exists, so its tile appears but every action on it
  // fails.
  p.refuseWrites(QStringLiteral("goals"));
  ASSERT_TRUE(waitUntil([&] { return page->cardFor(v) && page->cardFor(v)->goalTiles().size() == 1; }));
  const qint64 goal = page->cardFor(v)->goalTiles()[0]->goal().id;
  for (GoalMenuAction action : {GoalMenuAction::Done, GoalMenuAction::Archive, GoalMenuAction::Delete}) {
    SCOPED_TRACE(goal_menu::key(action).toStdString());
    // The snack bars are cleared first, so the wait sees only this action's message.
    p.snackBars->clear();
    // The action is called directly rather than through the tile's menu.
    page->onGoalAction(goal, action);
    ASSERT_TRUE(waitUntil([&] { return p.snackText().contains("磁盘已满"); }));
    EXPECT_EQ(p.snackAction(), "") << "a refused delete offers no undo";
  }
  // None of the three refused actions changed the goal.
  EXPECT_FALSE(p.goal(goal).archived);
  EXPECT_EQ(p.goal(goal).syncDeleted, 0);
}

// The floating button steps up above a snack bar while it shows, and back.
TEST(ValuesPageTest, TheAddButtonRisesAboveASnackBarAndReturns) {
  ValuesPlanner p;
  p.addValue(QStringLiteral("健康"), 0);
  ValuesPage* page = p.page();
  auto* fab = page->findChild<QPushButton*>(QStringLiteral("addValueFab"));
  ASSERT_NE(fab, nullptr);
  ASSERT_TRUE(waitUntil([&] { return fab->isVisible(); }));
  // Maps a widget's rectangle into window coordinates, so the button and the bar, which have
  // different parents, can be compared.
  auto inWindow = [](QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); };
  const QRect resting = inWindow(fab);

  // Any bar will do here; its action handler does nothing.
  p.snackBars->show(QStringLiteral("已删除"), kit::SnackBarOptions{QStringLiteral("撤销"), [] {}, 5000});
  ASSERT_TRUE(waitUntil([&] { return p.snackBars->currentBar() && p.snackBars->currentBar()->isVisible(); }));
  ASSERT_TRUE(waitUntil([&] { return !inWindow(fab).intersects(inWindow(p.snackBars->currentBar())); }))
      << "the bar covers the button";
  // The button must sit above the bar, not just apart from it: its bottom edge is above the bar's
  // top edge.
  EXPECT_LT(inWindow(fab).bottom(), inWindow(p.snackBars->currentBar()).top());
  // The screenshot is saved for looking at; no check reads it.
  QDir().mkpath(QStringLiteral(TAVRIN_SCREENSHOT_DIR));
  p.window->grab().save(QStringLiteral(TAVRIN_SCREENSHOT_DIR "/add_button_above_snack_bar.png"));

  p.snackBars->hideCurrent();
  // The wait is for the exact original rectangle, so the button must return all the way.
  ASSERT_TRUE(waitUntil([&] { return inWindow(fab) == resting; })) << "back in its place once the bar is gone";
}
