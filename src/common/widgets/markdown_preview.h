#pragma once
// Markdown rendered in the ink style: the preview mode of the week-note,
// journal and appendix editors.
//
// The text is GitHub-flavoured Markdown with raw HTML switched off: note text
// also arrives by sync, so a tag stays visible text and can never pull in an
// image, a style or a script. A single line break inside a paragraph shows as
// a space; an empty line starts a new paragraph. The insets are the ruled
// editor's (20 left and right, 12 top, 32 bottom), so switching between
// editing and preview keeps the text in place. The text is not selectable.
//
// Links are followed by a click, or by Tab to the link and Enter:
//   "appendix://<uuid>"    the appendix callback gets the uuid exactly as
//                          written (upper case stays upper case); nothing
//                          happens without a callback;
//   http, https, mailto    opened in the user's own application through the
//                          host's URL opener (engine channel "url_launcher");
//   anything else          nothing, like a target that does not parse or an
//                          opener that fails: silently.
#include <QString>
#include <QWidget>
#include <functional>

class QTextBrowser;

class MarkdownPreview : public QWidget {
  Q_OBJECT
 public:
  explicit MarkdownPreview(QWidget* parent = nullptr);

  // Renders `markdown`; blank text (after trimming) shows the empty text.
  void setMarkdown(const QString& markdown);
  const QString& markdown() const { return markdown_; }

  // Shown in faded ink, 20 from the sides and 16 from top and bottom, while
  // the Markdown is blank.
  void setEmptyText(const QString& text);
  const QString& emptyText() const { return emptyText_; }

  // Receives the uuid of a tapped "appendix://" link; called from the event
  // loop after the tap, so it may close the page that holds this preview.
  void setOnAppendixLink(std::function<void(const QString& uuid)> onAppendixLink);

 private:
  void render();
  void openLink(const QString& target);

  QString markdown_;
  QString emptyText_;
  std::function<void(const QString&)> onAppendixLink_;
  QTextBrowser* view_ = nullptr;
};
