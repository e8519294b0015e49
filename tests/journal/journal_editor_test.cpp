// The journal editor: when it saves and what it never loses, the preview
// mode, and the toolbar that turns a passage into an index line, a task or
// a linked appendix page.
#include <QTextBrowser>
#include <QTest>
#include <gtest/gtest.h>

#include "common/widgets/markdown_preview.h"
#include "features/journal/perceived_text.h"
#include "journal/journal_planner.h"
#include "support/wait.h"

using namespace journal_test;

namespace {

// A point on the first character of `text` in a preview.
QPoint pointOn(QTextBrowser* view, const QString& text) {
  const QTextCursor found = view->document()->find(text);
  if (found.isNull()) {
    ADD_FAILURE() << "not rendered: " << text.toStdString();
    return {};
  }
  QTextCursor second(view->document());
  second.setPosition(found.selectionStart() + 1);
  const QRect caret = view->cursorRect(second);
  return {caret.left() - 4, caret.center().y()};
}

}  // namespace

TEST(JournalEditor, SavesEightHundredMillisecondsAfterTheLastKeyAndOnLeaving) {
  JournalPlanner p;
  JournalEditorPage* page = p.openJournal();
  ASSERT_EQ(page->mode(), JournalEditorPage::Mode::Editing);
  EXPECT_EQ(page->savedLabel()->text(), "");

  typeAtEnd(page->editor(), QStringLiteral("早上"));
  p.clock->advance(500);
  typeAtEnd(page->editor(), QStringLiteral("跑步"));
  p.clock->advance(799);  // the second key restarted the wait
  EXPECT_FALSE(p.storedEntry()) << "no save before 800 ms of quiet";
  p.clock->advance(1);
  ASSERT_TRUE(waitUntil([&] { return !page->draft()->writing(); }));
  ASSERT_TRUE(p.storedEntry());
  EXPECT_EQ(p.storedEntry()->content, "早上跑步");
  EXPECT_EQ(page->savedLabel()->text(), "已保存 10:00");

  // Leaving stores what the timer has not.
  typeAtEnd(page->editor(), QStringLiteral("五公里"));
  p.router->pop();
  EXPECT_EQ(p.storedEntry()->content, "早上跑步五公里");
}

TEST(JournalEditor, BlankTextCreatesNoEntryButClearsAnExistingOne) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: the day has no entry
    const char* typed;   // replaces the whole text
    const char* expect;  // nullptr: still no entry
  };
  const Case cases[] = {
      {"spaces on an empty day", nullptr, "   ", nullptr},
      {"text on an empty day", nullptr, "见了老王", "见了老王"},
      {"an entry emptied", "原来的话", "", ""},
  };
  for (const Case& c : cases) {
    JournalPlanner p;
    if (c.stored) await(p.journal().upsertEntry(kToday, QString::fromUtf8(c.stored)));
    JournalEditorPage* page = p.openJournal();
    ASSERT_NE(page, nullptr) << c.name;
    page->editor()->selectAll();
    page->editor()->textCursor().removeSelectedText();
    typeAtEnd(page->editor(), QString::fromUtf8(c.typed));
    p.router->pop();
    const auto entry = p.storedEntry();
    if (!c.expect) {
      EXPECT_FALSE(entry) << c.name;
    } else {
      ASSERT_TRUE(entry) << c.name;
      EXPECT_EQ(entry->content, QString::fromUtf8(c.expect)) << c.name;
    }
  }
}

