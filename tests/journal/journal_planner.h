#pragma once
// The planner of the journal screens: the real journal editor, appendix
// editor, month index and appendix list at their routes, with the router
// filling the window in the program's look.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>

#include "app/route_params.h"
#include "common/date_ext.h"
#include "common/widgets/ink_dialog.h"
#include "common/widgets/ruled_paper_editor.h"
#include "data/repos/appendix_repo.h"
#include "data/repos/journal_repo.h"
#include "features/journal/appendix_editor_page.h"
#include "features/journal/appendix_list_page.h"
#include "features/journal/autosave_draft.h"
#include "features/journal/journal_editor_page.h"
#include "features/journal/month_index_page.h"
#include "features/journal/text_answer_dialog.h"
#include "support/accessibility.h"
#include "support/planner_fixture.h"

namespace journal_test {

using namespace planner_test;

inline Options journalOptions(QVariantMap preferences) {
  Options o;
  o.preferences = std::move(preferences);
  o.showRouter = true;
  o.inkTheme = true;
  o.page = [](Planner& p, const QString& route, const kit::RouteParams& params) -> QWidget* {
    if (route == QStringLiteral("/journal/:date"))
      return new JournalEditorPage(*p.ctx, route_params::journalDate(params.value(QStringLiteral("date")), kToday));
    if (route == QStringLiteral("/appendix/:id"))
      return new AppendixEditorPage(*p.ctx, route_params::idParam(params.value(QStringLiteral("id"))));
    if (route == QStringLiteral("month-index")) return new MonthIndexPage(*p.ctx);
    if (route == QStringLiteral("appendix")) return new AppendixListPage(*p.ctx);
    return nullptr;
  };
  return o;
}

struct JournalPlanner : Planner {
  explicit JournalPlanner(QVariantMap preferences = {}) : Planner(journalOptions(std::move(preferences))) {}

  JournalRepo& journal() { return container->read(journalRepoProvider); }
  AppendixRepo& appendix() { return container->read(appendixRepoProvider); }

  template <class P>
  P* top() const {
    return qobject_cast<P*>(router->currentPage());
  }

  // Opens the day's editor and waits until it has read the day.
  JournalEditorPage* openJournal(QDate day = kToday) {
    router->push(QStringLiteral("/journal/") + OrvantaDateExt::dayKey(day));
    auto* page = top<JournalEditorPage>();
    waitUntil([&] { return page && page->draft()->isLoaded(); });
    return page;
  }
  AppendixEditorPage* openAppendix(qint64 id) {
    router->push(QStringLiteral("/appendix/%1").arg(id));
    auto* page = top<AppendixEditorPage>();
    waitUntil([&] { return page && page->mode() != AppendixEditorPage::Mode::Loading; });
    return page;
  }

  // The day's row as stored, deleted or not; none when there is no row.
  std::optional<JournalEntry> storedEntry(QDate day = kToday) {
    // A job of its own: the store runs jobs in order, so every write started
    // before this read has landed when it answers.
    return await(db->run([day](kit::SqlConnection& c) -> std::optional<JournalEntry> {
      auto row = c.selectOptional(QStringLiteral("SELECT * FROM journal_entries WHERE date = ?"),
                                  {QVariant::fromValue<qint64>(date_ext::toStoredSeconds(day))});
      if (!row) return std::nullopt;
      return JournalEntry::fromRow(*row);
    }));
  }
  AppendixPage storedPage(qint64 id) { return *await(appendix().pageById(id)); }

  // Answers the open text dialog with `text` through its confirming button.
  void answer(const QString& text) {
    auto* d = dialog<TextAnswerDialog>();
    ASSERT_NE(d, nullptr);
    d->field()->setText(text);
    d->confirmButton()->click();
    ASSERT_TRUE(dialogClosed());
  }
};

// Types at the end of the editor's text as a user would, one change per call.
inline void typeAtEnd(RuledPaperEditor* editor, const QString& text) {
  QTextCursor c = editor->textCursor();
  c.movePosition(QTextCursor::End);
  c.insertText(text);
  editor->setTextCursor(c);
}

// Selects the first occurrence of `text` in the editor.
inline void select(RuledPaperEditor* editor, const QString& text) {
  const qsizetype at = editor->text().indexOf(text);
  ASSERT_GE(at, 0) << text.toStdString();
  QTextCursor c = editor->textCursor();
  c.setPosition(static_cast<int>(at));
  c.setPosition(static_cast<int>(at + text.size()), QTextCursor::KeepAnchor);
  editor->setTextCursor(c);
}

}  // namespace journal_test
