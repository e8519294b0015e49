/*
 * Shows one appendix page for reading and editing, and offers a helper that opens a page found by
 * its uuid. The constructor builds the bar controls, the source-day header and the editor panes,
 * then queues load(). load() sets mode_ to Editing, Preview, Missing or Failed. render() sets each
 * widget's visibility and text from mode_, title_ and journalDate_, and is called after each
 * change. Typing reaches an AutosaveDraft that writes the content through the repository.
 * keepDraft ties that draft to the saved label and calls reloadIfUnchanged, which rereads the row
 * only while no local edit is pending. Rename and delete-with-undo each write through the
 * repository first and update the screen or show a snack bar only once the write settles.
 */
#include "features/journal/appendix_editor_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/date_ext.h"
#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/markdown_preview.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/ruled_paper_editor.h"
#include "common/widgets/unsaved_leave.h"
#include "common/widgets/tap_area.h"
#include "common/widgets/write_failure.h"
#include "data/repos/appendix_repo.h"
#include "features/journal/autosave_draft.h"
#include "features/journal/editor_parts.h"
#include "features/journal/text_answer_dialog.h"
#include "kit/core/result.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/popup_menu.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

// The stored preview choice for appendix pages. It is passed to editor_parts both when load()
// reads it and when toggleMode() switches modes.
const QString kPreviewKey = QStringLiteral("editorPreviewMode.appendix");
// Used for the dead-link snack bar, the post-delete snack bar and the Missing pane's message.
const QString kDeletedText = QStringLiteral("附页已删除");

}  // namespace

namespace appendix_editor {

// Looks the page up by uuid, then pushes the route by its numeric id. The router and snack bar
// host are captured as pointers, and the callback is run with context.
void openAppendixByUuid(QWidget* context, const PageContext& ctx, const QString& uuid) {
  auto found = kit::attempt([&] { return ctx.container.read(appendixRepoProvider).pageByUuid(uuid); });
  kit::Router* router = &ctx.router;
  kit::SnackBarHost* bars = &ctx.snackBars;
  kit::onSettled(found, context, [router, bars](kit::Result<std::optional<AppendixPage>> page) {
    // Both a failed read and a lookup that found nothing end here.
    if (!page || !page.value()) {
      // A page deleted here or on another device, or one not yet arrived.
      // Shown at once; the undo of a deletion on screen steps back and
      // returns afterwards, so tapping a dead link does not lose it.
      kit::SnackBarOptions options;
      options.showAtOnce = true;
      bars->show(kDeletedText, options);
      return;
    }
    router->push(QStringLiteral("/appendix/%1").arg(page.value()->id));
  });
}

// Month and day are not zero-padded. withYear adds the year in front; render() always passes
// false.
QString sourceLabel(QDate journalDate, bool withYear) {
  const QString day = withYear ? QStringLiteral("%1年%2月%3日").arg(journalDate.year()).arg(journalDate.month()).arg(journalDate.day())
                               : QStringLiteral("%1月%2日").arg(journalDate.month()).arg(journalDate.day());
  return QStringLiteral("来自 ") + day + QStringLiteral(" 记事");
}

}  // namespace appendix_editor

