/*
 * Builders for the account pages' shared widgets: literal-text labels, an app bar with a back
 * arrow, a page laid out as that bar over a vertical scroll area, a line edit wrapped with a
 * caption and optional note, a filled button that swaps its label for a spinning arc, tappable
 * two-line entries, section headers and a callback-driven two-button dialog. Widgets are created
 * with the given parent, so Qt's parent ownership frees them. BusyButton keeps its label apart
 * from its shown text so it can blank the text while busy and restore it afterwards.
 */
#include "features/account/account_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/theme/theme.h"

namespace account_widgets {

// Plain text makes markup-like input such as "<b>" show literally; wrapping is on by default, and
// callers like appBar turn it off.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QWidget* appBar(const QString& title, std::function<void()> onBack, QWidget* parent) {
  auto* bar = new QFrame(parent);
  theme::setRole(bar, "appBar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 16, 8);
  auto* back = new QToolButton(bar);
  back->setText(QStringLiteral("‹"));
  back->setObjectName(QStringLiteral("backButton"));
  back->setFocusPolicy(Qt::NoFocus);
  back->setAutoRaise(true);
  back->setStyleSheet(QStringLiteral("font-size: 24px; padding: 0 8px;"));
  // The lambda owns onBack; using bar as the connection context ends the connection when the bar
  // is destroyed.
  QObject::connect(back, &QToolButton::clicked, bar, [onBack = std::move(onBack)] { onBack(); });
  row->addWidget(back);
  auto* label = plainLabel(title, bar);
  label->setWordWrap(false);
  theme::serifTitleStyle(theme::kAppBarTitleSize).apply(label);
  row->addWidget(label, 1);
  return bar;
}

// The zero-margin, zero-spacing column keeps the bar flush with the page edges, and stretch 1
// gives the scroll area all remaining height.
QScrollArea* barAndScroll(QWidget* page, const QString& title, std::function<void()> onBack) {
  page->setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(appBar(title, std::move(onBack), page));
  auto* scroll = new QScrollArea(page);
  // A resizable widget follows the viewport width; with the horizontal bar always off, the body
  // must fit that width.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll, 1);
  return scroll;
}

// The field is reparented into the block. The caption starts empty and is reached only through
// *caption, and the note label is created only when a note pointer is given.
QWidget* fieldBlock(QLineEdit* field, QLabel** caption, QLabel** note, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* col = new QVBoxLayout(block);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* title = plainLabel(QString(), block);
  theme::setRole(title, "secondary");
  col->addWidget(title);
  field->setParent(block);
  field->setMinimumHeight(36);
  col->addWidget(field);
  if (caption) *caption = title;
  if (note) {
    auto* n = plainLabel(QString(), block);
    theme::setRole(n, "secondary");
    n->setStyleSheet(QStringLiteral("font-size: 12px;"));
    col->addWidget(n);
    *note = n;
  }
  return block;
}

// The animation counts 0 to 360 over 900 ms, and a loop count of -1 repeats it until stop(); each
// value change repaints, so paintEvent redraws the arc at the new angle.
BusyButton::BusyButton(QWidget* parent) : QPushButton(parent), spin_(new QVariantAnimation(this)) {
  theme::setRole(this, "filled");
  setFocusPolicy(Qt::NoFocus);
  setMinimumHeight(44);
  spin_->setStartValue(0);
  spin_->setEndValue(360);
  spin_->setDuration(900);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// While busy, the label is only stored; setBusy(false) puts it back as the text.
void BusyButton::setLabel(const QString& label) {
  label_ = label;
  if (!busy_) setText(label_);
}

// Disabling blocks a second click while busy, and blanking the text keeps the ring from being
// drawn over the label.
void BusyButton::setBusy(bool busy) {
  busy_ = busy;
  setEnabled(!busy);
  setText(busy ? QString() : label_);
  if (busy) {
    spin_->start();
  } else {
    spin_->stop();
  }
  update();
}

void BusyButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (!busy_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int d = 18;
  // For an 18 px ring on a 200x44 button, the top-left corner is (91, 13), which centres the ring.
  QRectF ring((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  p.setPen(QPen(theme::kSealRed, 2.2, Qt::SolidLine, Qt::RoundCap));
  // Qt arc angles are in sixteenths of a degree. A value of 90 gives start -1440, that is -90
  // degrees, and the span 270*16 draws three quarters of a circle, so the gap turns as the value
  // grows.
  const int start = -spin_->currentValue().toInt() * 16;
  p.drawArc(ring, start, 270 * 16);
}

namespace {

// A button laid out by its own layout: QPushButton's size hint knows only
// its text and icon, so without this the two lines would be squeezed.
class LaidOutButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // Without a layout, the normal text-and-icon hints are used.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint(); }
};

}  // namespace

// The row is a flat button holding a two-label column. Both labels let mouse events through so a
// click anywhere reaches the button, and the subtitle uses faded ink when the colour is kInk,
// otherwise the title's colour.
QPushButton* entryRow(const QString& title, const QString& subtitle, const QColor& color, QWidget* parent) {
  auto* row = new LaidOutButton(parent);
  row->setFocusPolicy(Qt::NoFocus);
  row->setFlat(true);
  row->setCursor(Qt::PointingHandCursor);
  row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"
                                    "QPushButton:hover { background: rgba(0,0,0,0.03); }"));
  auto* col = new QVBoxLayout(row);
  col->setContentsMargins(16, 10, 16, 10);
  col->setSpacing(2);
  auto* t = plainLabel(title, row);
  t->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(color.name()));
  t->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* s = plainLabel(subtitle, row);
  s->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(color == theme::kInk ? theme::kFadedInk.name() : color.name()));
  s->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(t);
  col->addWidget(s);
  row->setMinimumHeight(60);
  return row;
}

QLabel* sectionHeader(const QString& text, const QColor& color, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; padding: 16px 16px 4px 16px;").arg(color.name()));
  return label;
}

void confirm(QWidget* parent, const QString& title, const QString& text, const QString& cancel, const QString& accept,
             bool danger, std::function<void(bool)> done) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);
  // open() shows the box window-modal and returns at once, so the answer comes only through done;
  // WA_DeleteOnClose frees the box after it closes.
  box->setAttribute(Qt::WA_DeleteOnClose);
  auto* no = box->addButton(cancel, QMessageBox::RejectRole);
  auto* yes = box->addButton(accept, QMessageBox::AcceptRole);
  no->setFocusPolicy(Qt::NoFocus);
  yes->setFocusPolicy(Qt::NoFocus);
  if (danger) yes->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kErrorRed.name()));
  box->setEscapeButton(no);
  // Answered once: a button, or the dialog going away any other way.
  auto answered = std::make_shared<bool>(false);
  // Both lambdas copy the same shared flag, so whichever of buttonClicked or finished fires first
  // calls done and the other is ignored.
  auto finish = [answered, done](bool accepted) {
    if (*answered) return;
    *answered = true;
    done(accepted);
  };
  // A QPointer compare gives false, not a stale match, if the accept button is already gone.
  QPointer<QAbstractButton> yesGuard(yes);
  QObject::connect(box, &QMessageBox::buttonClicked, box,
                   [finish, yesGuard](QAbstractButton* clicked) { finish(clicked == yesGuard.data()); });
  // Escape goes to the cancel button and closing the window ends the dialog; either way this
  // reports false if no button answered first.
  QObject::connect(box, &QDialog::finished, box, [finish] { finish(false); });
  box->open();
}

}  // namespace account_widgets
