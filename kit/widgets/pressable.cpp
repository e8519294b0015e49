/*
 * Lets any widget act as a button for the keyboard and for assistive technology, and draws a focus
 * ring for keyboard users. makePressable attaches a Pressable child object, found again through a
 * widget property, that turns Return, Enter and Space into its press callback. A factory installed
 * once gives assistive tools a PressableAccessible for such widgets, with a name taken from the
 * widget's labels, a Press action and a checked state from setPressableChecked.
 * installKeyboardAccess adds one application-wide filter that remembers whether the focus last
 * came from keys or the mouse. That filter moves a single FocusMark onto the keyboard-focused
 * widget and lets Enter click plain focused buttons.
 */
#include "kit/widgets/pressable.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "kit/widgets/elided_label.h"

namespace kit {

namespace {

constexpr const char* kPressableProperty = "kitPressable";
constexpr const char* kCheckedProperty = "kitPressableChecked";

// Held by the widget it serves (a child object, so it goes with it).
class Pressable final : public QObject {
 public:
  // As a child of the widget it is deleted with it, and the event filter goes with it.
  Pressable(QWidget* widget, std::function<void()> press, QAccessible::Role role)
      : QObject(widget), press_(std::move(press)), role_(role) {
    widget->installEventFilter(this);
  }
  QAccessible::Role role() const { return role_; }
  void press() {
    if (press_) press_();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    // Shift is allowed; Ctrl, Alt or Meta leave the key to the widget.
    if (!activates || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
      return QObject::eventFilter(watched, event);
    }
    // An auto-repeated key is swallowed without pressing, so holding the key fires once. Returning
    // true keeps the widget's own handling of the key from also running.
    if (!key->isAutoRepeat()) press();
    return true;
  }

 private:
  std::function<void()> press_;
  QAccessible::Role role_;
};

Pressable* pressableOf(QObject* object) {
  // The property holds a QObject pointer; the cast gives null for a widget without one or for a
  // null object.
  return dynamic_cast<Pressable*>(object ? object->property(kPressableProperty).value<QObject*>() : nullptr);
}

class PressableAccessible final : public QAccessibleWidget {
 public:
  PressableAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  QString text(QAccessible::Text t) const override {
    // Falls back from the accessible name to the texts of the labels inside, then to the tooltip.
    // Example: a row with labels "Wi-Fi" and "On" and no name reads "Wi-Fi On".
    if (t == QAccessible::Name) {
      QString name = widget()->accessibleName();
      if (name.isEmpty()) name = visibleText(widget());
      if (name.isEmpty()) name = widget()->toolTip();
      return name;
    }
    if (t == QAccessible::Description) {
      if (!widget()->accessibleDescription().isEmpty()) return widget()->accessibleDescription();
      const QString tip = widget()->toolTip();
      // A tooltip that only repeats the name is left out, so it is not read twice.
      return tip == text(QAccessible::Name) ? QString() : tip;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::Role role() const override {
    // Any widget ever passed to setPressableChecked reports as a radio button, whether checked or
    // not.
    return widget()->property(kCheckedProperty).isValid() ? QAccessible::RadioButton : QAccessibleWidget::role();
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable()) {
      s.checkable = true;
      s.checked = button->isChecked();
      // For a checkable button, selected mirrors checked.
      s.selected = button->isChecked();
    } else if (const QVariant checked = widget()->property(kCheckedProperty); checked.isValid()) {
      s.checkable = true;
      s.checked = checked.toBool();
    }
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    // Press is offered only while the widget is enabled, ahead of the base class's actions.
    if (widget()->isEnabled()) names << pressAction();
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action != pressAction()) return QAccessibleWidget::doAction(action);
    if (!widget()->isEnabled()) return;
    // After the caller's own call returns, as a click would arrive: what the
    // press does may close the very widget it was asked of.
    if (QPointer<Pressable> target = pressableOf(widget())) {
      QMetaObject::invokeMethod(
          target, [target] { if (target) target->press(); }, Qt::QueuedConnection);
    }
  }