AppendixEditorPage::AppendixEditorPage(const PageContext& ctx, qint64 pageId, QWidget* parent)
    : QWidget(parent), ctx_(ctx), pageId_(pageId), bars_(&ctx.snackBars) {
  setObjectName(QStringLiteral("appendixEditorPage"));
  // Leaving after a refused save asks first, so the text is not dropped with the page.
  QVBoxLayout* column = page_scaffold::barPage(
      this, QStringLiteral("附页"), unsaved_leave::guardedBack(this, page_scaffold::back(ctx_.router), [this] {
        return draft_ && draft_->unsavedAfterFailure();
      }));
  QWidget* holder = column->parentWidget();
  // This may be null if the scaffold has no such child; render() checks it before use.
  barTitle_ = holder->findChild<QLabel*>(QStringLiteral("pageTitle"));
  // When no bar row is found, the title button, toggle and menu are never placed in a bar.
  QHBoxLayout* bar = editor_parts::appBarRow(this);

  // Once loaded the title is a control: a tap renames the page.
  titleButton_ = new TapArea(holder);
  titleButton_->setObjectName(QStringLiteral("appendixTitle"));
  auto* titleRow = new QHBoxLayout(titleButton_);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleText_ = new kit::ElidedLabel(QString(), titleButton_);
  titleText_->setMaxLines(1);
  theme::serifTitleStyle(theme::kAppBarTitleSize).apply(titleText_);
  titleRow->addWidget(titleText_, 1, Qt::AlignVCenter);
  // Hidden until a page is loaded. render() then swaps it with the static bar title.
  titleButton_->hide();
  connect(titleButton_, &TapArea::tapped, this, &AppendixEditorPage::rename);

  toggle_ = editor_parts::barButton(QStringLiteral("appendixModeToggle"), holder);
  editor_parts::showMode(toggle_, false);
  toggle_->hide();
  connect(toggle_, &QToolButton::clicked, this, &AppendixEditorPage::toggleMode);
  menu_ = editor_parts::barButton(QStringLiteral("appendixMenu"), holder);
  menu_->setIcon(ink_icons::icon(ink_icons::Kind::MoreVertical, theme::kInk, 22));
  menu_->setToolTip(QStringLiteral("附页操作"));
  menu_->setAccessibleName(QStringLiteral("附页操作"));
  menu_->hide();
  connect(menu_, &QToolButton::clicked, this, &AppendixEditorPage::openMenu);
  if (bar) {
    // Inserted right after the static title, so that when render() swaps the two, the tappable
    // title takes the same place with stretch 1.
    bar->insertWidget(bar->indexOf(barTitle_) + 1, titleButton_, 1);
    bar->addWidget(toggle_);
    bar->addWidget(menu_);
  }

  // The header: the day it came from, and the saved label.
  header_ = new QWidget(holder);
  header_->setObjectName(QStringLiteral("appendixHeader"));
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(8, 2, 16, 2);
  source_ = new QPushButton(header_);
  source_->setObjectName(QStringLiteral("appendixSourceLink"));
  source_->setIcon(ink_icons::icon(ink_icons::Kind::ArrowLeft, theme::kSealRed, 16));
  source_->setFocusPolicy(Qt::TabFocus);
  source_->setCursor(Qt::PointingHandCursor);
  source_->setFont(ink_text::font(13));
  // Disabled until a loaded page has a valid journal date; render() enables it.
  source_->setEnabled(false);
  theme::setRole(source_, "sealText");
  connect(source_, &QPushButton::clicked, this, &AppendixEditorPage::openSourceDay);
  headerRow->addWidget(source_, 0, Qt::AlignLeft);
  headerRow->addStretch(1);
  saved_ = editor_parts::savedLabel(header_);
  headerRow->addWidget(saved_);
  column->addWidget(header_);
  headerDivider_ = theme::makeDivider(Qt::Horizontal, holder);
  column->addWidget(headerDivider_);

  // The link callback checks this pointer, so a link tapped in the preview does nothing once the
  // page is destroyed.
  QPointer<AppendixEditorPage> self(this);
  panes_ = editor_parts::editorPanes(holder,
                                     {.messagePx = 15,
                                      .previewEmpty = QStringLiteral("还没有写下详情"),
                                      .placeholder = QStringLiteral("把谈话、学习的详情写在这里……"),
                                      .editorName = QStringLiteral("appendixInput")},
                                     [self](const QString& uuid) {
                                       if (self) appendix_editor::openAppendixByUuid(self, self->ctx_, uuid);
                                     });
  panes_.message->setObjectName(QStringLiteral("appendixMessage"));
  column->addWidget(panes_.stack, 1);

  // A shared copy of the repository is captured by the save lambda, so a write uses the repository
  // without going through this page.
  repo_ = ctx_.container.readShared(appendixRepoProvider);
  std::shared_ptr<AppendixRepo> repo = repo_;
  const qint64 id = pageId_;
  RuledPaperEditor* editor = panes_.editor;
  draft_ = new AutosaveDraft([editor] { return editor->text(); },
                             [repo, id](const QString& text) { return repo->updateContent(id, text).then([](int) {}); },
                             /*blankNeedsRow=*/false, this);
  // Every edit reports to the draft, which decides when to save.
  editor->setOnChanged([this](const QString&) { draft_->changed(); });
  // The keepDraft helper reports save failures as kSave and calls reloadIfUnchanged. It is owned
  // by this page and deleted first in the destructor.
  visibility_ = editor_parts::keepDraft(
      this, draft_, saved_, [this](const QString& message) { reportFailure(write_failure::kSave, message); },
      [this] { reloadIfUnchanged(); });

  // Draws the page before any read has settled.
  render();
  // The first read waits for the page to be placed: an editor of the same
  // text that this page covers saves first, and the store answers in order.
  QMetaObject::invokeMethod(this, &AppendixEditorPage::load, Qt::QueuedConnection);
}

