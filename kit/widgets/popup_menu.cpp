/*
 * Builds a frameless Qt::Popup that stacks entry rows and dividers in a vertical layout, keeps the
 * one open menu in a static guarded pointer, and turns a row's click, key or accessible Press into
 * triggered() followed by closed(). Each EntryRow keeps its value and a guarded pointer to the
 * menu and calls choose(), which closes the menu before emitting. hideEvent covers a plain
 * dismissal. The chosen_ and closedSent_ flags make closed() go out once per menu and triggered()
 * at most once. WA_DeleteOnClose makes close() delete the menu.
 */
#include "kit/widgets/popup_menu.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "kit/widgets/pressable.h"

namespace kit {

// Guarded, so it reads null once the menu it names is destroyed.
QPointer<PopupMenu> PopupMenu::current_;

namespace {

// One clickable line of the menu.
class EntryRow : public QWidget {
 public:
  EntryRow(PopupMenu* menu, const PopupMenuEntry& entry) : QWidget(menu), menu_(menu), value_(entry.value) {
    // Named "<menu name>.<value>" now; popup() renames rows in case the menu's own name changes
    // later.
    setObjectName(menu->objectName() + QLatin1Char('.') + entry.value);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 20, 8);
    row->setSpacing(10);
    auto* glyph = new QLabel(entry.glyph, this);
    glyph->setTextFormat(Qt::PlainText);
    glyph->setFixedWidth(24);
    glyph->setAlignment(Qt::AlignCenter);
    QFont glyphFont = glyph->font();
    glyphFont.setPixelSize(16);
    glyphFont.setBold(true);
    glyph->setFont(glyphFont);
    // QColor::name() gives #rrggbb, so any alpha in the glyph or label colour is dropped.
    glyph->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(entry.glyphColor.name()));
    auto* label = new QLabel(entry.label, this);
    label->setTextFormat(Qt::PlainText);
    QFont labelFont = label->font();
    labelFont.setPixelSize(15);
    label->setFont(labelFont);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(entry.labelColor.name()));
    row->addWidget(glyph);
    row->addWidget(label, 1);
    setAccessibleName(entry.label);
    // Return, Enter, Space and the accessible Press action all reach choose() the way a click
    // does.
    makePressable(this, [this] {
      if (menu_) menu_->choose(value_);
    }, QAccessible::MenuItem);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The click counts only if the button is released inside the row, so dragging off a row
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && menu_) {
      menu_->choose(value_);
    }
  }
  void enterEvent(QEnterEvent*) override {
    // A row's own style sheet paints the hover shade; leaveEvent clears it.
    setStyleSheet(QStringLiteral("background: rgba(0,0,0,14);"));
    setAttribute(Qt::WA_StyledBackground, true);
  }
  void leaveEvent(QEvent*) override { setStyleSheet(QString()); }

 private:
  QPointer<PopupMenu> menu_;
  QString value_;
};

}  // namespace

PopupMenu::PopupMenu(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("popupMenu"));
  // close() deletes the menu, so each menu is opened once.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_StyledBackground, true);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 6, 0, 6);
  layout_->setSpacing(0);
  setBackground(QColor(0xEF, 0xE7, 0xD5));
}

PopupMenu::~PopupMenu() {
  if (current_ == this) current_ = nullptr;
}

void PopupMenu::setBackground(const QColor& color) {
  // kit--PopupMenu is the style-sheet selector for kit::PopupMenu. The border takes dividerColor_
  // as it is now, so a later setDividerColor changes only dividers added after it until
  // setBackground runs again.
  setStyleSheet(QStringLiteral("kit--PopupMenu { background: %1; border: 1px solid %2; border-radius: 8px; }")
                    .arg(color.name(), dividerColor_.name()));
}

void PopupMenu::addEntry(const PopupMenuEntry& entry) {
  // choose() accepts only values in this list.
  values_.append(entry.value);
  layout_->addWidget(new EntryRow(this, entry));
}

void PopupMenu::addDivider() {
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(dividerColor_.name()));
  auto* wrap = new QWidget(this);
  auto* l = new QVBoxLayout(wrap);
  // The wrapper gives each divider 4 pixels of space above and below the line.
  l->setContentsMargins(0, 4, 0, 4);
  l->addWidget(line);
  layout_->addWidget(wrap);
}

QWidget* PopupMenu::entryWidget(const QString& value) const {
  // The name is built from the menu's current name, and only direct children are searched.
  return findChild<QWidget*>(objectName() + QLatin1Char('.') + value, Qt::FindDirectChildrenOnly);
}

void PopupMenu::popup(const QPoint& globalPos) {
  // Entry names follow the menu's name, which the owner may have set after
  // adding them.
  for (QObject* child : children()) {
    if (auto* row = dynamic_cast<EntryRow*>(child)) {
      const QString name = row->objectName();
      // Everything after the first dot is the value, so a value that itself has dots keeps them.
      const QString value = name.mid(name.indexOf(QLatin1Char('.')) + 1);
      row->setObjectName(objectName() + QLatin1Char('.') + value);
    }
  }
  // Only one pop-up is open at a time: any other open menu is closed first.
  if (current_ && current_ != this) current_->close();
  current_ = this;
  adjustSize();
  QPoint pos = globalPos;
  if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    const QRect area = screen->availableGeometry();
    // qMax keeps the bounds ordered when the menu is larger than the screen area, which pins it to
    // the left or top edge. Example: area 0 to 1919, width 300, x 1800 gives x 1619.
    pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - width())));
    pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() - height())));
  }
  move(pos);
  show();
  // Keys go to the entries: Up and Down (or Tab) move, Enter and Space choose.
  for (QObject* child : children()) {
    if (auto* row = dynamic_cast<EntryRow*>(child)) {
      // Only the first row takes the focus; Up, Down and Tab then move between rows.
      row->setFocus(Qt::PopupFocusReason);
      break;
    }
  }
}

void PopupMenu::choose(const QString& value) {
  // A second choice, or a value no entry has, is ignored.
  if (chosen_ || !values_.contains(value)) return;
  chosen_ = true;
  // A slot connected to triggered may delete the menu; the guard keeps closed() from being emitted
  // by a destroyed object.
  QPointer<PopupMenu> self(this);
  // Closed first, so that what the choice opens (a sheet, another menu)
  // is not swallowed by this pop-up's grab.
  close();
  emit triggered(value);
  // close() has already run hideEvent, which held closed() back because chosen_ was set; it is
  // sent here, after triggered().
  if (self && !closedSent_) {
    closedSent_ = true;
    emit closed();
  }
}

void PopupMenu::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  // Cleared on hide as well as in the destructor, because the deletion close() asks for comes
  // later.
  if (current_ == this) current_ = nullptr;
  // A choice reports closed() after triggered(); a plain dismissal now.
  if (!chosen_ && !closedSent_) {
    closedSent_ = true;
    emit closed();
  }
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape is a plain dismissal: hideEvent emits closed() without triggered().
    close();
    return;
  }
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
    // Only the rows take the focus (makePressable gives them Tab focus), so dividers are skipped.
    focusNextPrevChild(event->key() == Qt::Key_Down);
    return;
  }
  QFrame::keyPressEvent(event);
}

PopupMenu* PopupMenu::current() { return current_; }

}  // namespace kit
