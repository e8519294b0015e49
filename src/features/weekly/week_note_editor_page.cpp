#include "features/weekly/week_note_editor_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/markdown_preview.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/ruled_paper_editor.h"
#include "common/widgets/unsaved_leave.h"
#include "common/widgets/write_failure.h"
#include "data/repos/week_repo.h"
#include "common/providers/daily_providers.h"
#include "common/week_utils.h"
#include "kit/core/clock.h"
#include "kit/core/result.h"
#include "kit/state/provider.h"
#include "kit/widgets/snack_bar_host.h"

namespace {

QString noteText(const std::optional<WeeklyNote>& note, WeekNoteKind kind) {
  if (!note) return QString();
  return kind == WeekNoteKind::Plan ? note->plan : note->summary;
}

}  // namespace

QString WeekNoteEditorPage::placeholder(WeekNoteKind kind) {
  return kind == WeekNoteKind::Plan ? QStringLiteral("写下这周要做的事…") : QStringLiteral("回顾这一周：做成了什么、有什么发现…");
}

QString WeekNoteEditorPage::previewPreferenceKey(WeekNoteKind kind) {
  return kind == WeekNoteKind::Plan ? QStringLiteral("editorPreviewMode.weekPlan")
                                    : QStringLiteral("editorPreviewMode.weekReview");
}

QString WeekNoteEditorPage::title(QDate weekStart, WeekNoteKind kind) {
  return week_utils::weekRangeLabel(weekStart) + QStringLiteral(" · ") +
         (kind == WeekNoteKind::Plan ? QStringLiteral("本周计划") : QStringLiteral("周复盘"));
}