AppendixEditorPage::~AppendixEditorPage() {
  // The helper is deleted first; then the draft and the snack bar host go to flushOnLeave.
  delete visibility_;
  editor_parts::flushOnLeave(draft_, bars_);
}

void AppendixEditorPage::load() {
  auto found = kit::attempt([&] { return repo_->pageById(pageId_); });
  kit::onSettled(found, this, [this](kit::Result<std::optional<AppendixPage>> page) {
    if (!page) {
      // The error text is set here; render() in Failed mode only shows the message pane and leaves
      // this text in place.
      mode_ = Mode::Failed;
      panes_.message->setText(QStringLiteral("加载失败：") + page.error().message);
      render();
      return;
    }
    // A soft-deleted row is treated the same as a missing one.
    if (!page.value() || page.value()->syncDeleted != 0) {
      mode_ = Mode::Missing;
      render();
      return;
    }
    // Copied, because the preview choice is read asynchronously and its callback runs after this
    // one returns.
    const AppendixPage stored = *page.value();
    editor_parts::readPreviewChoice(this, ctx_.container, kPreviewKey, [this, stored](bool wantsPreview) {
      showPage(stored.title, stored.journalDate, stored.content, wantsPreview);
    });
  });
}

void AppendixEditorPage::showPage(const QString& title, QDate journalDate, const QString& content, bool wantsPreview) {
  title_ = title;
  journalDate_ = journalDate;
  draft_->setLoaded(content, true);
  panes_.editor->setText(content);
  // Preview opens only when it was asked for and the text has more than whitespace. A page holding
  // only blank lines opens in Editing even with preview saved.
  mode_ = wantsPreview && !content.trimmed().isEmpty() ? Mode::Preview : Mode::Editing;
  render();
  // The page opens to be written in: the keys go to the text, not to the
  // bar, and the writing goes on after what is there.
  if (mode_ == Mode::Editing && isVisible()) {
    panes_.editor->moveCursor(QTextCursor::End);
    panes_.editor->setFocus(Qt::OtherFocusReason);
  }
}

