/*
 * Builds the shared parts of a page: a width-capped, centred column holding an app bar over the
 * body, plus standard buttons, labels, section headings, captioned fields, entry rows and back
 * callbacks. barPage and barAndScroll put a CappedHolder into the page, put the bar first in its
 * column and return the column or a scroll area for the caller to fill. barActions finds that bar
 * again by its object name, so it works only after a barPage call on the same page.
 */
#include "common/widgets/page_scaffold.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/widgets/ink_text.h"
#include "kit/router/router.h"

namespace page_scaffold {

namespace {

// The column the bar and the body share: the page's full width up to the
// cap, centred in what is left. The holder fills the page and places the
// column itself, so the cap holds whatever the column's contents ask for.
class CappedHolder : public QWidget {
 public:
  // The page must not have a layout yet, or Qt ignores this one. The column widget is deliberately
  // kept out of any layout so that resizeEvent alone sets its geometry.
  explicit CappedHolder(QWidget* page) : QWidget(page) {
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    fill->addWidget(this);
    columnWidget = new QWidget(this);
    columnWidget->setObjectName(QStringLiteral("pageColumn"));
    column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }
  // The preferred width never exceeds the cap. The minimum is not capped, so a column that needs
  // more still pushes the page wider.
  QSize sizeHint() const override { return columnWidget->sizeHint().boundedTo(QSize(kBodyMaxWidth, QWIDGETSIZE_MAX)); }
  QSize minimumSizeHint() const override { return columnWidget->minimumSizeHint(); }

  QWidget* columnWidget = nullptr;
  QVBoxLayout* column = nullptr;

 protected:
  // If the cap were 600, a 1000-wide holder would place the column at x 200 with width 600. A
  // holder narrower than the cap gives the column its full width at x 0.
  void resizeEvent(QResizeEvent*) override {
    const int w = std::min(width(), kBodyMaxWidth);
    columnWidget->setGeometry((width() - w) / 2, 0, w, height());
  }
};

// A button laid out by its own layout: QPushButton's size hint knows only
// its text and icon, so without this the two lines would be squeezed.
class LaidOutButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // entryRow installs a layout on this button, and the layout's hint then covers the wrapped title
  // and subtitle. Without a layout the plain button hint is used.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint(); }
};

}  // namespace

// Tab focus only, so a mouse click does not move keyboard focus onto the button.
QPushButton* filledButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  theme::setRole(button, "filled");
  button->setFocusPolicy(Qt::TabFocus);
  button->setMinimumHeight(40);
  return button;
}

