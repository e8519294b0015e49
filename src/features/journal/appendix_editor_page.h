#pragma once
// "/appendix/:id" (full screen): one appendix page, the long form of
// something its journal day only mentions. The content saves on its own
// 800 ms after the last key; the title renames; the page deletes with an
// undo; the header leads back to its day. Like the journal editor it saves
// when another page covers it and reads the page again when it is back on
// top with nothing unsaved.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "common/page_context.h"
#include "features/journal/editor_parts.h"

class AppendixRepo;
class AutosaveDraft;
class MarkdownPreview;
class QLabel;
class QPushButton;
class QToolButton;
class RuledPaperEditor;
class TapArea;
namespace kit {
class ElidedLabel;
class SnackBarHost;
}  // namespace kit

namespace appendix_editor {

// Opens the live page with `uuid` (an appendix link's target); a page that
// is gone says "附页已删除" and stays where it is. Nothing when `context`
// has gone meanwhile.
void openAppendixByUuid(QWidget* context, const PageContext& ctx, const QString& uuid);

// "来自 5月8日 记事" (the editor's header) and "来自 2024年5月8日 记事" (the list).
QString sourceLabel(QDate journalDate, bool withYear);

}  // namespace appendix_editor

class AppendixEditorPage : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { Loading, Failed, Missing, Editing, Preview };

  AppendixEditorPage(const PageContext& ctx, qint64 pageId, QWidget* parent = nullptr);
  ~AppendixEditorPage() override;

  qint64 pageId() const { return pageId_; }
  Mode mode() const { return mode_; }
  QString shownTitle() const { return title_; }
  RuledPaperEditor* editor() const { return panes_.editor; }
  MarkdownPreview* preview() const { return panes_.preview; }
  QToolButton* modeToggle() const { return toggle_; }
  QToolButton* menuButton() const { return menu_; }
  QPushButton* sourceLink() const { return source_; }
  QLabel* savedLabel() const { return saved_; }
  QLabel* missingLabel() const { return panes_.message; }
  AutosaveDraft* draft() const { return draft_; }

  void toggleMode();
  void rename();
  void remove();
  void openMenu();
  void openSourceDay();

 private:
  void load();
  void reloadIfUnchanged();
  void showPage(const QString& title, QDate journalDate, const QString& content, bool wantsPreview);
  void render();
  void reportFailure(const QString& lead, const QString& message);

  PageContext ctx_;
  qint64 pageId_;
  std::shared_ptr<AppendixRepo> repo_;
  QPointer<kit::SnackBarHost> bars_;
  Mode mode_ = Mode::Loading;
  bool deleting_ = false;
  QString title_;
  QDate journalDate_;

  AutosaveDraft* draft_ = nullptr;
  QObject* visibility_ = nullptr;
  QLabel* barTitle_ = nullptr;
  TapArea* titleButton_ = nullptr;
  kit::ElidedLabel* titleText_ = nullptr;
  QToolButton* toggle_ = nullptr;
  QToolButton* menu_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* headerDivider_ = nullptr;
  QPushButton* source_ = nullptr;
  QLabel* saved_ = nullptr;
  editor_parts::EditorPanes panes_;
};
