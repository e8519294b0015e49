// The week-note editor offscreen over a real database: loading, the 800 ms
// autosave on the fake clock, the dirty rules, saves that overlap, the
// preview and its preference per kind, and an editor that comes back on top.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QStackedWidget>
#include <QToolButton>

#include "app/route_params.h"
#include "common/widgets/markdown_preview.h"
#include "common/widgets/ruled_paper_editor.h"
#include "features/weekly/week_note_editor_page.h"
#include "support/planner_fixture.h"

using namespace planner_test;

namespace {

// The Monday of the week that every route in these tests opens, "/week-note/2024-05-06/...", so
// that note() reads the same row the page edits.
const QDate kMonday{2024, 5, 6};

// Each character becomes a press and a release with key code 0, carrying that character as the
// event text, so the editor takes the input as typed text one QChar at a time, and each press
// counts as a key for the autosave timer.
void type(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

// Types after the text already there (a loaded text leaves the caret at its start).
void typeAtEnd(RuledPaperEditor* editor, const QString& text) {
  // Without this the text would go in before the loaded text: "，新的一行" would come out as "，新的一行旧计划"
  // rather than "旧计划，新的一行".
  editor->moveCursor(QTextCursor::End);
  type(editor, text);
}

// A planner whose week-note route builds the real editor, on screen.
Options withEditor(QVariantMap preferences = {}) {
  // The page factory returns nullptr for any route other than the week-note pattern. For that
  // route, kind is Review only when isReviewKind accepts the param, and any other value opens the
  // Plan.
  Options o;
  o.preferences = std::move(preferences);
  o.showRouter = true;
  o.page = [](Planner& p, const QString& route, const kit::RouteParams& params) -> QWidget* {
    if (route != QStringLiteral("/week-note/:weekStart/:kind")) return nullptr;
    return new WeekNoteEditorPage(*p.ctx, route_params::weekNoteStart(params.value(QStringLiteral("weekStart")), kToday),
                                  route_params::isReviewKind(params.value(QStringLiteral("kind"))) ? WeekNoteKind::Review
                                                                                                    : WeekNoteKind::Plan);
  };
  return o;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from void
// functions. It waits for isLoaded, so callers start typing only once the stored text is in the
// editor; on failure it returns nullptr.
WeekNoteEditorPage* open(Planner& p, const QString& kind = QStringLiteral("plan")) {
  p.router->push(QStringLiteral("/week-note/2024-05-06/") + kind);
  auto* page = qobject_cast<WeekNoteEditorPage*>(p.router->currentPage());
  EXPECT_NE(page, nullptr);
  if (page) {
    EXPECT_TRUE(waitUntil([&] { return page->isLoaded(); }));
  }
  return page;
}

// Leaves the editor as the back button does and lets it go.
void leave(Planner& p) {
  // Flushing DeferredDelete right after pop destroys a page that was scheduled with deleteLater,
  // so a save triggered by its teardown has started before the test checks the database.
  p.router->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

WeekRepo& weeks(Planner& p) { return p.container->read(weekRepoProvider); }
// Reads the database afresh on every call. It returns an empty optional while the week has no row,
// which the blank-text test relies on.
std::optional<WeeklyNote> note(Planner& p) { return await(weeks(p).noteForWeek(kMonday)); }

}  // namespace

// upsertNote fills the review (summary), so the plan editor must open empty. Timing, traced: keys
// at t=0 and t=500 leave no save at 500+799. The save comes at 1300, which is 800 ms after the
// last key and not after the first.
TEST(WeekNoteEditor, LoadsTheKindsTextUnderItsTitleAndSavesEightHundredMsAfterTheLastKey) {
  Planner p(withEditor());
  await(weeks(p).upsertNote(kMonday, QStringLiteral("复盘旧文")));
  WeekNoteEditorPage* page = open(p);
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("pageTitle"))->text(), QStringLiteral("5月6日 – 5月12日 · 本周计划"));
  EXPECT_EQ(page->editor()->text(), QString()) << "the plan, not the review";
  EXPECT_FALSE(page->isPreview());
  EXPECT_EQ(page->savedLabel(), QString());

  type(page->editor(), QStringLiteral("跑步"));
  p.clock->advance(500);
  type(page->editor(), QStringLiteral("三次"));
  p.clock->advance(WeekNoteEditorPage::kAutosaveMs - 1);
  EXPECT_EQ(note(p)->plan, QString()) << "the timer restarts with every key";
  p.clock->advance(1);
  ASSERT_TRUE(waitUntil([&] { return note(p)->plan == QStringLiteral("跑步三次"); }));
  EXPECT_EQ(note(p)->summary, QStringLiteral("复盘旧文"));
  // The label is filled after the write finishes, so it is awaited separately from the row; the
  // time shown comes from the fake clock.
  ASSERT_TRUE(waitUntil([&] { return !page->savedLabel().isEmpty(); }));
  EXPECT_EQ(page->savedLabel(), QStringLiteral("已保存 10:00"));
  EXPECT_EQ(child<QLabel>(page, QStringLiteral("weekNoteSaved"))->text(), QStringLiteral("已保存 10:00"));
  EXPECT_FALSE(page->isDirty());
}

// Whitespace alone neither marks the page dirty nor creates a row, even on leaving. Emptying a
// note that already exists is a real change and must be saved as an empty summary.
TEST(WeekNoteEditor, BlankTextMakesNoNoteButAnExistingNoteCanBeEmptied) {
  Planner p(withEditor());
  WeekNoteEditorPage* page = open(p, QStringLiteral("review"));
  type(page->editor(), QStringLiteral("   "));
  EXPECT_FALSE(page->isDirty());
  p.clock->advance(WeekNoteEditorPage::kAutosaveMs);
  leave(p);
  EXPECT_FALSE(note(p).has_value()) << "neither the autosave nor leaving wrote whitespace";

  page = open(p, QStringLiteral("review"));
  type(page->editor(), QStringLiteral("有收获"));
  leave(p);
  ASSERT_TRUE(waitUntil([&] { return note(p) && note(p)->summary == QStringLiteral("有收获"); }));
  EXPECT_EQ(note(p)->plan, QString());

  page = open(p, QStringLiteral("review"));
  EXPECT_EQ(page->editor()->text(), QStringLiteral("有收获"));
  // Selecting the whole document and pressing Delete clears the text with a key event, the way a
  // user would.
  QTextCursor all = page->editor()->textCursor();
  all.select(QTextCursor::Document);
  page->editor()->setTextCursor(all);
  QTest::keyClick(page->editor(), Qt::Key_Delete);
  EXPECT_TRUE(page->isDirty());
  leave(p);
  ASSERT_TRUE(waitUntil([&] { return note(p)->summary.isEmpty(); }));
}

// The first autosave inserts the week's row while the second is already queued. The final text
// proves that the later save was not overwritten by the earlier one finishing second.
TEST(WeekNoteEditor, OverlappingSavesKeepTheNewerText) {
  Planner p(withEditor());
  WeekNoteEditorPage* page = open(p);
  // Two autosaves in flight at once, the first creating the week's row.
  type(page->editor(), QStringLiteral("甲"));
  p.clock->advance(WeekNoteEditorPage::kAutosaveMs);
  type(page->editor(), QStringLiteral("乙"));
  p.clock->advance(WeekNoteEditorPage::kAutosaveMs);
  ASSERT_TRUE(waitUntil([&] { return !page->savedLabel().isEmpty() && !page->isDirty(); }));
  EXPECT_EQ(note(p)->plan, QStringLiteral("甲乙"));

  // An autosave still running when the page is left, and the save on leaving.
  type(page->editor(), QStringLiteral("丙"));
  p.clock->advance(WeekNoteEditorPage::kAutosaveMs);
  type(page->editor(), QStringLiteral("丁"));
  leave(p);
  ASSERT_TRUE(waitUntil([&] { return note(p)->plan == QStringLiteral("甲乙丙丁"); }));
  // This read completes only after the writes queued before it, so the next check sees the last
  // write and not a race.
  await(weeks(p).noteForWeek(kMonday));  // everything queued before has run
  EXPECT_EQ(note(p)->plan, QStringLiteral("甲乙丙丁"));
  // An empty snack means none of the overlapping saves reported an error.
  EXPECT_EQ(p.snackText(), QString());
}

// Tapping the mode button saves first and switches only afterwards. The preference is stored under
// a key per kind: weekPlan is set, while weekReview stays absent.
TEST(WeekNoteEditor, PreviewSavesFirstAndIsRememberedPerKindButNeverForAnEmptyNote) {
  Planner p(withEditor());
  WeekNoteEditorPage* page = open(p);
  EXPECT_EQ(page->modeButton()->toolTip(), QStringLiteral("预览"));
  type(page->editor(), QStringLiteral("# 三件事"));
  tap(page->modeButton());
  ASSERT_TRUE(waitUntil([&] { return page->isPreview(); }));
  EXPECT_EQ(note(p)->plan, QStringLiteral("# 三件事")) << "saved before the preview showed it";
  EXPECT_EQ(page->preview()->markdown(), QStringLiteral("# 三件事"));
  EXPECT_EQ(page->modeButton()->toolTip(), QStringLiteral("编辑"));
  EXPECT_EQ(page->modeButton()->accessibleName(), QStringLiteral("编辑"));
  ASSERT_TRUE(waitUntil([&] { return p.prefs->getBool(QStringLiteral("editorPreviewMode.weekPlan")) == true; }));
  EXPECT_FALSE(p.prefs->getBool(QStringLiteral("editorPreviewMode.weekReview")).has_value());
  leave(p);

  struct Case {
    const char* kind;
    bool preview;
  };
  // The plan has text and its flag; the review has neither text nor a row.
  await(p.prefs->setBool(QStringLiteral("editorPreviewMode.weekReview"), true));
  // The plan reopens in preview because it has text and its flag. The review has its flag set to
  // true but no row, so it opens in the editor anyway.
  for (const Case& c : {Case{"plan", true}, Case{"review", false}}) {
    SCOPED_TRACE(c.kind);
    page = open(p, QString::fromLatin1(c.kind));
    EXPECT_EQ(page->isPreview(), c.preview);
    // The stacked widget must show the widget that matches isPreview, not merely report the mode.
    EXPECT_EQ(child<QStackedWidget>(page, QStringLiteral("weekNoteBody"))->currentWidget(),
              c.preview ? static_cast<QWidget*>(page->preview()) : static_cast<QWidget*>(page->editor()));
    leave(p);
  }

  // Back to the editor: the flag follows.
  page = open(p);
  // Switching back to the editor writes false to the flag rather than removing it.
  tap(page->modeButton());
  EXPECT_FALSE(page->isPreview());
  ASSERT_TRUE(waitUntil([&] { return p.prefs->getBool(QStringLiteral("editorPreviewMode.weekPlan")) == false; }));
}

// With writes to weekly_notes refused, the save triggered by the mode button fails. The snack
// carries the refusal's reason after "保存失败：", and the page stays in the editor with the text and
// the dirty flag kept.
TEST(WeekNoteEditor, ARefusedSaveSaysWhyKeepsTheTextAndTheEditor) {
  Planner p(withEditor());
  WeekNoteEditorPage* page = open(p);
  p.refuseWrites(QStringLiteral("weekly_notes"));
  type(page->editor(), QStringLiteral("不能丢"));
  tap(page->modeButton());
  ASSERT_TRUE(waitUntil([&] { return !p.snackText().isEmpty(); }));
  EXPECT_TRUE(p.snackText().startsWith(QStringLiteral("保存失败："))) << p.snackText().toStdString();
  EXPECT_TRUE(p.snackText().contains(QStringLiteral("磁盘已满"))) << p.snackText().toStdString();
  EXPECT_FALSE(page->isPreview());
  EXPECT_EQ(page->editor()->text(), QStringLiteral("不能丢"));
  EXPECT_TRUE(page->isDirty()) << "the next pause or leaving tries again";
  EXPECT_EQ(page->savedLabel(), QString());
}

TEST(WeekNoteEditor, AnUnreadableNoteSaysSoInsteadOfOfferingAnEmptyPage) {
  Planner p(withEditor());
  // Closing the database before the push makes the initial read fail. The page must then show the
  // failure label, never report itself loaded, and hide the mode button.
  await(p.db->close());
  p.router->push(QStringLiteral("/week-note/2024-05-06/plan"));
  auto* page = qobject_cast<WeekNoteEditorPage*>(p.router->currentPage());
  ASSERT_NE(page, nullptr);
  auto* failure = child<QLabel>(page, QStringLiteral("weekNoteLoadFailure"));
  ASSERT_TRUE(waitUntil([&] { return failure->isVisible(); }));
  EXPECT_TRUE(failure->text().startsWith(QStringLiteral("读取失败：")));
  EXPECT_FALSE(page->isLoaded());
  EXPECT_FALSE(page->modeButton()->isVisible());
}

// Two pages edit the same note, one stacked above the other. When the upper one leaves, it saves
// on the way out. The lower one, now on top and not dirty, rereads the note and does not write its
// older text back.
TEST(WeekNoteEditor, BackOnTopWithNothingUnsavedItRereadsTheNote) {
  Planner p(withEditor());
  await(weeks(p).upsertPlan(kMonday, QStringLiteral("旧计划")));
  WeekNoteEditorPage* below = open(p);
  ASSERT_EQ(below->editor()->text(), QStringLiteral("旧计划"));

  // A second editor of the same note, opened above it, saves newer text.
  WeekNoteEditorPage* above = open(p);
  ASSERT_NE(above, below);
  typeAtEnd(above->editor(), QStringLiteral("，新的一行"));
  leave(p);
  ASSERT_EQ(p.router->currentPage(), below);
  ASSERT_TRUE(waitUntil([&] { return below->editor()->text() == QStringLiteral("旧计划，新的一行"); }));
  EXPECT_FALSE(below->isDirty());
  leave(p);
  await(weeks(p).noteForWeek(kMonday));
  EXPECT_EQ(note(p)->plan, QStringLiteral("旧计划，新的一行")) << "the older text was not written back";

  // Covered before its autosave, an editor saves at once: the page above
  // opens on the text as typed.
  below = open(p);
  typeAtEnd(below->editor(), QStringLiteral("！"));
  above = open(p);
  EXPECT_EQ(above->editor()->text(), QStringLiteral("旧计划，新的一行！"));
  leave(p);
  ASSERT_TRUE(waitUntil([&] { return !below->isDirty(); }));
  EXPECT_EQ(below->editor()->text(), QStringLiteral("旧计划，新的一行！"));
}