// Back sits at the left and next at the right, with a stretch between them. A prefix of "setup"
// gives the object names "setupBack" and "setupNext". The caller connects the clicks.
StepButtons stepButtons(QBoxLayout* into, const QString& prefix, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(20, 10, 20, 16);
  StepButtons buttons{new QPushButton(QStringLiteral("上一步"), parent), new QPushButton(QStringLiteral("下一步"), parent)};
  buttons.back->setObjectName(prefix + QStringLiteral("Back"));
  buttons.next->setObjectName(prefix + QStringLiteral("Next"));
  theme::setRole(buttons.next, "filled");
  for (QPushButton* b : {buttons.back, buttons.next}) {
    b->setFocusPolicy(Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumWidth(112);
  }
  row->addWidget(buttons.back);
  row->addStretch(1);
  row->addWidget(buttons.next);
  into->addLayout(row);
  return buttons;
}

// The tooltip doubles as the accessible name. The 24-pixel ink icon sits inside a fixed 40 by 40
// square.
QToolButton* iconButton(ink_icons::Kind kind, const QString& name, const QString& tooltip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(ink_icons::icon(kind, theme::kInk, 24));
  button->setIconSize(QSize(24, 24));
  button->setFixedSize(40, 40);
  return button;
}

// Plain text, so a title containing markup shows literally.
QWidget* appBar(const QString& title, std::function<void()> onBack, QWidget* parent) {
  auto* label = new QLabel(title);
  label->setTextFormat(Qt::PlainText);
  label->setObjectName(QStringLiteral("pageTitle"));
  theme::serifTitleStyle(theme::kAppBarTitleSize).apply(label);
  return appBar(label, std::move(onBack), parent);
}

// The middle widget is reparented into the bar and gets stretch 1, so widgets later appended
// through barActions sit at the right edge. The left margin narrows from 16 to 8 when a back
// button leads the row. The click lambda owns the callback, and because its context is the bar it
// disconnects when the bar is destroyed.
QWidget* appBar(QWidget* middle, std::function<void()> onBack, QWidget* parent) {
  auto* bar = new QFrame(parent);
  bar->setObjectName(QStringLiteral("appBar"));
  theme::setRole(bar, "appBar");
  bar->setMinimumHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(onBack ? 8 : 16, 8, 16, 8);
  row->setSpacing(4);
  if (onBack) {
    auto* back = new QToolButton(bar);
    back->setText(QStringLiteral("‹"));
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("返回"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setFocusPolicy(Qt::TabFocus);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    theme::setRole(back, "back");
    QObject::connect(back, &QToolButton::clicked, bar, [onBack = std::move(onBack)] { onBack(); });
    row->addWidget(back);
  }
  middle->setParent(bar);
  row->addWidget(middle, 1);
  return bar;
}

// Fills the page's own background behind the margins beside the capped column. The returned column
// already holds the bar, so the body is added after it.
QVBoxLayout* barPage(QWidget* page, const QString& title, std::function<void()> onBack) {
  page->setAutoFillBackground(true);
  auto* holder = new CappedHolder(page);
  holder->column->addWidget(appBar(title, std::move(onBack), holder->columnWidget));
  return holder->column;
}

// The search is recursive and returns the first frame named "appBar". It returns null when the
// page was not built with barPage or the bar layout is not a row.
QHBoxLayout* barActions(QWidget* page) {
  auto* bar = page->findChild<QFrame*>(QStringLiteral("appBar"));
  return bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr;
}

QVBoxLayout* barPage(QWidget* page, QWidget* middle, std::function<void()> onBack) {
  page->setAutoFillBackground(true);
  auto* holder = new CappedHolder(page);
  holder->column->addWidget(appBar(middle, std::move(onBack), holder->columnWidget));
  return holder->column;
}

// Widget-resizable makes the content follow the viewport's width, and the horizontal bar is off.
// The content may be null and set later.
QScrollArea* scrollArea(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The page's controls take focus and the area scrolls to the focused one;
  // a stop on the area itself would be a nameless one.
  scroll->setFocusPolicy(Qt::NoFocus);
  if (content) scroll->setWidget(content);
  return scroll;
}

// The area is parented to the capped column widget and takes stretch 1 below the bar. Its content
// is left for the caller.
QScrollArea* barAndScroll(QWidget* page, const QString& title, std::function<void()> onBack) {
  QVBoxLayout* column = barPage(page, title, std::move(onBack));
  auto* scroll = scrollArea(nullptr, column->parentWidget());
  column->addWidget(scroll, 1);
  return scroll;
}

// The router is captured by reference, so it must outlive the callback. At the root of the stack
// nothing happens.
std::function<void()> back(kit::Router& router) {
  return [&router] {
    if (router.canPop()) router.pop();
  };
}

// Like back, except that at the root of the stack it navigates to "/more" instead of doing
// nothing.
std::function<void()> backOrMore(kit::Router& router) {
  return [&router] {
    if (router.canPop()) {
      router.pop();
    } else {
      router.go(QStringLiteral("/more"));
    }
  };
}

// A range of 0 to 0 turns the bar into a busy indicator. It is centred in the pane.
QWidget* loadingPane(QWidget* parent) {
  auto* pane = new QWidget(parent);
  auto* l = new QVBoxLayout(pane);
  auto* line = new QProgressBar(pane);
  line->setRange(0, 0);
  line->setTextVisible(false);
  line->setFixedSize(120, 4);
  line->setAccessibleName(QStringLiteral("加载中"));
  l->addWidget(line, 0, Qt::AlignCenter);
  return pane;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// Unlike plainLabel, this label does not wrap.
QLabel* serifLabel(const QString& text, double size, QWidget* parent, const QColor& color, int weight) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  theme::serifTitleStyle(size, color, weight).apply(label);
  return label;
}

// The title takes the stretch, an optional trailing widget sits at the right, and a divider runs
// under both.
QWidget* sectionHeading(const QString& title, QWidget* trailing, QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(16, 14, 12, 4);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->addWidget(serifLabel(title, 16, header), 1);
  if (trailing) row->addWidget(trailing);
  column->addLayout(row);
  column->addWidget(theme::makeDivider(Qt::Horizontal, header));
  return header;
}

QLabel* sectionHeader(const QString& text, QWidget* parent, const QColor& color) {
  auto* label = ink_text::label(text, 13, color, parent);
  label->setObjectName(QStringLiteral("sectionHeader"));
  label->setContentsMargins(16, 16, 16, 4);
  return label;
}

// The caption and note start empty and are filled through the setters, so the constructor and
// later updates keep the accessible name and description in step. The field is reparented here,
// and the buddy link lets the caption's mnemonic focus it.
FieldBlock::FieldBlock(const QString& caption, QLineEdit* field, const QString& note, QWidget* parent)
    : QWidget(parent), field_(field) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  caption_ = plainLabel(QString(), this);
  theme::setRole(caption_, "secondary");
  col->addWidget(caption_);
  field_->setParent(this);
  field_->setMinimumHeight(36);
  caption_->setBuddy(field_);
  col->addWidget(field_);
  note_ = ink_text::label(QString(), 12, theme::kFadedInk, this);
  note_->setWordWrap(true);
  col->addWidget(note_);
  setCaption(caption);
  setNote(note);
}

void FieldBlock::setCaption(const QString& caption) {
  caption_->setText(caption);
  field_->setAccessibleName(caption);
}

// An empty note hides its label so that no blank gap remains under the field.
void FieldBlock::setNote(const QString& note) {
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
  field_->setAccessibleDescription(note);
}

// Every child ignores the mouse, so a click on the icon or either text still reaches the button.
// The subtitle is faded only when the colour is ink; any other colour is kept as given.
// LaidOutButton lets the row grow with wrapped text, with a minimum height of 60.
QPushButton* entryRow(const QString& title, const QString& subtitle, QWidget* parent, const QColor& color,
                      const QPixmap& icon) {
  auto* row = new LaidOutButton(parent);
  row->setAccessibleName(title);
  row->setAccessibleDescription(subtitle);
  row->setFocusPolicy(Qt::TabFocus);
  row->setFlat(true);
  row->setCursor(Qt::PointingHandCursor);
  theme::setRole(row, "entry");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(16);
  if (!icon.isNull()) {
    auto* glyph = new QLabel(row);
    glyph->setPixmap(icon);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(glyph);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* t = ink_text::label(title, 15, color, row);
  t->setWordWrap(true);
  t->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* s = ink_text::label(subtitle, 12, color == theme::kInk ? theme::kFadedInk : color, row);
  s->setWordWrap(true);
  s->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(t);
  texts->addWidget(s);
  layout->addLayout(texts, 1);
  row->setMinimumHeight(60);
  return row;
}

}  // namespace page_scaffold