void AppendixEditorPage::reloadIfUnchanged() {
  // Skipped while a delete is running, before the first load, with unsaved edits, or during a
  // write, so a reread never replaces text the user typed.
  if (deleting_ || !draft_->isLoaded() || draft_->dirty() || draft_->writing()) return;
  auto found = kit::attempt([&] { return repo_->pageById(pageId_); });
  kit::onSettled(found, this, [this](kit::Result<std::optional<AppendixPage>> page) {
    // Checked again after the read, because the user may have typed or a save may have started
    // while it was in flight. A failed read leaves the screen as it is.
    if (!page || deleting_ || draft_->dirty() || draft_->writing()) return;
    if (!page.value() || page.value()->syncDeleted != 0) {
      // Deleted while this editor was covered: nothing is left to save into.
      draft_->disable();
      mode_ = Mode::Missing;
      render();
      return;
    }
    title_ = page.value()->title;
    journalDate_ = page.value()->journalDate;
    const QString content = page.value()->content;
    draft_->setLoaded(content, true);
    // The editor is refilled only when the stored text differs, so a reread that changes nothing
    // leaves the editor's text and cursor alone.
    if (content != panes_.editor->text()) panes_.editor->setText(content);
    render();
  });
}

void AppendixEditorPage::render() {
  const bool loaded = mode_ == Mode::Editing || mode_ == Mode::Preview;
  // A page that is gone shows its bar "附页" and the message, nothing else.
  const bool missing = mode_ == Mode::Missing;
  // The static bar title and the tappable title are never shown together.
  if (barTitle_) barTitle_->setVisible(!loaded);
  titleButton_->setVisible(loaded);
  titleText_->setText(title_);
  titleButton_->setAccessibleName(title_);
  titleButton_->setToolTip(QStringLiteral("改名"));
  toggle_->setVisible(loaded);
  editor_parts::showMode(toggle_, mode_ == Mode::Preview);
  // Given the five modes, the menu shows only in Editing and Preview.
  menu_->setVisible(!missing && mode_ != Mode::Failed && mode_ != Mode::Loading);
  header_->setVisible(!missing);
  headerDivider_->setVisible(!missing);
  // The link is clickable only on a loaded page with a valid date. The text is set whenever the
  // date is valid.
  source_->setEnabled(loaded && journalDate_.isValid());
  source_->setText(journalDate_.isValid() ? appendix_editor::sourceLabel(journalDate_, false) : QString());
  source_->setAccessibleName(source_->text());
  switch (mode_) {
    case Mode::Loading: panes_.showLoading(); break;
    case Mode::Missing:
      // The message is set on every render, since Failed mode may have left an error text in the
      // same label.
      panes_.message->setText(kDeletedText);
      panes_.showMessage();
      break;
    case Mode::Failed: panes_.showMessage(); break;
    case Mode::Preview: panes_.showPreview(); break;
    case Mode::Editing: panes_.showEditor(); break;
  }
}

void AppendixEditorPage::reportFailure(const QString& lead, const QString& message) {
  editor_parts::reportSaveFailure(bars_, lead, message);
}

void AppendixEditorPage::toggleMode() {
  // The shared helper switches between editing and preview, stores the choice under kPreviewKey,
  // and reports a failed save with kSave.
  editor_parts::toggleMode(
      this, ctx_.container, draft_, mode_, kPreviewKey, [this] { render(); },
      [this](const QString& message) { reportFailure(write_failure::kSave, message); });
}

void AppendixEditorPage::openMenu() {
  // The menu opens only on a loaded page.
  if (mode_ != Mode::Editing && mode_ != Mode::Preview) return;
  auto* menu = new kit::PopupMenu(window());
  menu->setObjectName(QStringLiteral("appendixMenuPopup"));
  menu->setBackground(theme::kRaisedPaper);
  menu->addEntry(kit::PopupMenuEntry{QStringLiteral("rename"), QString(), theme::kInk, QStringLiteral("改名"), theme::kInk});
  menu->addEntry(
      kit::PopupMenuEntry{QStringLiteral("delete"), QString(), theme::kSealRed, QStringLiteral("删除附页"), theme::kSealRed});
  QPointer<AppendixEditorPage> self(this);
  // The popup belongs to the window, not the page, so the handler checks that the page still
  // exists.
  connect(menu, &kit::PopupMenu::triggered, this, [self](const QString& value) {
    if (!self) return;
    if (value == QStringLiteral("rename")) self->rename();
    if (value == QStringLiteral("delete")) self->remove();
  });
  // Lines the menu's right edge up with the button's right edge, just below the button. With a
  // button at global x 300 that is 40 wide and a menu 160 wide, the menu opens at x 180.
  const QPoint below = menu_->mapToGlobal(QPoint(menu_->width(), menu_->height()));
  menu->popup(below - QPoint(menu->sizeHint().width(), 0));
}

