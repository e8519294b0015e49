/*
 * Implements the page for one day's journal entry. The constructor builds the app bar toggle, a
 * wrapping toolbar, the saved label and the stacked panes, then ties the editor to an
 * AutosaveDraft whose save upserts the day's entry through the shared JournalRepo. Loading is
 * queued until the page is placed; it reads the entry and the stored preview choice, and only then
 * fills the editor and picks Editing or Preview. render() maps mode_ onto the panes and the
 * toggle. The three toolbar actions run only in Editing or Preview, share selectedText() for their
 * starting text, and send store failures to the snack bars through reportSaveFailure.
 */
#include "features/journal/journal_editor_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/markdown_preview.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/ruled_paper_editor.h"
#include "common/widgets/unsaved_leave.h"
#include "common/widgets/write_failure.h"
#include "data/repos/appendix_repo.h"
#include "data/repos/journal_repo.h"
#include "data/repos/task_repo.h"
#include "features/journal/appendix_editor_page.h"
#include "features/journal/autosave_draft.h"
#include "features/journal/editor_parts.h"
#include "features/journal/perceived_text.h"
#include "features/journal/text_answer_dialog.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

// The same key is passed to readPreviewChoice in load() and to toggleMode, so the choice that is
// read back is the one a press stored.
const QString kPreviewKey = QStringLiteral("editorPreviewMode.journal");

// QTextCursor hands a selection over with U+2029 between paragraphs.
QString plainSelection(const QTextCursor& cursor) {
  QString text = cursor.selectedText();
  // Both separators become plain newlines so the dialogs receive ordinary multi-line text; e.g.
  // two selected paragraphs "a" and "b" arrive as "a", U+2029, "b" and leave as "a\nb".
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

QPushButton* toolButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFocusPolicy(Qt::TabFocus);  // a click leaves the selection in the editor
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ink_text::font(13.5));
  theme::setRole(b, "sealText");
  return b;
}

}  // namespace

QString JournalEditorPage::title(QDate day) {
  // %1 and %2 take plain integers, so there is no leading zero; May 8 gives "5月8日 · " followed by
  // the weekday label.
  return QStringLiteral("%1月%2日 · ").arg(day.month()).arg(day.day()) + OrvantaDateExt::weekdayLabel(day);
}

QString JournalEditorPage::appendixLink(const QString& title, const QString& uuid) {
  return QStringLiteral("[") + title + QStringLiteral("](appendix://") + uuid + QStringLiteral(")");
}

