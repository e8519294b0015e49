/*
 * Shared pieces for the editor pages: app-bar buttons, the edit/preview toggle, the saved-time
 * label, a wrapping row of widgets, the stacked panes and the draft's visibility wiring. Turning
 * preview on saves the draft first and switches only when that save succeeds; each switch that
 * apply() accepts is remembered in shared preferences under the page's key, and
 * readPreviewChoice() reads it back. keepDraft() ties the draft's signals to the label and the
 * failure callback and installs a VisibilityWatch that saves when the page is hidden and reloads,
 * queued, when it is shown again. flushOnLeave() is the save on leaving, reporting failure through
 * the snack-bar host while that host lives.
 */
#include "features/journal/editor_parts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>

#include "common/theme/theme.h"
#include "common/widgets/ink_icons.h"
#include "common/widgets/ink_text.h"
#include "common/widgets/markdown_preview.h"
#include "common/widgets/page_scaffold.h"
#include "common/widgets/ruled_paper_editor.h"
#include "common/widgets/write_failure.h"
#include "common/providers/daily_providers.h"
#include "features/journal/autosave_draft.h"
#include "kit/core/chain.h"
#include "kit/core/result.h"
#include "kit/widgets/snack_bar_host.h"

namespace editor_parts {

// Null when the page has no frame named "appBar" or its layout is not a QHBoxLayout.
QHBoxLayout* appBarRow(QWidget* page) {
  auto* bar = page->findChild<QFrame*>(QStringLiteral("appBar"));
  return bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr;
}

QToolButton* barButton(const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::TabFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(22, 22));
  return b;
}

// The icon and tip name the mode a tap switches to, not the one showing: the pencil while
// previewing, the eye while editing.
void showMode(QToolButton* toggle, bool preview) {
  const QString tip = preview ? QStringLiteral("编辑") : QStringLiteral("预览");
  toggle->setIcon(ink_icons::icon(preview ? ink_icons::Kind::Pencil : ink_icons::Kind::Eye, theme::kSealRed, 22));
  toggle->setToolTip(tip);
  toggle->setAccessibleName(tip);
}

// Leaving preview needs no save; entering it waits for draft->save() and passes a failure's
// message to `failed` without switching. The preference is written only when apply() returns true
// and the store resolves to a non-null object. `container` is captured by reference and used when
// the save settles, so it must outlive that.
void togglePreview(QWidget* page, kit::ProviderContainer& container, AutosaveDraft* draft, bool previewShown,
                   const QString& prefsKey, std::function<bool(bool preview)> apply,
                   std::function<void(const QString&)> failed) {
  auto show = [page, &container, prefsKey, apply](bool preview) {
    if (!apply(preview)) return;
    auto prefs = kit::attempt([&] { return daily_providers::sharedPrefs(container); });
    kit::onSettled(prefs, page, [prefsKey, preview](kit::Result<std::shared_ptr<kit::SharedPreferences>> store) {
      if (store && store.value()) store.value()->setBool(prefsKey, preview);
    });
  };
  if (previewShown) {
    show(false);
    return;
  }
  kit::onSettled(draft->save(), page, [show, failed](kit::Result<void> done) {
    if (!done) {
      failed(done.error().message);
      return;
    }
    show(true);
  });
}

// `then` gets false when the store fails, resolves to null or has no value for the key.
void readPreviewChoice(QWidget* page, kit::ProviderContainer& container, const QString& prefsKey,
                       std::function<void(bool preview)> then) {
  auto prefs = kit::attempt([&] { return daily_providers::sharedPrefs(container); });
  kit::onSettled(prefs, page, [prefsKey, then](kit::Result<std::shared_ptr<kit::SharedPreferences>> store) {
    then(store && store.value() && store.value()->getBool(prefsKey).value_or(false));
  });
}

// Empty before the first save; otherwise local hours and minutes, e.g. a save at 09:05 local time
// shows "09:05" after the prefix.
QString savedLabelText(const std::optional<QDateTime>& savedAt) {
  if (!savedAt) return QString();
  return QStringLiteral("已保存 ") + savedAt->toLocalTime().toString(QStringLiteral("HH:mm"));
}

