#pragma once
// The fifth tab ("/more"): a short menu of the pages that hang under it and
// the credit line. A row replaces the branch's location with its route (a
// go, not a push), so tapping the tab again comes back to this menu.
#include <QList>
#include <QString>
#include <QWidget>

#include "common/page_context.h"
#include "kit/core/stream.h"

class UpdateDot;

class MorePage : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    QString title;
    QString subtitle;
    QString route;
  };
  // The menu, top to bottom.
  static const QList<Row>& rows();

  explicit MorePage(const PageContext& ctx, QWidget* parent = nullptr);

  // The row for `route` (a TapArea named "moreRow:" + route), for tests.
  QWidget* rowFor(const QString& route) const;
  // Whether the settings row shows the update dot.
  bool showsUpdateDot() const;

 private:
  PageContext ctx_;
  UpdateDot* settingsDot_ = nullptr;
  kit::Subscription updates_;
};