JournalEditorPage::JournalEditorPage(const PageContext& ctx, QDate day, QWidget* parent)
    : QWidget(parent), ctx_(ctx), day_(OrvantaDateExt::dateOnly(day)), bars_(&ctx.snackBars) {
  setObjectName(QStringLiteral("journalEditorPage"));
  // Leaving after a refused save asks first, so the text is not dropped with the page.
  QVBoxLayout* column = page_scaffold::barPage(
      this, title(day_), unsaved_leave::guardedBack(this, page_scaffold::back(ctx_.router), [this] {
        // The guard asks only after a save was refused. Ordinary unsaved typing is instead flushed
        // by the destructor.
        return draft_ && draft_->unsavedAfterFailure();
      }));
  // Every widget built below is parented to this holder, which the scaffold's column lays out.
  QWidget* holder = column->parentWidget();

  toggle_ = editor_parts::barButton(QStringLiteral("journalModeToggle"), holder);
  editor_parts::showMode(toggle_, false);
  // It stays hidden until render() shows it, which happens only in Editing or Preview, so a
  // loading or failed page offers no toggle.
  toggle_->hide();
  // appBarRow can return null; in that case the toggle is not placed in any layout.
  if (QHBoxLayout* bar = editor_parts::appBarRow(this)) bar->addWidget(toggle_);
  connect(toggle_, &QToolButton::clicked, this, &JournalEditorPage::toggleMode);

  // The toolbar: three actions that wrap when narrow, the saved label at the end.
  auto* toolbar = new QWidget(holder);
  toolbar->setObjectName(QStringLiteral("journalToolbar"));
  auto* toolRow = new QHBoxLayout(toolbar);
  toolRow->setContentsMargins(12, 2, 16, 2);
  auto* actions = new editor_parts::FlowRow(toolbar);
  auto* index = toolButton(QStringLiteral("登记到月索引"), actions);
  auto* task = toolButton(QStringLiteral("转为任务"), actions);
  auto* appendix = toolButton(QStringLiteral("插入附页"), actions);
  // The three buttons wrap together inside the FlowRow, while the saved label keeps its own slot
  // on the right with stretch 0.
  for (QPushButton* b : {index, task, appendix}) actions->add(b);
  toolRow->addWidget(actions, 1);
  saved_ = editor_parts::savedLabel(toolbar);
  toolRow->addWidget(saved_, 0, Qt::AlignVCenter);
  column->addWidget(toolbar);
  column->addWidget(theme::makeDivider(Qt::Horizontal, holder));
  connect(index, &QPushButton::clicked, this, &JournalEditorPage::addToIndex);
  connect(task, &QPushButton::clicked, this, &JournalEditorPage::convertToTask);
  connect(appendix, &QPushButton::clicked, this, &JournalEditorPage::insertAppendix);

  // The link callback lives in the preview and can run after the page is gone; the guarded pointer
  // then makes it do nothing.
  QPointer<JournalEditorPage> self(this);
  panes_ = editor_parts::editorPanes(holder,
                                     {.messagePx = 14,
                                      .previewEmpty = QStringLiteral("今天还没有记录"),
                                      .placeholder = QStringLiteral("记录今天的谈话、想法与发生的事……"),
                                      .editorName = QStringLiteral("journalInput")},
                                     [self](const QString& uuid) {
                                       if (self) appendix_editor::openAppendixByUuid(self, self->ctx_, uuid);
                                     });
  column->addWidget(panes_.stack, 1);
  RuledPaperEditor* editor = panes_.editor;
  // eventFilter watches the editor's FocusIn so it can drop a captured selection once the user is
  // back in the text.
  editor->installEventFilter(this);
  connect(editor, &QTextEdit::selectionChanged, this, &JournalEditorPage::captureSelection);
  connect(editor, &QTextEdit::cursorPositionChanged, this, [this] {
    // Only caret moves made while the editor has focus count as placed by the user. showLoaded and
    // reloadIfUnchanged also reset the flag after they replace the text.
    if (panes_.editor->hasFocus()) caretPlaced_ = true;
  });

  journalRepo_ = ctx_.container.readShared(journalRepoProvider);
  const QDate entryDay = day_;
  std::shared_ptr<JournalRepo> repo = journalRepo_;
  // The draft pulls the text from the editor when it saves and writes it with upsertEntry for
  // entryDay. The repo and the day are captured by value, and the returned row id is dropped so
  // the save yields a void future.
  draft_ = new AutosaveDraft([editor] { return editor->text(); },
                             [repo, entryDay](const QString& text) {
                               return repo->upsertEntry(entryDay, text).then([](qint64) {});
                             },
                             /*blankNeedsRow=*/true, this);
  editor->setOnChanged([this](const QString&) {
    // Each edit marks the draft changed and re-captures the selection, so a selection left after
    // typing is kept as well.
    draft_->changed();
    captureSelection();
  });
  // Refused saves reach reportSaveFailure. Coming back on top runs reloadIfUnchanged, which reads
  // the day again only when nothing here is unsaved.
  visibility_ = editor_parts::keepDraft(
      this, draft_, saved_, [this](const QString& message) { reportSaveFailure(message); },
      [this] { reloadIfUnchanged(); });

  // The first read waits for the page to be placed: an editor of the same
  // text that this page covers saves first, and the store answers in order.
  QMetaObject::invokeMethod(this, &JournalEditorPage::load, Qt::QueuedConnection);
}

JournalEditorPage::~JournalEditorPage() {
  // The watch is deleted first, as keepDraft requires, so the hide during destruction is not
  // handled as being covered. Only then is the remaining text flushed.
  delete visibility_;
  editor_parts::flushOnLeave(draft_, bars_);
}

bool JournalEditorPage::eventFilter(QObject* watched, QEvent* event) {
  // Once focus is back in the editor, selectedText uses the live cursor again. The captured
  // passage matters only while focus is elsewhere, such as on a toolbar button or in a dialog.
  if (watched == panes_.editor && event->type() == QEvent::FocusIn) {
    // Back in the editor, the live selection is what counts again.
    capturedSelection_.clear();
    capturedText_.clear();
    caretPlaced_ = true;
  }
  return QWidget::eventFilter(watched, event);
}