WeekNoteEditorPage::WeekNoteEditorPage(const PageContext& ctx, QDate weekStart, WeekNoteKind kind, QWidget* parent)
    : QWidget(parent), ctx_(ctx), bars_(&ctx.snackBars), weekStart_(weekStart), kind_(kind) {
  setObjectName(QStringLiteral("weekNoteEditorPage"));
  QVBoxLayout* column = page_scaffold::barPage(
      this, title(weekStart_, kind_),
      unsaved_leave::guardedBack(this, page_scaffold::back(ctx_.router), [this] { return refused_ && isDirty(); }));

  QHBoxLayout* actions = page_scaffold::barActions(this);
  saved_ = ink_text::label(QString(), 12, theme::kFadedInk, this);
  saved_->setObjectName(QStringLiteral("weekNoteSaved"));
  saved_->setVisible(false);
  actions->addWidget(saved_);
  mode_ = new QToolButton(this);
  mode_->setObjectName(QStringLiteral("weekNoteModeToggle"));
  mode_->setAutoRaise(true);
  mode_->setFocusPolicy(Qt::TabFocus);
  mode_->setCursor(Qt::PointingHandCursor);
  mode_->setIconSize(QSize(22, 22));
  mode_->setVisible(false);
  connect(mode_, &QToolButton::clicked, this, &WeekNoteEditorPage::toggleMode);
  actions->addWidget(mode_);
  modeBlank_ = new QWidget(this);
  modeBlank_->setFixedSize(16, 16);
  actions->addWidget(modeBlank_);

  stack_ = new QStackedWidget(column->parentWidget());
  stack_->setObjectName(QStringLiteral("weekNoteBody"));
  loading_ = page_scaffold::loadingPane(stack_);
  stack_->addWidget(loading_);
  failure_ = ink_text::label(QString(), 14, theme::kFadedInk, stack_);
  failure_->setObjectName(QStringLiteral("weekNoteLoadFailure"));
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setWordWrap(true);
  failure_->setContentsMargins(20, 16, 20, 16);
  stack_->addWidget(failure_);
  editor_ = new RuledPaperEditor(placeholder(kind_), stack_);
  editor_->setObjectName(QStringLiteral("weekNoteInput"));
  editor_->setOnChanged([this](const QString&) { onChanged(); });
  stack_->addWidget(editor_);
  previewView_ = new MarkdownPreview(stack_);
  previewView_->setObjectName(QStringLiteral("weekNotePreview"));
  previewView_->setEmptyText(placeholder(kind_));  // a week note has no appendix links to follow
  stack_->addWidget(previewView_);
  column->addWidget(stack_, 1);

  repo_ = ctx_.container.readShared(weekRepoProvider);
  renderMode();
  // From the event loop: when this page opens over another editor of the
  // same note, that one saves as it is covered, and the read comes after.
  QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

WeekNoteEditorPage::~WeekNoteEditorPage() {
  autosave_.cancel();
  if (!isDirty() || editor_->text() == lastSent_) return;  // nothing unsaved, or its save is under way
  // Leaving with unsaved text: the write goes on without the page. Its
  // failure is still said through the window's bars, unless the window is
  // closing too.
  auto written = kit::attempt([&] { return persist(editor_->text()); });
  if (kit::SnackBarHost* bars = bars_.data()) {
    kit::onSettled(written, bars, [bars](kit::Result<void> done) {
      if (!done) write_failure::report(*bars, write_failure::kSave, done.error());
    });
  }
}

bool WeekNoteEditorPage::isDirty() const {
  if (!loaded_) return false;
  const QString text = editor_->text();
  if (text == savedText_) return false;
  if (!existed_ && text.trimmed().isEmpty()) return false;
  return true;
}

QString WeekNoteEditorPage::savedLabel() const {
  if (!savedAt_) return QString();
  return QStringLiteral("已保存 ") + savedAt_->toString(QStringLiteral("HH:mm"));
}

void WeekNoteEditorPage::load() {
  const QDate week = weekStart_;
  auto note = kit::attempt([&] { return repo_->noteForWeek(week); });
  kit::onSettled(note, this, [this](kit::Result<std::optional<WeeklyNote>> found) {
    if (!found) {
      // Editing a note that could not be read would write over it: say why
      // instead, and leave nothing to type into.
      failure_->setText(QStringLiteral("读取失败：") + found.error().message);
      stack_->setCurrentWidget(failure_);
      return;
    }
    const std::optional<WeeklyNote> value = found.value();
    auto prefs = kit::attempt([&] { return daily_providers::sharedPrefs(ctx_.container); });
    kit::onSettled(prefs, this, [this, value](kit::Result<std::shared_ptr<kit::SharedPreferences>> store) {
      // A preference store that cannot be read only costs the remembered mode.
      const bool wantsPreview = store && store.value() &&
                                store.value()->getBool(previewPreferenceKey(kind_)).value_or(false);
      const QString text = noteText(value, kind_);
      loaded_ = true;
      existed_ = value.has_value();
      savedText_ = text;
      editor_->setText(text);
      preview_ = wantsPreview && !text.trimmed().isEmpty();
      renderMode();
    });
  });
}

void WeekNoteEditorPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!std::exchange(shownBefore_, true) || event->spontaneous()) return;
  // From the event loop: the page that was on top saves as it goes, and the
  // read must come after that save.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (isVisible() && loaded_ && !isDirty()) reload();
      },
      Qt::QueuedConnection);
}

void WeekNoteEditorPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous() || !isDirty()) return;
  autosave_.cancel();
  save();
}

void WeekNoteEditorPage::reload() {
  const QDate week = weekStart_;
  auto note = kit::attempt([&] { return repo_->noteForWeek(week); });
  kit::onSettled(note, this, [this](kit::Result<std::optional<WeeklyNote>> found) {
    // Typing that began meanwhile wins over what was read.
    if (!found || isDirty()) return;
    const QString text = noteText(found.value(), kind_);
    existed_ = existed_ || found.value().has_value();
    savedText_ = text;
    if (editor_->text() != text) showText(text);
  });
}

void WeekNoteEditorPage::showText(const QString& text) {
  editor_->setText(text);
  if (preview_) previewView_->setMarkdown(text);
}

