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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool struck_ = false;
};