void JournalEditorPage::load() {
  // On failure the draft is never marked loaded, so reloadIfUnchanged returns early on this page
  // and the message pane shows the store's words.
  auto entry = kit::attempt([&] { return journalRepo_->entryByDate(day_); });
  kit::onSettled(entry, this, [this](kit::Result<std::optional<JournalEntry>> found) {
    if (!found) {
      mode_ = Mode::Failed;
      panes_.message->setText(QStringLiteral("加载失败：") + found.error().message);
      render();
      return;
    }
    const std::optional<JournalEntry> stored = found.value();
    // mode_ stays Loading until both the entry and the preference have arrived, because showLoaded
    // runs only in this inner callback.
    editor_parts::readPreviewChoice(this, ctx_.container, kPreviewKey, [this, stored](bool wantsPreview) {
      showLoaded(stored ? stored->content : QString(), stored.has_value(), wantsPreview);
    });
  });
}

void JournalEditorPage::showLoaded(const QString& text, bool existed, bool wantsPreview) {
  // The draft receives the stored text and whether a row existed before the editor is filled.
  draft_->setLoaded(text, existed);
  panes_.editor->setText(text);
  caretPlaced_ = false;
  // A blank or whitespace-only entry always opens in the editor, even when the preview was last
  // chosen; e.g. a new day with wantsPreview true still gets Editing.
  mode_ = wantsPreview && !text.trimmed().isEmpty() ? Mode::Preview : Mode::Editing;
  render();
  // The page opens to be written in: the keys go to the text, not to the
  // bar, and the writing goes on after what is there.
  if (mode_ == Mode::Editing && isVisible()) {
    panes_.editor->moveCursor(QTextCursor::End);
    panes_.editor->setFocus(Qt::OtherFocusReason);
  }
}

void JournalEditorPage::reloadIfUnchanged() {
  // The read is skipped before the first load, while typed text is unsaved, and while a write is
  // in flight, since a read taken then could be older than the editor.
  if (!draft_->isLoaded() || draft_->dirty() || draft_->writing()) return;
  auto entry = kit::attempt([&] { return journalRepo_->entryByDate(day_); });
  kit::onSettled(entry, this, [this](kit::Result<std::optional<JournalEntry>> found) {
    // Typing since then wins over what was read.
    if (!found || draft_->dirty() || draft_->writing()) return;
    const QString text = found.value() ? found.value()->content : QString();
    const bool existed = found.value().has_value();
    // When the text is the same, only the draft's baseline is refreshed; existed stays true if
    // either the read or the draft knew of a row. The editor, caret and selection are left
    // untouched.
    if (text == panes_.editor->text()) {
      draft_->setLoaded(text, existed || draft_->existed());
      return;
    }
    draft_->setLoaded(text, existed);
    // Replacing the text moves the caret, so the flag is reset and a later insertion goes to the
    // end.
    panes_.editor->setText(text);
    caretPlaced_ = false;
    render();
  });
}

void JournalEditorPage::render() {
  // The toggle is shown only in Editing and Preview; Loading and Failed hide it.
  toggle_->setVisible(mode_ == Mode::Editing || mode_ == Mode::Preview);
  editor_parts::showMode(toggle_, mode_ == Mode::Preview);
  switch (mode_) {
    case Mode::Loading: panes_.showLoading(); break;
    case Mode::Failed: panes_.showMessage(); break;
    case Mode::Preview: panes_.showPreview(); break;
    case Mode::Editing: panes_.showEditor(); break;
  }
}

void JournalEditorPage::toggleMode() {
  // The shared template flips the mode only from Editing or Preview and stores the editor's text
  // before leaving it. A refused save keeps the editor and reaches reportSaveFailure.
  editor_parts::toggleMode(
      this, ctx_.container, draft_, mode_, kPreviewKey, [this] { render(); },
      [this](const QString& message) { reportSaveFailure(message); });
}

