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
// matter: Qt then restyles the widget and everything in it, and the sheet
// takes each on. Every widget restyled is told so, and an exempt one is let
// go by the sheet again.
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
    if (event->type() == QEvent::StyleChange) {
      auto* widget = static_cast<QWidget*>(watched);
      // unpolish drops the sheet's caches of the widget and its mark.
      if (polishedByStyleSheet(widget)) widget->style()->unpolish(widget);
    }
    return false;
  }
};

}  // namespace

void exemptFromStyleSheet(QWidget* widget) { widget->installEventFilter(PolishSkipper::instance()); }

bool polishedByStyleSheet(const QWidget* widget) { return widget->testAttribute(Qt::WA_StyleSheet); }

}  // namespace kit