TEST(JournalEditor, LeavingWhileATimedSaveIsOnItsWayLosesNothing) {
  // The timed save is started and still unanswered (the test does not let
  // the loop run) when the text changes again and the page closes.
  struct Case {
    const char* name;
    const char* first;  // typed, then saved by the timer
    const char* then;   // the whole text when leaving
  };
  const Case cases[] = {
      {"more typed", "早上", "早上散步"},
      {"all cleared on a new day", "草稿", ""},
      {"back to the same words", "一样", "一样"},
  };
  for (const Case& c : cases) {
    JournalPlanner p;
    JournalEditorPage* page = p.openJournal();
    ASSERT_NE(page, nullptr) << c.name;
    typeAtEnd(page->editor(), QString::fromUtf8(c.first));
    p.clock->advance(AutosaveDraft::kDelayMs);
    ASSERT_TRUE(page->draft()->writing()) << c.name;
    page->editor()->setFocus();
    page->editor()->selectAll();
    page->editor()->textCursor().removeSelectedText();
    typeAtEnd(page->editor(), QString::fromUtf8(c.then));
    p.router->pop();
    ASSERT_TRUE(waitUntil([&] { return p.top<JournalEditorPage>() == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto entry = p.storedEntry();
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(entry->content, QString::fromUtf8(c.then)) << c.name;
  }
}

TEST(JournalEditor, TwoEditorsOfOneDayNeverWriteOverEachOther) {
  JournalPlanner p;
  await(p.journal().upsertEntry(kToday, QStringLiteral("甲")));
  JournalEditorPage* first = p.openJournal();
  typeAtEnd(first->editor(), QStringLiteral("乙"));  // not yet saved by the timer
  // A second editor of the day on top (as from an appendix page's header):
  // the covered one has stored its words before the new one reads them.
  JournalEditorPage* second = p.openJournal();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->editor()->text(), "甲乙");
  typeAtEnd(second->editor(), QStringLiteral("丙"));
  p.router->pop();
  // Back on top with nothing unsaved, the first reads the day again.
  ASSERT_TRUE(waitUntil([&] { return first->editor()->text() == QStringLiteral("甲乙丙"); }));
  EXPECT_FALSE(first->draft()->dirty());
  p.router->pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.storedEntry()->content, "甲乙丙");
}

TEST(JournalEditor, ARefusedSaveSaysWhyAndKeepsTheText) {
  JournalPlanner p;
  JournalEditorPage* page = p.openJournal();
  p.refuseWrites(QStringLiteral("journal_entries"));
  typeAtEnd(page->editor(), QStringLiteral("要紧的话"));
  p.clock->advance(AutosaveDraft::kDelayMs);
  ASSERT_TRUE(waitUntil([&] { return p.snackText().startsWith(QStringLiteral("保存失败：")); }));
  EXPECT_TRUE(p.snackText().contains(QStringLiteral("磁盘已满"))) << "the store's own words";
  EXPECT_EQ(page->editor()->text(), "要紧的话");
  EXPECT_TRUE(page->draft()->dirty());
  // The preview is not entered over unsaved text.
  page->toggleMode();
  ASSERT_TRUE(waitUntil([&] { return !page->draft()->writing(); }));
  EXPECT_EQ(page->mode(), JournalEditorPage::Mode::Editing);
}

TEST(JournalEditor, ThePreviewModeIsRememberedAndOnlyAppliesToADayWithText) {
  struct Case {
    const char* name;
    bool stored;
    const char* content;  // nullptr: no entry
    JournalEditorPage::Mode expect;
  };
  const Case cases[] = {
      {"preview, a day with text", true, "写过的", JournalEditorPage::Mode::Preview},
      {"preview, a blank day", true, "  \n ", JournalEditorPage::Mode::Editing},
      {"preview, no entry", true, nullptr, JournalEditorPage::Mode::Editing},
      {"editing", false, "写过的", JournalEditorPage::Mode::Editing},
  };
  for (const Case& c : cases) {
    JournalPlanner p({{QStringLiteral("editorPreviewMode.journal"), c.stored}});
    if (c.content) await(p.journal().upsertEntry(kToday, QString::fromUtf8(c.content)));
    JournalEditorPage* page = p.openJournal();
    ASSERT_NE(page, nullptr) << c.name;
    EXPECT_EQ(page->mode(), c.expect) << c.name;
  }

  // Leaving the editor for the preview stores the text first, then the mode.
  JournalPlanner p;
  JournalEditorPage* page = p.openJournal();
  typeAtEnd(page->editor(), QStringLiteral("# 标题"));
  page->toggleMode();
  ASSERT_TRUE(waitUntil([&] { return page->mode() == JournalEditorPage::Mode::Preview; }));
  EXPECT_EQ(p.storedEntry()->content, "# 标题");
  const auto stored = [&] { return p.prefs->getBool(QStringLiteral("editorPreviewMode.journal")); };
  EXPECT_TRUE(waitUntil([&] { return stored() == std::optional<bool>(true); }));
  EXPECT_EQ(page->modeToggle()->toolTip(), "编辑");
  page->toggleMode();
  EXPECT_EQ(page->mode(), JournalEditorPage::Mode::Editing);
  EXPECT_TRUE(waitUntil([&] { return stored() == std::optional<bool>(false); }));
}

TEST(JournalEditor, TheIndexSummaryHoldsFiftyCharactersAsTheUserSeesThem) {
  const QString flag = QStringLiteral("🇨🇳");
  const QString family = QStringLiteral("👨‍👩‍👧‍👦");
  const QString combining = QStringLiteral("e\u0301");
  struct Case {
    const char* name;
    QString selected;
    QString expect;
  };
  const Case cases[] = {
      {"flags", flag.repeated(60), flag.repeated(50)},
      {"family emoji", family.repeated(51), family.repeated(50)},
      {"combining marks", combining.repeated(52), combining.repeated(50)},
      {"mixed, just fifty", QStringLiteral("谈").repeated(48) + flag + family, QStringLiteral("谈").repeated(48) + flag + family},
      {"short, trimmed", QStringLiteral("  和老王谈合作  "), QStringLiteral("和老王谈合作")},
  };
  for (const Case& c : cases) {
    JournalPlanner p;
    JournalEditorPage* page = p.openJournal();
    typeAtEnd(page->editor(), QStringLiteral("开头。") + c.selected + QStringLiteral("。结尾"));
    select(page->editor(), c.selected);
    page->addToIndex();
    auto* d = p.dialog<TextAnswerDialog>();
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->title(), "登记到月索引");
    EXPECT_EQ(d->field()->text(), c.expect) << c.name;
    EXPECT_EQ(d->counter()->text(), QStringLiteral("%1/50").arg(perceived_text::count(c.expect))) << c.name;
    // Typing past the limit keeps the first fifty.
    d->field()->setText(c.selected + family);
    EXPECT_LE(perceived_text::count(d->field()->text()), 50) << c.name;
    d->reject();
    ASSERT_TRUE(p.dialogClosed());
  }
}

