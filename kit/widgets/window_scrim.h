#pragma once
// The dimmed layer a dialog drawn inside its window stands on, rather than a
// window of the window manager's (no title bar, nothing behind reachable).
//
//   auto* scrim = new kit::WindowScrim(window, dialog, QStringLiteral("dialogScrim"), [dialog] { place(dialog); });
//   scrim->open();
//
// It covers the window and follows its size (calling `place` after each
// change, so the dialog can centre itself), takes every tap (one outside the
// dialog rejects it), and is the modal layer assistive technology meets
// alone while it shows.
#include <QPointer>
#include <QWidget>
#include <functional>

class QDialog;

namespace kit {

class WindowScrim : public QWidget {
 public:
  // Parents `dialog` to the new scrim over `window`.
  WindowScrim(QWidget* window, QDialog* dialog, const QString& objectName, std::function<void()> place);

  // Shows the scrim with the dialog on it, above everything else in the window.
  void open();
  // Hides the scrim and lets it go, the dialog with it, once the answer has
  // been delivered.
  void close();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QDialog> dialog_;
  std::function<void()> place_;
};

// Tab and Shift+Tab among `panel`'s own controls, wrapping round: the page
// under a scrim cannot be reached. Always handled (true).
bool cycleFocusWithin(QWidget* panel, bool next);

}  // namespace kit
