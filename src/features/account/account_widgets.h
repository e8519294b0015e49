#pragma once
// Small pieces the two account pages share: the app bar, plain labels,
// labelled fields, the filled button with a progress ring, tappable entries
// and a dialog that answers through a callback (no nested event loop).
#include <QPushButton>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVariantAnimation;
class QWidget;

namespace account_widgets {

QLabel* plainLabel(const QString& text, QWidget* parent);
// The bar with a back arrow ("‹") that calls `onBack`, and the title.
QWidget* appBar(const QString& title, std::function<void()> onBack, QWidget* parent);
// Lays `page` out as that bar over a frameless, vertically scrolling area
// and returns the area; the page builds its body and hands it to
// `setWidget`.
QScrollArea* barAndScroll(QWidget* page, const QString& title, std::function<void()> onBack);

// A caption above the field and an optional note under it; the caption and
// note labels are returned through the pointers so a page can relabel them.
QWidget* fieldBlock(QLineEdit* field, QLabel** caption, QLabel** note, QWidget* parent);

// A filled button that can show a small spinning ring in place of its label.
class BusyButton : public QPushButton {
  Q_OBJECT
 public:
  explicit BusyButton(QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setBusy(bool busy);
  bool busy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  bool busy_ = false;
  QVariantAnimation* spin_;
};

// A full-width entry: title and a line under it, in `color`.
QPushButton* entryRow(const QString& title, const QString& subtitle, const QColor& color, QWidget* parent);
QLabel* sectionHeader(const QString& text, const QColor& color, QWidget* parent);

// A two-button dialog. `done(true)` only for the accepting button; closing or
// dismissing it answers false. `danger` paints the accepting button red.
void confirm(QWidget* parent, const QString& title, const QString& text, const QString& cancel, const QString& accept,
             bool danger, std::function<void(bool)> done);

}  // namespace account_widgets
