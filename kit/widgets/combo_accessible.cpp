/*
 * Gives each QComboBox an accessible interface that reads the box's live state every time it is
 * asked. installComboBoxAccess registers a factory at most once; the factory builds a
 * ComboBoxAccessible only when Qt asks at the object's own class name. The interface takes its
 * name, value, expanded state, children and actions from two facts: whether the box is editable,
 * and whether its pop-up window is visible. Child numbers shift with those facts: the list view is
 * child 0 while the pop-up shows, and the line edit comes after it when the box is editable.
 */
#include "kit/widgets/combo_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace kit {

namespace {

class ComboBoxAccessible final : public QAccessibleWidget {
 public:
  explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    // Editable boxes report the typed text, which can differ from any item in the list.
    if (t == QAccessible::Value) return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    if (t == QAccessible::Name) {
      // The accessible name, else the buddy label's text.
      const QString name = QAccessibleWidget::text(t);
      // With neither an accessible name nor a buddy, the name falls back to the Value text: the
      // current item, or what is typed.
      return name.isEmpty() ? text(QAccessible::Value) : name;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = popupShows();
    s.editable = box()->isEditable();
    return s;
  }

  // Must agree with child() and indexOfChild(): closed and editable gives one child (line edit at
  // 0); open and editable gives two (view at 0, line edit at 1).
  int childCount() const override { return (popupShows() ? 1 : 0) + (box()->isEditable() ? 1 : 0); }
  QAccessibleInterface* child(int index) const override {
    if (popupShows()) {
      if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
      --index;
    }
    if (index == 0 && box()->isEditable()) return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    int index = 0;
    if (popupShows()) {
      if (child->object() == box()->view()) return 0;
      ++index;
    }
    if (box()->isEditable() && child->object() == box()->lineEdit()) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QStringList actionNames() const override {
    QStringList names;
    // Press and ShowMenu are offered only while the box is enabled; doAction treats both as a
    // toggle of the pop-up.
    if (widget()->isEnabled()) names << pressAction() << showMenuAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action != pressAction() && action != showMenuAction()) return QAccessibleWidget::doAction(action);
    if (!widget()->isEnabled()) return;
    if (popupShows()) {
      box()->hidePopup();
    } else {
      box()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
  // The list lives in a pop-up window of its own, hidden while closed.
  bool popupShows() const {
    QAbstractItemView* view = box()->view();
    // A view that sits in the box's own window is not counted as a shown pop-up.
    return view && view->window() != box()->window() && view->window()->isVisible();
  }
};

QAccessibleInterface* comboBoxFactory(const QString& className, QObject* object) {
  // Asked once per class up the hierarchy: answer at the object's own class.
  if (!object || className != QLatin1String(object->metaObject()->className())) return nullptr;
  auto* box = qobject_cast<QComboBox*>(object);
  return box ? new ComboBoxAccessible(box) : nullptr;
}

}  // namespace

void installComboBoxAccess() {
  // The static local runs installFactory at most once, however often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(comboBoxFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace kit