TEST(JournalEditor, AddingToTheIndexUsesTheSelectionStillMatchingTheText) {
  JournalPlanner p;
  JournalEditorPage* page = p.openJournal();
  page->addToIndex();
  EXPECT_EQ(p.snackText(), "先写点内容，再登记到月索引");
  EXPECT_EQ(ink_dialog::InkDialog::openOver(p.window.get()), nullptr);

  typeAtEnd(page->editor(), QStringLiteral("读完《人类简史》第三章"));
  // A selection the editor no longer holds still counts while the text is
  // as it was then...
  select(page->editor(), QStringLiteral("人类简史"));
  QTextCursor collapsed = page->editor()->textCursor();
  collapsed.clearSelection();
  page->editor()->setTextCursor(collapsed);
  page->editor()->clearFocus();  // the editor opens focused; the toolbar took the focus since
  ASSERT_FALSE(page->editor()->hasFocus());
  EXPECT_EQ(page->selectedText(), "人类简史");
  // ...and not once the text was edited elsewhere: the dialog starts empty.
  typeAtEnd(page->editor(), QStringLiteral("。"));
  EXPECT_EQ(page->selectedText(), "");
  page->addToIndex();
  auto* d = p.dialog<TextAnswerDialog>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->field()->text(), "");
  p.answer(QStringLiteral("  读书：人类简史  "));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已登记到 5 月索引"); }));
  const auto lines = await(p.db->run([](kit::SqlConnection& c) {
    return c.select(QStringLiteral("SELECT summary, month FROM index_entries"));
  }));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].text(QStringLiteral("summary")), "读书：人类简史");
  EXPECT_EQ(lines[0].text(QStringLiteral("month")), "2024-05");
  EXPECT_EQ(p.storedEntry()->content, "读完《人类简史》第三章。") << "the text was saved before it was indexed";
}

TEST(JournalEditor, APassageBecomesAnUndatedTask) {
  JournalPlanner p;
  JournalEditorPage* page = p.openJournal();
  typeAtEnd(page->editor(), QStringLiteral("要给妈妈打电话"));
  select(page->editor(), QStringLiteral("给妈妈打电话"));
  page->convertToTask();
  auto* d = p.dialog<TextAnswerDialog>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->field()->text(), "给妈妈打电话");
  p.answer(QStringLiteral(" 给妈妈打电话 "));
  ASSERT_TRUE(waitUntil([&] { return p.snackText() == QStringLiteral("已加入待安排任务"); }));
  const auto master = await(p.db->run([](kit::SqlConnection& c) {
    QList<Task> tasks;
    for (const kit::SqlRow& row : c.select(QStringLiteral("SELECT * FROM tasks"))) tasks << Task::fromRow(row);
    return tasks;
  }));
  ASSERT_EQ(master.size(), 1);
  EXPECT_EQ(master[0].title, "给妈妈打电话");
  EXPECT_EQ(master[0].priority, TaskPriority::B);
  EXPECT_FALSE(master[0].date);
}