QString JournalEditorPage::selectedText(int limit) const {
  QString text;
  const QTextCursor cursor = panes_.editor->textCursor();
  // There are three cases. A live selection is used, trimmed. Otherwise the result is empty when
  // the editor has focus, nothing was captured, or the text changed since the capture. In the
  // remaining case the captured passage is used.
  if (cursor.hasSelection()) {
    text = plainSelection(cursor).trimmed();
  } else if (panes_.editor->hasFocus() || capturedSelection_.isEmpty() || panes_.editor->text() != capturedText_) {
    text.clear();
  } else {
    text = capturedSelection_;
  }
  // A limit of 0 means no cut. With kSummaryLimit 50, a 60-character passage keeps its first 50
  // user-perceived characters.
  if (limit > 0 && perceived_text::count(text) > limit) text = perceived_text::left(text, limit);
  return text;
}

void JournalEditorPage::captureSelection() {
  const QTextCursor cursor = panes_.editor->textCursor();
  // A collapsed cursor leaves the last capture in place. The capture therefore lasts until the
  // editor regains focus or the text differs from capturedText_.
  if (!cursor.hasSelection()) return;
  capturedSelection_ = plainSelection(cursor).trimmed();
  // The whole text is kept alongside the passage so that any later edit makes selectedText ignore
  // the capture.
  capturedText_ = panes_.editor->text();
}

void JournalEditorPage::toast(const QString& text) {
  // The current bar is hidden first, so the new message replaces the one showing.
  ctx_.snackBars.hideCurrent();
  ctx_.snackBars.show(text);
}

void JournalEditorPage::reportSaveFailure(const QString& message) {
  // bars_ is used here rather than ctx_.snackBars, so failures go through the guarded pointer.
  editor_parts::reportSaveFailure(bars_, write_failure::kSave, message);
}

void JournalEditorPage::addToIndex() {
  // Loading and Failed pages ignore the action.
  if (mode_ != Mode::Editing && mode_ != Mode::Preview) return;
  if (panes_.editor->text().trimmed().isEmpty()) {
    toast(QStringLiteral("先写点内容，再登记到月索引"));
    return;
  }
  // The suggestion is taken before the save, so it reflects the selection at the moment of the
  // press.
  const QString suggestion = selectedText(kSummaryLimit);
  // The save stores the current text, creating the day's row when needed, before the entry's id is
  // read back.
  kit::onSettled(draft_->save(), this, [this, suggestion](kit::Result<void> done) {
    if (!done) {
      reportSaveFailure(done.error().message);
      return;
    }
    auto entry = kit::attempt([&] { return journalRepo_->entryByDate(day_); });
    kit::onSettled(entry, this, [this, suggestion](kit::Result<std::optional<JournalEntry>> found) {
      if (!found) {
        reportSaveFailure(found.error().message);
        return;
      }
      if (!found.value()) return;  // nothing stored for the day: nothing to index
      const qint64 entryId = found.value()->id;
      TextAnswerDialog::Options options;
      options.title = QStringLiteral("登记到月索引");
      options.hint = QStringLiteral("一行摘要，方便日后查找");
      options.confirm = QStringLiteral("登记");
      options.text = suggestion;
      options.limit = kSummaryLimit;
      kit::onSettled(TextAnswerDialog::ask(this, options), this,
                     [this, entryId](kit::Result<std::optional<QString>> answer) {
                       // A cancelled dialog yields an empty optional and nothing is stored. A
                       // summary that is whitespace only is dropped just below.
                       if (!answer || !answer.value()) return;
                       const QString summary = answer.value()->trimmed();
                       if (summary.isEmpty()) return;
                       auto added = kit::attempt([&] { return journalRepo_->addToIndex(entryId, summary); });
                       kit::onSettled(added, this, [this](kit::Result<qint64> stored) {
                         if (!stored) {
                           reportSaveFailure(stored.error().message);
                           return;
                         }
                         // The toast names the month of the entry's day, not the current month.
                         toast(QStringLiteral("已登记到 %1 月索引").arg(day_.month()));
                       });
                     });
    });
  });
}

