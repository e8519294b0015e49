#pragma once
// Reaching screens as assistive technology does: through the accessible tree
// of a widget, by role and name, pressing with the Press action.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "support/wait.h"

namespace testing_support {

// Every visible interface under `root`'s (root included), depth first.
inline QList<QAccessibleInterface*> accessibleTree(QWidget* root) {
  QList<QAccessibleInterface*> out;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
    if (!a || !a->isValid() || a->state().invisible) return;
    out << a;
    for (int i = 0; i < a->childCount(); ++i) walk(a->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(root));
  return out;
}

// The first visible interface under `root` with `role` and `name`.
inline QAccessibleInterface* findAccessible(QWidget* root, QAccessible::Role role, const QString& name) {
  for (QAccessibleInterface* a : accessibleTree(root))
    if (a->role() == role && a->text(QAccessible::Name) == name) return a;
  return nullptr;
}

// The widget behind an interface (null for items of a view, or none).
inline QWidget* widgetOf(QAccessibleInterface* a) { return a ? qobject_cast<QWidget*>(a->object()) : nullptr; }

inline bool canPress(QAccessibleInterface* a) {
  return a && a->actionInterface() &&
         a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// Presses the control with `role` and `name` under `root`; false when there is none.
inline bool press(QWidget* root, QAccessible::Role role, const QString& name) {
  QAccessibleInterface* a = findAccessible(root, role, name);
  if (!canPress(a)) return false;
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

// The controls under `root` a user can press, each described as
// "role/name" (an empty name shows as "role/").
inline QStringList pressableControls(QWidget* root) {
  QStringList out;
  for (QAccessibleInterface* a : accessibleTree(root)) {
    if (!canPress(a) || a->state().disabled) continue;
    out << QStringLiteral("%1/%2").arg(int(a->role())).arg(a->text(QAccessible::Name));
  }
  return out;
}

// Waits for the dialog titled `title` over `window`, presses its button
// `choice`, and waits for the dialog to go. False (with the step that failed
// in `why`) when any of that does not happen.
inline bool answerDialog(QWidget* window, const QString& title, const QString& choice, QString* why = nullptr) {
  QAccessibleInterface* box = nullptr;
  if (!waitUntil([&] { return (box = findAccessible(window, QAccessible::Dialog, title)) != nullptr; })) {
    if (why) *why = QStringLiteral("no dialog ") + title;
    return false;
  }
  if (!press(qobject_cast<QWidget*>(box->object()), QAccessible::Button, choice)) {
    if (why) *why = QStringLiteral("no dialog button ") + choice;
    return false;
  }
  return waitUntil([&] { return !findAccessible(window, QAccessible::Dialog, title); });
}

// Waits until a task's status is heard in words under `root`: on its status
// mark ("状态：已完成"), on the row's button named `row`, and in the name of
// the row around them ("B1 晨跑，已完成"). The first mark found is the task's,
// so the screen shows one task.
inline bool taskStatusHeard(QWidget* root, const QString& row, const QString& status) {
  const QString said = QStringLiteral("状态：") + status;
  const QString rowName = row + QStringLiteral("，") + status;
  return waitUntil([&] {
    QAccessibleInterface* mark = findAccessible(root, QAccessible::ButtonMenu, QStringLiteral("更改任务状态"));
    QAccessibleInterface* button = findAccessible(root, QAccessible::Button, row);
    if (!mark || !button || mark->text(QAccessible::Description) != said ||
        button->text(QAccessible::Description) != said)
      return false;
    for (QAccessibleInterface* a : accessibleTree(root))
      if (a->text(QAccessible::Name) == rowName) return true;
    return false;
  });
}

// Offscreen there is no accessibility bridge, and item views tell their
// accessible side about replaced rows only while one is attached, so cells
// read before a model reset stay stale in a test. Drops the view's
// accessible and its cells; interfaces taken from them earlier are gone.
inline void forgetAccessible(QWidget* view) {
  if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

}  // namespace testing_support
