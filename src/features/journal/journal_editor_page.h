#pragma once
// "/journal/:date" (full screen): the journal entry of one day, written in
// Markdown on ruled paper and saved on its own 800 ms after the last key, with
// a preview that follows appendix links. A toolbar turns a passage of the text
// into a month-index line, an undated task or a linked appendix page.
//
// The text is never lost between saves: a timed save and the save on leaving
// may both be on their way, and the newer text lands last; an editor that
// another page covers saves at once, and one that comes back on top with no
// unsaved text reads the day again, so two editors of one day (one opened from
// the other through an appendix page) never write over each other.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "common/page_context.h"
#include "features/journal/editor_parts.h"

class AutosaveDraft;
class JournalRepo;
class MarkdownPreview;
class QLabel;
class QPushButton;
class QToolButton;
class RuledPaperEditor;
namespace kit {
class SnackBarHost;
}

class JournalEditorPage : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { Loading, Failed, Editing, Preview };
  static constexpr int kSummaryLimit = 50;

  JournalEditorPage(const PageContext& ctx, QDate day, QWidget* parent = nullptr);
  ~JournalEditorPage() override;

  QDate day() const { return day_; }
  Mode mode() const { return mode_; }
  RuledPaperEditor* editor() const { return panes_.editor; }
  MarkdownPreview* preview() const { return panes_.preview; }
  QToolButton* modeToggle() const { return toggle_; }
  QLabel* savedLabel() const { return saved_; }
  AutosaveDraft* draft() const { return draft_; }

  // The toolbar and the app bar's toggle, as their buttons do.
  void toggleMode();
  void addToIndex();
  void convertToTask();
  void insertAppendix();

  // The passage the toolbar works on: the live selection, else the one
  // captured before the editor lost it (while the text is unchanged), cut to
  // `limit` user-perceived characters when given.
  QString selectedText(int limit = 0) const;

  // "5月8日 · 周三".
  static QString title(QDate day);
  // "[title](appendix://uuid)", the title as confirmed.
  static QString appendixLink(const QString& title, const QString& uuid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void load();
  void reloadIfUnchanged();
  void showLoaded(const QString& text, bool existed, bool preview);
  void render();
  void captureSelection();
  // `ownLine` breaks the line before and after the text where words touch it.
  void insertAtCursor(const QString& text, bool ownLine = false);
  void toast(const QString& text);
  void reportSaveFailure(const QString& message);

  PageContext ctx_;
  QDate day_;
  std::shared_ptr<JournalRepo> journalRepo_;
  QPointer<kit::SnackBarHost> bars_;
  Mode mode_ = Mode::Loading;
  // The editor's caret stands where the user put it (not only where a load
  // left it): an insertion goes there, else at the end.
  bool caretPlaced_ = false;
  QString capturedSelection_;
  QString capturedText_;

  AutosaveDraft* draft_ = nullptr;
  QObject* visibility_ = nullptr;
  QToolButton* toggle_ = nullptr;
  QLabel* saved_ = nullptr;
  editor_parts::EditorPanes panes_;
};
