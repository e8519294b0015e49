#pragma once
// What the journal and appendix editors share: the app bar's actions, the
// mode toggle, the saved label, a row of buttons that wraps, the panes the
// text is shown in, and the watch that tells an editor when it is covered by
// another page and when it is on top again.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class AutosaveDraft;
class MarkdownPreview;
class RuledPaperEditor;
namespace kit {
class ProviderContainer;
class SnackBarHost;
}  // namespace kit

namespace editor_parts {

// The row of the page's app bar (built by page_scaffold::barPage) that
// actions are added to, after the title.
QHBoxLayout* appBarRow(QWidget* page);

// An icon button of the app bar, named `name`.
QToolButton* barButton(const QString& name, QWidget* parent);
// The mode toggle: an eye ("预览") while editing, a pencil ("编辑") in the
// preview; the tooltip is its accessible name.
void showMode(QToolButton* toggle, bool preview);

// Flips a page between its editor and its preview. Leaving the editor
// stores the text first, and a refused save keeps the editor and goes to
// `failed` with the store's words. `apply` switches the page (answering
// false when the page has moved on meanwhile); an applied choice is kept
// under the preference `prefsKey`.
void togglePreview(QWidget* page, kit::ProviderContainer& container, AutosaveDraft* draft, bool previewShown,
                   const QString& prefsKey, std::function<bool(bool preview)> apply,
                   std::function<void(const QString&)> failed);

// togglePreview() for a page whose `mode` has Editing and Preview among its
// values: only from one of those, and applied only while the page is still
// in the mode the press was made in (a save may have taken a while), then
// `render`. `mode` must live as long as `page`.
template <class Mode>
void toggleMode(QWidget* page, kit::ProviderContainer& container, AutosaveDraft* draft, Mode& mode,
                const QString& prefsKey, std::function<void()> render, std::function<void(const QString&)> failed) {
  if (mode != Mode::Editing && mode != Mode::Preview) return;
  togglePreview(
      page, container, draft, mode == Mode::Preview, prefsKey,
      [&mode, render = std::move(render)](bool preview) {
        if (mode != (preview ? Mode::Editing : Mode::Preview)) return false;
        mode = preview ? Mode::Preview : Mode::Editing;
        render();
        return true;
      },
      std::move(failed));
}

// Whether the preview was the last choice under `prefsKey`, to `then` on
// `page`; a preference store that cannot be read answers false (the editor).
void readPreviewChoice(QWidget* page, kit::ProviderContainer& container, const QString& prefsKey,
                       std::function<void(bool preview)> then);

// "已保存 HH:MM", or empty before the first save of the visit.
QString savedLabelText(const std::optional<QDateTime>& savedAt);
QLabel* savedLabel(QWidget* parent);

// Children laid out left to right, wrapping onto further lines when narrow.
class FlowRow : public QWidget {
 public:
  explicit FlowRow(QWidget* parent, int gap = 4);
  void add(QWidget* child);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int arrange(int width, bool place) const;
  QList<QWidget*> children_;
  int gap_;
};

// The panes an editor page shows, one at a time: waiting for its first read,
// a message (a failed read, a page that is gone), the preview and the ruled
// editor.
struct EditorPanes {
  QStackedWidget* stack = nullptr;
  QWidget* loading = nullptr;
  QLabel* message = nullptr;
  MarkdownPreview* preview = nullptr;
  RuledPaperEditor* editor = nullptr;

  void showLoading() const;
  void showMessage() const;
  // The preview of what the editor holds now.
  void showPreview() const;
  void showEditor() const;
};

struct EditorPanesText {
  double messagePx = 14;
  QString previewEmpty;  // the preview of a blank text
  QString placeholder;   // the blank editor's
  QString editorName;    // the editor's object name
};

// The panes in a stack under `parent`. A link to an appendix page in the
// preview goes to `openAppendix` with the page's uuid.
EditorPanes editorPanes(QWidget* parent, const EditorPanesText& text,
                        std::function<void(const QString& uuid)> openAppendix);

// Tells `page` when it leaves the screen (another page covers it, or it is
// closing) and when it is shown again after that. Both come inside the
// router's call: a page that is removed can be hidden after the one below is
// shown, so a page that reads the store on being shown defers the read.
class VisibilityWatch : public QObject {
 public:
  VisibilityWatch(QWidget* page, std::function<void()> onHidden, std::function<void()> onShownAgain);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onHidden_;
  std::function<void()> onShownAgain_;
  bool shown_ = false;
  bool hidden_ = false;
};

// Ties `page` to its draft: `saved` follows each save, and each refusal goes
// to `failed` with the store's words. Another page covering it (or its
// closing) stores what is typed at once, before that page reads it; back on
// top, `reload` runs once the router is done, as the page that was on top
// saves as it goes and that write must come first. The returned watch is
// the page's to delete before its last save (going away is not being
// covered).
VisibilityWatch* keepDraft(QWidget* page, AutosaveDraft* draft, QLabel* saved,
                           std::function<void(const QString&)> failed, std::function<void()> reload);

// Leaving: the text not yet stored goes now, without waiting; a refusal
// still reaches the window's snack bars.
void flushOnLeave(AutosaveDraft* draft, const QPointer<kit::SnackBarHost>& bars);

// One bar for a failed write ("保存失败：" + the store's words), shown at once.
void reportSaveFailure(kit::SnackBarHost* bars, const QString& lead, const QString& storeText);

}  // namespace editor_parts
