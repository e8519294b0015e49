#include "kit/widgets/style_sheet_exempt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace kit {
namespace {

// One filter for every exempt widget. It takes the polish that showing a
// widget sends, before QWidget::event hands it to the style, and leaves the
// widget unmarked as polished.
//
// Moving a widget to another parent, or a new application sheet, is another
// matter: Qt then re-resolves fonts and styles, and the sheet takes the
// widget and everything in it on. Once moved or restyled, what is exempt is
// let go by the sheet again.
class PolishSkipper final : public QObject {
 public:
  using QObject::QObject;

  static PolishSkipper* instance() {
    static QPointer<PolishSkipper> skipper;
    if (!skipper) skipper = new PolishSkipper(QCoreApplication::instance());
    return skipper;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) return true;
    if (event->type() == probeType()) {
      event->accept();
      return true;
    }
    if (event->type() == QEvent::ParentChange) {
      letGo(static_cast<QWidget*>(watched));
    } else if (event->type() == QEvent::StyleChange) {
      // A new application sheet restyles every widget, each told apart.
      auto* widget = static_cast<QWidget*>(watched);
      if (polishedByStyleSheet(widget)) widget->style()->unpolish(widget);
    }
    return false;
  }

 private:
  // A widget answers the probe only when this filter watches it.
  static QEvent::Type probeType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  static bool isExempt(QWidget* widget) {
    QEvent probe(probeType());
    probe.ignore();
    QCoreApplication::sendEvent(widget, &probe);
    return probe.isAccepted();
  }

  static void letGo(QWidget* moved) {
    QList<QWidget*> widgets = moved->findChildren<QWidget*>();
    widgets.prepend(moved);
    for (QWidget* w : std::as_const(widgets)) {
      // unpolish drops the sheet's caches of the widget and its mark.
      if (polishedByStyleSheet(w) && isExempt(w)) w->style()->unpolish(w);
    }
  }
};

}  // namespace

void exemptFromStyleSheet(QWidget* widget) { widget->installEventFilter(PolishSkipper::instance()); }

bool polishedByStyleSheet(const QWidget* widget) { return widget->testAttribute(Qt::WA_StyleSheet); }

}  // namespace kit