  QStringList keyBindingsForAction(const QString& action) const override {
    // The same keys the Pressable filter handles.
    if (action == pressAction()) return {QStringLiteral("Return"), QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(action);
  }
};

QAccessibleInterface* pressableFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // A null result leaves other widgets to Qt's own interfaces.
  if (!widget) return nullptr;
  if (Pressable* p = pressableOf(widget)) return new PressableAccessible(widget, p->role());
  return nullptr;
}

// Walks the whole subtree. isHidden is used rather than visibility, so texts count even before the
// window is shown.
void collectTexts(const QWidget* widget, QStringList& out) {
  for (QObject* child : widget->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || w->isHidden()) continue;
    // A control inside says its own name; its text is not this one's.
    if (pressableOf(w) || qobject_cast<QAbstractButton*>(w)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty()) out << label->text();
    } else if (auto* elided = qobject_cast<ElidedLabel*>(w)) {
      if (!elided->text().isEmpty()) out << elided->text();
    }
    collectTexts(w, out);
  }
}

// ---- the focus mark ----------------------------------------------------------

// Drawn over the focused widget, inside its own edge, so a parent that clips
// at that edge (a bar, a row) still shows all of it.
class FocusMark final : public QWidget {
 public:
  // WA_NoChildEventsForParent keeps the reparenting in setWidget from sending the ChildAdded that
  // the filter below answers with raise().
  explicit FocusMark(const FocusMarkStyle& style) : style_(style) {
    setObjectName(QStringLiteral("kitFocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoChildEventsForParent, true);
    setFocusPolicy(Qt::NoFocus);
  }
  QWidget* widget() const { return target_; }
  void setWidget(QWidget* target) {
    // The filter moves with the mark: only the current target is watched.
    if (target_) target_->removeEventFilter(this);
    target_ = target;
    if (!target) {
      hide();
      return;
    }
    // As a child of its target, the mark is clipped to it and moves with it; raise() puts it above
    // the target's own children.
    setParent(target);
    target->installEventFilter(this);
    setGeometry(target->rect());
    show();
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == target_ && event->type() == QEvent::Resize) setGeometry(target_->rect());
    // A child added later would cover the ring, so the mark is raised again.
    if (watched == target_ && event->type() == QEvent::ChildAdded) raise();
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    // The ring is inset by half the stroke so the whole stroke stays inside the widget; a stroke 2
    // wide is inset by 1.
    const qreal half = style_.width / 2;
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    qreal radius = style_.radius;
    const QVariant own = target_ ? target_->property("focusMarkRadius") : QVariant();
    if (own.isValid()) {
      radius = own.toReal();
    } else if (qAbs(width() - height()) <= 4 && qMax(width(), height()) <= 48) {
      radius = qMin(ring.width(), ring.height()) / 2;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(style_.color, style_.width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(ring, radius, radius);
  }

 private:
  FocusMarkStyle style_;
  QPointer<QWidget> target_;
};

// A widget can also opt out by setting the kitNoFocusMark property.
bool showsItsOwnFocus(const QWidget* w) {
  // Text fields show a caret and a coloured underline; windows and pop-ups
  // hold the focus only to pass keys on.
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) || w->isWindow() ||
         w->property("kitNoFocusMark").toBool();
}

class KeyboardAccess final : public QObject {
 public:
  // A child of the application and a filter on all of its events.
  KeyboardAccess(QApplication& app, const FocusMarkStyle& style) : QObject(&app), style_(style) {
    app.installEventFilter(this);
  }

  QWidget* marked() const { return mark_ && mark_->isVisible() ? mark_->widget() : nullptr; }
  static QPointer<KeyboardAccess>& instance() {
    // One per application; the guarded pointer empties if it is deleted.
    static QPointer<KeyboardAccess> access;
    return access;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus moved for other reasons (a window activated, a pop-up) keeps the last mode, so a
        // window regained after keyboard use shows the mark again.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
          keyboard_ = true;
        } else if (reason == Qt::MouseFocusReason) {
          keyboard_ = false;
        }
        markIf(w);
        break;
      }
      case QEvent::FocusOut:
        // Only losing the focus on the marked widget removes the mark.
        if (mark_ && mark_->widget() == watched) unmark();
        break;
      case QEvent::MouseButtonPress:
        // Any mouse press anywhere switches to mouse mode and hides the mark.
        keyboard_ = false;
        unmark();
        break;
      case QEvent::KeyPress: {
        // Enter does what Space does on a focused button; a dialog's default
        // button keeps Qt's own handling.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) break;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // Pressable buttons are left to their own filter, so Enter does not press them twice.
        if (!button || !button->hasFocus() || !button->isEnabled() || pressableOf(button)) break;
        if (auto* push = qobject_cast<QPushButton*>(button); push && (push->isDefault() || push->autoDefault())) break;
        // A repeated Enter is swallowed without clicking, as in Pressable.
        if (!key->isAutoRepeat()) button->click();
        return true;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void markIf(QWidget* w) {
    // A top-level widget or one that paints its own focus gets no mark.
    if (!keyboard_ || showsItsOwnFocus(w) || !w->parentWidget()) return unmark();
    // One mark is made on first use and moved from widget to widget; setWidget gives it its
    // parent.
    if (!mark_) mark_ = new FocusMark(style_);
    mark_->setWidget(w);
  }
  void unmark() {
    if (mark_) mark_->setWidget(nullptr);
  }

  FocusMarkStyle style_;
  bool keyboard_ = false;
  QPointer<FocusMark> mark_;
};

}  // namespace

void makePressable(QWidget* widget, std::function<void()> press, QAccessible::Role role) {
  // Initialised once on the first call, even when that call passes no widget, so the factory is
  // installed only once.
  static const bool installed = [] {
    QAccessible::installFactory(pressableFactory);
    return true;
  }();
  (void)installed;
  if (!widget) return;
  // Calling again replaces the old Pressable, its filter and its callback.
  if (Pressable* old = pressableOf(widget)) delete old;
  auto* pressable = new Pressable(widget, std::move(press), role);
  widget->setProperty(kPressableProperty, QVariant::fromValue<QObject*>(pressable));
  // A widget without Tab focus gets it; policies that already include Tab are kept.
  if (!(widget->focusPolicy() & Qt::TabFocus)) widget->setFocusPolicy(Qt::TabFocus);
  // An interface made earlier is Qt's plain one (setting a name announces
  // the change, which builds and keeps one); the next query must build this.
  if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(widget);
      old && !dynamic_cast<PressableAccessible*>(old)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
  }
}

void setPressableChecked(QWidget* widget, bool checked) {
  if (!widget) return;
  const QVariant was = widget->property(kCheckedProperty);
  widget->setProperty(kCheckedProperty, checked);
  // Reports only while accessibility is active and the value changes; a first call always counts
  // as a change. Example: false then false reports once.
  if (!QAccessible::isActive() || (was.isValid() && was.toBool() == checked)) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

QString visibleText(const QWidget* widget) {
  QStringList texts;
  if (widget) collectTexts(widget, texts);
  // The texts are joined with single spaces, in the order the children were found.
  return texts.join(QLatin1Char(' '));
}

void installKeyboardAccess(QApplication& app, const FocusMarkStyle& style) {
  // A second call does nothing, even with a different style.
  if (KeyboardAccess::instance()) return;
  KeyboardAccess::instance() = new KeyboardAccess(app, style);
}

QWidget* focusMarkedWidget() {
  auto& access = KeyboardAccess::instance();
  // Null when keyboard access is not installed or no widget carries a visible mark.
  return access ? access->marked() : nullptr;
}

}  // namespace kit
