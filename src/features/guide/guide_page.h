#pragma once
// "/more/guide": a fixed, read-only explanation of the planning method and of
// how the program supports it. It reads nothing and writes nothing (the
// daily banner marks the guide as seen before it comes here).
#include <QWidget>

#include "common/page_context.h"

class QScrollArea;

class GuidePage : public QWidget {
  Q_OBJECT
 public:
  explicit GuidePage(const PageContext& ctx, QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return scroll_; }

 private:
  PageContext ctx_;
  QScrollArea* scroll_ = nullptr;
};