QLabel* savedLabel(QWidget* parent) {
  auto* label = ink_text::label(QString(), 12, theme::kFadedInk, parent);
  label->setObjectName(QStringLiteral("savedLabel"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// ---- flow row ------------------------------------------------------------------

FlowRow::FlowRow(QWidget* parent, int gap) : QWidget(parent), gap_(gap) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Reparents the child, keeps insertion order as layout order and places it at once at the current
// width.
void FlowRow::add(QWidget* child) {
  child->setParent(this);
  children_ << child;
  arrange(width(), true);
  updateGeometry();
}

// Greedy wrapping: a child moves to a new line only when something already sits on the current
// one, so a child wider than `width` gets a line of its own. With width 100, gap 8 and three 40×20
// children, they land at x 0 and 48, the third wraps to y 28, and the height is 48. Hidden
// children take no space; with `place` false it only measures.
int FlowRow::arrange(int width, bool place) const {
  int x = 0, y = 0, line = 0;
  for (QWidget* c : children_) {
    if (c->isHidden()) continue;
    const QSize s = c->sizeHint();
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += line + gap_;
      line = 0;
    }
    if (place) c->setGeometry(x, y, s.width(), s.height());
    x += s.width() + gap_;
    line = std::max(line, s.height());
  }
  return y + line;
}

int FlowRow::heightForWidth(int width) const { return arrange(width, false); }

// Everything on one line (each width plus a gap) and the height at that width.
QSize FlowRow::sizeHint() const {
  int w = 0;
  for (QWidget* c : children_) w += c->sizeHint().width() + gap_;
  return {w, heightForWidth(w)};
}

// The widest child, the narrowest width at which every child still fits.
QSize FlowRow::minimumSizeHint() const {
  int w = 0;
  for (QWidget* c : children_) w = std::max(w, c->sizeHint().width());
  return {w, heightForWidth(w)};
}

// Children are placed again at the new width; the layout is told only when the needed height
// differs from the current one.
void FlowRow::resizeEvent(QResizeEvent*) {
  arrange(width(), true);
  // A new width can need another line.
  if (heightForWidth(width()) != height()) updateGeometry();
}

// ---- panes ---------------------------------------------------------------------

void EditorPanes::showLoading() const { stack->setCurrentWidget(loading); }
void EditorPanes::showMessage() const { stack->setCurrentWidget(message); }
// The editor's text is copied in each time, so the preview shows what is typed even before it is
// stored.
void EditorPanes::showPreview() const {
  preview->setMarkdown(editor->text());
  stack->setCurrentWidget(preview);
}
void EditorPanes::showEditor() const { stack->setCurrentWidget(editor); }

// Panes are added loading first, so a new stack starts on the loading pane.
EditorPanes editorPanes(QWidget* parent, const EditorPanesText& text,
                        std::function<void(const QString& uuid)> openAppendix) {
  EditorPanes panes;
  panes.stack = new QStackedWidget(parent);
  panes.loading = page_scaffold::loadingPane(panes.stack);
  panes.stack->addWidget(panes.loading);
  panes.message = ink_text::label(QString(), text.messagePx, theme::kFadedInk, panes.stack);
  panes.message->setAlignment(Qt::AlignCenter);
  panes.message->setWordWrap(true);
  panes.stack->addWidget(panes.message);
  panes.preview = new MarkdownPreview(panes.stack);
  panes.preview->setEmptyText(text.previewEmpty);
  panes.preview->setOnAppendixLink(std::move(openAppendix));
  panes.stack->addWidget(panes.preview);
  panes.editor = new RuledPaperEditor(text.placeholder, panes.stack);
  panes.editor->setObjectName(text.editorName);
  panes.stack->addWidget(panes.editor);
  return panes;
}

// ---- visibility ----------------------------------------------------------------

VisibilityWatch::VisibilityWatch(QWidget* page, std::function<void()> onHidden, std::function<void()> onShownAgain)
    : QObject(page), onHidden_(std::move(onHidden)), onShownAgain_(std::move(onShownAgain)) {
  page->installEventFilter(this);
}

// A Hide before any Show and a second Hide in a row are ignored, and onShownAgain runs only after
// a hide that was reported. Returning false lets the page still get every event.
bool VisibilityWatch::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Show) {
    const bool again = hidden_;
    shown_ = true;
    hidden_ = false;
    if (again) onShownAgain_();
  } else if (event->type() == QEvent::Hide && shown_ && !hidden_) {
    hidden_ = true;
    onHidden_();
  }
  return false;
}

// The label update is connected with the label as context, so it stops when the label is deleted.
// Reloading is queued so it runs after the Show event has been handled.
VisibilityWatch* keepDraft(QWidget* page, AutosaveDraft* draft, QLabel* saved,
                           std::function<void(const QString&)> failed, std::function<void()> reload) {
  QObject::connect(draft, &AutosaveDraft::saved, saved, [draft, saved] { saved->setText(savedLabelText(draft->savedAt())); });
  QObject::connect(draft, &AutosaveDraft::failed, page, [failed](const kit::Error& e) { failed(e.message); });
  return new VisibilityWatch(
      page,
      [page, draft, failed] {
        kit::onSettled(draft->save(), page, [failed](kit::Result<void> done) {
          if (!done) failed(done.error().message);
        });
      },
      [page, reload] { QMetaObject::invokeMethod(page, reload, Qt::QueuedConnection); });
}

// Failure is reported only when a write was started and the host still exists; the host is the
// callback's context, so its deletion drops the report.
void flushOnLeave(AutosaveDraft* draft, const QPointer<kit::SnackBarHost>& bars) {
  if (auto written = draft->flush(); written && bars) {
    kit::onSettled(*written, bars.data(), [bars](kit::Result<void> done) {
      if (!done) reportSaveFailure(bars, write_failure::kSave, done.error().message);
    });
  }
}

// A null host means nothing is shown.
void reportSaveFailure(kit::SnackBarHost* bars, const QString& lead, const QString& storeText) {
  if (bars) write_failure::report(*bars, lead, storeText);
}

}  // namespace editor_parts