TEST(JournalEditor, AnAppendixLinkIsWrittenStoredFollowedAndLeadsBack) {
  JournalPlanner p;
  JournalEditorPage* page = p.openJournal();
  typeAtEnd(page->editor(), QStringLiteral("和老王谈[合作]方案，细节另记。"));
  select(page->editor(), QStringLiteral("[合作]方案"));
  page->insertAppendix();
  auto* d = p.dialog<TextAnswerDialog>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->field()->text(), "[合作]方案");
  p.answer(QStringLiteral("[合作]方案"));

  // The new page opens once the link is stored.
  AppendixEditorPage* appendix = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (appendix = p.top<AppendixEditorPage>()) != nullptr; }));
  const AppendixPage created = p.storedPage(appendix->pageId());
  EXPECT_EQ(created.title, "[合作]方案");
  EXPECT_EQ(created.journalDate, kToday);
  const QString link = QStringLiteral("[[合作]方案](appendix://") + created.uuid + QStringLiteral(")");
  // On a line of its own, not run into the sentence around it.
  EXPECT_EQ(p.storedEntry()->content, QStringLiteral("和老王谈\n") + link + QStringLiteral("\n，细节另记。"));
  ASSERT_TRUE(waitUntil([&] { return appendix->mode() == AppendixEditorPage::Mode::Editing; }));
  EXPECT_EQ(appendix->sourceLink()->text(), "来自 5月8日 记事");

  // Back, into the preview, and a tap on the link opens the page again.
  p.router->pop();
  ASSERT_EQ(p.top<JournalEditorPage>(), page);
  page->toggleMode();
  ASSERT_TRUE(waitUntil([&] { return page->mode() == JournalEditorPage::Mode::Preview; }));
  auto* view = page->preview()->findChild<QTextBrowser*>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(testing_support::settle());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointOn(view, QStringLiteral("方案")));
  ASSERT_TRUE(waitUntil([&] { return p.top<AppendixEditorPage>() != nullptr; }));
  EXPECT_EQ(p.top<AppendixEditorPage>()->pageId(), created.id);
  p.router->pop();
  EXPECT_EQ(p.top<JournalEditorPage>(), page);

  // An insertion without a caret placed by the user goes at the end.
  JournalPlanner q;
  JournalEditorPage* fresh = q.openJournal();
  await(q.journal().upsertEntry(kToday, QStringLiteral("已有")));
  q.router->pop();
  fresh = q.openJournal();
  fresh->insertAppendix();
  q.answer(QStringLiteral("读书笔记"));
  ASSERT_TRUE(waitUntil([&] { return q.top<AppendixEditorPage>() != nullptr; }));
  EXPECT_TRUE(q.storedEntry()->content.startsWith(QStringLiteral("已有\n[读书笔记](appendix://")));
  EXPECT_TRUE(q.storedEntry()->content.endsWith(QLatin1Char(')')));
}

TEST(JournalEditor, AnAppendixLinkStartsALineOnlyWhereItWouldTouchText) {
  struct Case {
    const char* name;
    QString text;
    QString expected;  // with L for the link
  };
  const Case cases[] = {
      {"an empty day", QString(), QStringLiteral("L")},
      {"after a finished line", QStringLiteral("第一行\n"), QStringLiteral("第一行\nL")},
      {"after words", QStringLiteral("开会 🎉"), QStringLiteral("开会 🎉\nL")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalPlanner p;
    if (!c.text.isEmpty()) await(p.journal().upsertEntry(kToday, c.text));
    JournalEditorPage* page = p.openJournal();
    page->insertAppendix();
    p.answer(QStringLiteral("会议纪要"));
    AppendixEditorPage* appendix = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (appendix = p.top<AppendixEditorPage>()) != nullptr; }));
    const QString link = JournalEditorPage::appendixLink(QStringLiteral("会议纪要"), p.storedPage(appendix->pageId()).uuid);
    QString expected = c.expected;
    EXPECT_EQ(p.storedEntry()->content, expected.replace(QLatin1Char('L'), link));
  }
}