void WeekNoteEditorPage::onChanged() {
  autosave_ = kit::Clock::current().schedule(kAutosaveMs, this, [this] {
    autosave_.cancel();
    save();
  });
}

QFuture<void> WeekNoteEditorPage::persist(const QString& text) {
  return kind_ == WeekNoteKind::Plan ? repo_->upsertPlan(weekStart_, text) : repo_->upsertNote(weekStart_, text);
}

void WeekNoteEditorPage::save(std::function<void(bool)> done) {
  if (!isDirty()) {
    if (done) done(true);
    return;
  }
  const QString text = editor_->text();
  const quint64 number = ++saveCount_;
  lastSent_ = text;
  auto written = kit::attempt([&] { return persist(text); });
  // One answer, heard by the page before the window says it: by the time a
  // refusal is on screen, leaving already knows the text is unsaved. The
  // window's bars outlive the page, so a save started as the page was left
  // still says its refusal.
  QPointer<WeekNoteEditorPage> self(this);
  QPointer<kit::SnackBarHost> bars = bars_;
  QObject* context = bars ? static_cast<QObject*>(bars.data()) : this;
  kit::onSettled(written, context, [self, bars, text, number, done = std::move(done)](kit::Result<void> stored) {
    if (self) self->saveAnswered(stored, text, number, done);
    if (!stored && bars) write_failure::report(*bars, write_failure::kSave, stored.error());
  });
}

void WeekNoteEditorPage::saveAnswered(const kit::Result<void>& stored, const QString& text, quint64 number,
                                      const std::function<void(bool)>& done) {
  refused_ = !stored;
  if (!stored) {
    // The text stays unsaved, so the next pause in typing, or leaving, tries again.
    if (lastSent_ == text) lastSent_.clear();
    if (done) done(false);
    return;
  }
  existed_ = true;
  // Saves land in the order they were made; an older one never takes the
  // place of a newer one as the text on file.
  if (number > savedUpTo_) {
    savedUpTo_ = number;
    savedText_ = text;
  }
  savedAt_ = kit::Clock::current().now();
  saved_->setText(savedLabel());
  saved_->setVisible(true);
  if (done) done(true);
}

void WeekNoteEditorPage::toggleMode() {
  if (!loaded_ || toggling_) return;
  auto flip = [this] {
    preview_ = !preview_;
    renderMode();
    const bool value = preview_;
    const QString key = previewPreferenceKey(kind_);
    auto prefs = kit::attempt([&] { return daily_providers::sharedPrefs(ctx_.container); });
    // Not tied to the page: the choice is remembered even when it is left at once.
    kit::onSettled(prefs, &ctx_.snackBars, [key, value](kit::Result<std::shared_ptr<kit::SharedPreferences>> store) {
      if (store && store.value()) store.value()->setBool(key, value);
    });
  };
  if (preview_) return flip();
  // The preview shows what is stored: the text is saved first, and a save
  // the store refuses keeps the editor.
  autosave_.cancel();
  toggling_ = true;
  save([this, flip](bool stored) {
    toggling_ = false;
    if (stored) flip();
  });
}

void WeekNoteEditorPage::renderMode() {
  mode_->setVisible(loaded_);
  modeBlank_->setVisible(!loaded_);
  if (!loaded_) {
    stack_->setCurrentWidget(loading_);
    return;
  }
  const QString tip = preview_ ? QStringLiteral("编辑") : QStringLiteral("预览");
  mode_->setIcon(ink_icons::icon(preview_ ? ink_icons::Kind::Pencil : ink_icons::Kind::Eye, theme::kSealRed, 22));
  mode_->setToolTip(tip);
  mode_->setAccessibleName(tip);
  if (preview_) {
    previewView_->setMarkdown(editor_->text());
    stack_->setCurrentWidget(previewView_);
  } else {
    stack_->setCurrentWidget(editor_);
    editor_->setFocus(Qt::OtherFocusReason);
  }
}
