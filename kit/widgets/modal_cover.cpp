#include "kit/widgets/modal_cover.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QEvent>
#include <QWidget>

namespace kit {

namespace {

constexpr const char* kCoverProperty = "kitModalCover";
constexpr const char* kHostProperty = "kitModalHost";

// A window that hosts modal layers: while one shows, it is the window's only
// child, which is how assistive technology leaves the covered page alone.
class CoveredWindowAccessible final : public QAccessibleWidget {
 public:
  explicit CoveredWindowAccessible(QWidget* window)
      : QAccessibleWidget(window, qobject_cast<QDialog*>(window) ? QAccessible::Dialog : QAccessible::Window) {}

  int childCount() const override { return modalCoverOf(widget()) ? 1 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    if (QWidget* cover = modalCoverOf(widget())) return index == 0 ? QAccessible::queryAccessibleInterface(cover) : nullptr;
    return QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (QWidget* cover = modalCoverOf(widget())) return child && child->object() == cover ? 0 : -1;
    return QAccessibleWidget::indexOfChild(child);
  }
};

QAccessibleInterface* coveredWindowFactory(const QString& className, QObject* object) {
  // Asked once per class up the object's hierarchy: answer at the first, the
  // object's own class, or a base class's interface would be asked next.
  if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className())) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (!widget->property(kHostProperty).toBool()) return nullptr;
  return new CoveredWindowAccessible(widget);
}

// Tells assistive technology that the window's children changed as a layer
// came or went.
class CoverWatch final : public QObject {
 public:
  explicit CoverWatch(QWidget* layer) : QObject(layer) { layer->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && QAccessible::isActive()) {
      if (QWidget* window = static_cast<QWidget*>(watched)->parentWidget()) {
        QAccessibleEvent reordered(window, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void markModalCover(QWidget* layer) {
  static const bool installed = [] {
    QAccessible::installFactory(coveredWindowFactory);
    return true;
  }();
  (void)installed;
  if (!layer || !layer->parentWidget() || layer->property(kCoverProperty).toBool()) return;
  layer->setProperty(kCoverProperty, true);
  new CoverWatch(layer);
  QWidget* window = layer->parentWidget();
  if (window->property(kHostProperty).toBool()) return;
  window->setProperty(kHostProperty, true);
  // An interface made before the window hosted a layer is the plain one; the
  // next query must build the covering one.
  if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(window);
      old && !dynamic_cast<CoveredWindowAccessible*>(old)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
  }
}

QWidget* modalCoverOf(const QWidget* window) {
  if (!window) return nullptr;
  // Children are kept in stacking order: the last shown layer is on top.
  const QObjectList& children = window->children();
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    if (!(*it)->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(*it);
    if (w->property(kCoverProperty).toBool() && !w->isHidden()) return w;
  }
  return nullptr;
}

}  // namespace kit