void AppendixEditorPage::rename() {
  if (mode_ != Mode::Editing && mode_ != Mode::Preview) return;
  TextAnswerDialog::Options options;
  options.title = QStringLiteral("附页标题");
  options.hint = QStringLiteral("给附页起个标题");
  options.confirm = QStringLiteral("保存");
  options.text = title_;
  kit::onSettled(TextAnswerDialog::ask(this, options), this, [this](kit::Result<std::optional<QString>> answer) {
    // A cancel, an empty answer or an answer of only spaces all become an empty title, and nothing
    // is stored. An unchanged title is skipped too.
    const QString title = answer && answer.value() ? answer.value()->trimmed() : QString();
    if (title.isEmpty() || title == title_) return;
    auto renamed = kit::attempt([&] { return repo_->rename(pageId_, title); });
    kit::onSettled(renamed, this, [this, title](kit::Result<int> done) {
      if (!done) {
        reportFailure(write_failure::kSave, done.error().message);
        return;
      }
      // title_ changes only after the store confirms the rename.
      title_ = title;
      render();
    });
  });
}

void AppendixEditorPage::remove() {
  if (deleting_ || (mode_ != Mode::Editing && mode_ != Mode::Preview)) return;
  // Blocks a second delete and any reread until the delete settles.
  deleting_ = true;
  // What was typed in the last 800 ms is stored before the page goes, so an
  // undo brings it back whole.
  kit::onSettled(draft_->save(), this, [this](kit::Result<void> saved) {
    if (!saved) {
      deleting_ = false;
      reportFailure(write_failure::kSave, saved.error().message);
      return;
    }
    draft_->disable();  // closing saves nothing now
    auto deleted = kit::attempt([&] { return repo_->softDelete(pageId_); });
    kit::onSettled(deleted, this, [this](kit::Result<int> done) {
      if (!done) {
        deleting_ = false;
        // Saving is switched back on after a failed delete, so the page can still be edited.
        draft_->enable();
        reportFailure(write_failure::kDelete, done.error().message);
        return;
      }
      // Copied before the pop, which may destroy this page. The undo closure then never touches
      // this.
      std::shared_ptr<AppendixRepo> repo = repo_;
      const qint64 id = pageId_;
      QPointer<kit::SnackBarHost> bars = bars_;
      // Pops only when this page is on top, so a page already left behind does not pop another
      // page.
      if (ctx_.router.currentPage() == this) ctx_.router.pop();
      if (!bars) return;
      // Clears the current bar so the undo bar shows right away.
      bars->hideCurrent();
      kit::SnackBarOptions undo;
      undo.actionLabel = QStringLiteral("撤销");
      // The undo restores the row through the captured repository. Only a failed restore is
      // reported, through the host if it still exists.
      undo.onAction = [repo, id, bars] {
        if (!bars) return;
        auto restored = kit::attempt([&] { return repo->restore(id); });
        kit::onSettled(restored, bars.data(), [bars](kit::Result<int> back) {
          if (!back) editor_parts::reportSaveFailure(bars, write_failure::kUndo, back.error().message);
        });
      };
      bars->show(kDeletedText, undo);
    });
  });
}

void AppendixEditorPage::openSourceDay() {
  if (!journalDate_.isValid()) return;
  // Opens the journal day the page came from, keyed by OrvantaDateExt::dayKey.
  ctx_.router.push(QStringLiteral("/journal/") + OrvantaDateExt::dayKey(journalDate_));
}
