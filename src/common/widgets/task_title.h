#pragma once
// The title of a task row: plain text over a few lines, cut with "…", and
// struck through for a cancelled task. The line is drawn here because the
// application style sheet re-resolves fonts and may drop a font's strike-out
// flag on polish.
#include "kit/widgets/elided_label.h"

class TaskTitle : public kit::ElidedLabel {
  Q_OBJECT
 public:
  using kit::ElidedLabel::ElidedLabel;
  void setStruck(bool struck);
  bool isStruck() const { return struck_; }

  // A row gives its title the whole of its free width: the hint is the
  // title on one line however long, and the row shrinks it to what is free,
  // where it wraps.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool struck_ = false;
};
