#pragma once
// The editor of a week's plan or review text ("/week-note/:weekStart/:kind").
//
// It loads the note (a spinner until then), then shows the text on ruled
// paper or, when the kind's preview preference is on and the text is not
// blank, as rendered Markdown. Edits are saved 800 ms after the last key,
// before switching to the preview, and when the page is left; the app bar
// says when this visit last saved ("已保存 14:05").
//
// What counts as unsaved: nothing before loading; nothing while the text
// equals what was last loaded or saved; nothing while the week has no note
// and the text is blank (so whitespace never creates a note), while a note
// that exists can be emptied.
//
// Covered by another page or left, it saves what is unsaved at once, so the
// page above reads the text as typed. Coming back on top with nothing
// unsaved, it reads the note again: another editor of the same note may
// have saved meanwhile, and this one must not write its older text back.
#include <QDate>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "common/page_context.h"
#include "kit/core/result.h"
#include "kit/core/stream.h"

#include <QPointer>

#include "kit/widgets/snack_bar_host.h"

class MarkdownPreview;
class QLabel;
class QStackedWidget;
class QToolButton;
class RuledPaperEditor;
class WeekRepo;

enum class WeekNoteKind { Plan, Review };

class WeekNoteEditorPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAutosaveMs = 800;

  // `weekStart` is the Monday of the week (the router normalises the route).
  WeekNoteEditorPage(const PageContext& ctx, QDate weekStart, WeekNoteKind kind, QWidget* parent = nullptr);
  ~WeekNoteEditorPage() override;

  QDate weekStart() const { return weekStart_; }
  WeekNoteKind kind() const { return kind_; }
  bool isLoaded() const { return loaded_; }
  bool isPreview() const { return preview_; }
  bool isDirty() const;
  // "已保存 14:05", or empty before this visit saved.
  QString savedLabel() const;

  // "写下这周要做的事…" / "回顾这一周：做成了什么、有什么发现…".
  static QString placeholder(WeekNoteKind kind);
  // "editorPreviewMode.weekPlan" / "editorPreviewMode.weekReview".
  static QString previewPreferenceKey(WeekNoteKind kind);
  // "4月29日 – 5月5日 · 本周计划".
  static QString title(QDate weekStart, WeekNoteKind kind);

  RuledPaperEditor* editor() const { return editor_; }
  MarkdownPreview* preview() const { return previewView_; }
  QToolButton* modeButton() const { return mode_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void load();
  void reload();
  void onChanged();
  // Saves the text when it is unsaved; `done(true)` once it is stored (at
  // once when there was nothing to save), `done(false)` when the store
  // refused. Not called when the page has gone meanwhile.
  void save(std::function<void(bool stored)> done = {});
  // The store's answer to save number `number` of `text`.
  void saveAnswered(const kit::Result<void>& stored, const QString& text, quint64 number,
                    const std::function<void(bool)>& done);
  QFuture<void> persist(const QString& text);
  void toggleMode();
  void renderMode();
  void showText(const QString& text);

  PageContext ctx_;
  // The window's bars, if they are still there when the page goes.
  QPointer<kit::SnackBarHost> bars_;
  QDate weekStart_;
  WeekNoteKind kind_;
  std::shared_ptr<WeekRepo> repo_;
  kit::Subscription autosave_;
  std::optional<QDateTime> savedAt_;
  bool loaded_ = false;
  bool existed_ = false;
  bool preview_ = false;
  QString savedText_;
  bool toggling_ = false;
  bool refused_ = false;  // the store refused the latest save that answered
  bool shownBefore_ = false;
  quint64 saveCount_ = 0;    // saves started by this visit
  quint64 savedUpTo_ = 0;    // the latest of them that landed
  QString lastSent_;         // the text of the latest save started

  QLabel* saved_ = nullptr;
  QToolButton* mode_ = nullptr;
  QWidget* modeBlank_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* failure_ = nullptr;
  MarkdownPreview* previewView_ = nullptr;
  RuledPaperEditor* editor_ = nullptr;
};