void JournalEditorPage::convertToTask() {
  if (mode_ != Mode::Editing && mode_ != Mode::Preview) return;
  TextAnswerDialog::Options options;
  options.title = QStringLiteral("转为任务");
  options.hint = QStringLiteral("任务内容（将加入待安排任务）");
  options.confirm = QStringLiteral("创建");
  // No limit is passed, so the whole selected passage is offered as the task text.
  options.text = selectedText();
  kit::onSettled(TextAnswerDialog::ask(this, options), this, [this](kit::Result<std::optional<QString>> answer) {
    if (!answer || !answer.value()) return;
    const QString title = answer.value()->trimmed();
    if (title.isEmpty()) return;
    AddTaskOptions task;  // undated, priority B, first in the undated list
    task.priority = TaskPriority::B;
    task.sortOrder = 0;
    // The task repo is read from the container at each press rather than held by the page.
    auto added = kit::attempt([&] { return ctx_.container.read(taskRepoProvider).addTask(title, task); });
    kit::onSettled(added, this, [this](kit::Result<qint64> stored) {
      if (!stored) {
        reportSaveFailure(stored.error().message);
        return;
      }
      toast(QStringLiteral("已加入待安排任务"));
    });
  });
}

void JournalEditorPage::insertAtCursor(const QString& text, bool ownLine) {
  QTextCursor cursor = panes_.editor->textCursor();
  // A caret the user never placed means the insertion goes at the end. A selection is replaced
  // wherever it stands, even if the caret was not placed by the user.
  if (!cursor.hasSelection() && !caretPlaced_) cursor.movePosition(QTextCursor::End);
  if (ownLine) {
    // Broken off from the words around it, so the link reads as a line of
    // its own instead of running into the sentence.
    const QString all = panes_.editor->text();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Example: with "abcd" and the caret between b and c, both lineBefore and lineAfter are true,
    // giving "ab\nLINK\ncd" with the caret moved back to just after the link. At the text's start
    // or end, or next to an existing newline, no break is added.
    const bool lineBefore = start > 0 && all.at(start - 1) != QLatin1Char('\n');
    const bool lineAfter = end < all.size() && all.at(end) != QLatin1Char('\n');
    cursor.insertText((lineBefore ? QStringLiteral("\n") : QString()) + text);
    if (lineAfter) {
      cursor.insertText(QStringLiteral("\n"));
      cursor.movePosition(QTextCursor::PreviousCharacter);
    }
  } else {
    cursor.insertText(text);
  }
  panes_.editor->setTextCursor(cursor);
  caretPlaced_ = true;
  // The preview shows the editor's text as of its last render, so it is refreshed when the link
  // lands while in Preview.
  if (mode_ == Mode::Preview) panes_.preview->setMarkdown(panes_.editor->text());
}

void JournalEditorPage::insertAppendix() {
  if (mode_ != Mode::Editing && mode_ != Mode::Preview) return;
  TextAnswerDialog::Options options;
  options.title = QStringLiteral("插入附页");
  options.hint = QStringLiteral("附页标题（详情单独成页，正文留链接）");
  options.confirm = QStringLiteral("创建");
  options.text = selectedText();
  kit::onSettled(TextAnswerDialog::ask(this, options), this, [this](kit::Result<std::optional<QString>> answer) {
    // A cancelled dialog or a failed read of it ends up as an empty title and stops here.
    const QString title = answer && answer.value() ? answer.value()->trimmed() : QString();
    if (title.isEmpty()) return;
    // The appendix page is created for this entry's day, not for today.
    auto created = kit::attempt([&] { return ctx_.container.read(appendixRepoProvider).createPage(day_, title); });
    kit::onSettled(created, this, [this, title](kit::Result<AppendixPage> page) {
      if (!page) {
        reportSaveFailure(page.error().message);
        return;
      }
      const qint64 pageId = page.value().id;
      // A failed create returns above, so no link is inserted for a page that does not exist.
      insertAtCursor(appendixLink(title, page.value().uuid), true);
      // The link is stored before the page opens; a refused save keeps the
      // link in the text and the editor on screen.
      kit::onSettled(draft_->save(), this, [this, pageId](kit::Result<void> done) {
        if (!done) {
          reportSaveFailure(done.error().message);
          return;
        }
        // The route uses the numeric page id, while the link in the text uses the uuid.
        ctx_.router.push(QStringLiteral("/appendix/%1").arg(pageId));
      });
    });
  });
}
