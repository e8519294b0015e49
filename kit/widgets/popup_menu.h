#pragma once
// A small pop-up menu of entries, each a glyph column and a label, with
// dividers between groups. It opens without a nested event loop: popup()
// returns at once, triggered() reports the chosen entry, and closed() follows
// every opening, chosen or not. The menu deletes itself once closed.
//
// Each entry is a child widget named "<menu object name>.<value>", so tests
// and accessibility tools can reach it by name.
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>

class QVBoxLayout;

namespace kit {

struct PopupMenuEntry {
  QString value;
  QString glyph;
  QColor glyphColor;
  QString label;
  QColor labelColor;
};

class PopupMenu : public QFrame {
  Q_OBJECT
 public:
  explicit PopupMenu(QWidget* parent = nullptr);
  ~PopupMenu() override;

  void setBackground(const QColor& color);
  void setDividerColor(const QColor& color) { dividerColor_ = color; }
  void addEntry(const PopupMenuEntry& entry);
  void addDivider();

  // Shows the menu with its top-left corner at `globalPos`, kept inside the screen.
  void popup(const QPoint& globalPos);
  // Chooses `value` as a click on its entry would (keyboard, tests).
  void choose(const QString& value);
  QStringList values() const { return values_; }
  QWidget* entryWidget(const QString& value) const;

  // The menu now open, if any (one pop-up at a time, as Qt allows).
  static PopupMenu* current();

 signals:
  void triggered(const QString& value);
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QVBoxLayout* layout_ = nullptr;
  QStringList values_;
  QColor dividerColor_{0xD8, 0xCD, 0xB8};
  bool chosen_ = false;
  bool closedSent_ = false;
  static QPointer<PopupMenu> current_;
};

}  // namespace kit
