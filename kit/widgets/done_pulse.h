#pragma once
// A short "it is done" pulse: trigger() swells a scale to kOnScale at once
// and lets it settle back to 1.0 after kHoldMs, both moves animated over
// kAnimationMs with an overshooting ease-out. The hold runs on kit::Clock so
// tests can drive it; the animation itself is decoration and runs on Qt's
// animation timer. The owner paints with scale() and repaints on scaleChanged().
#include <QObject>
#include <QPointer>

#include "kit/core/stream.h"

class QVariantAnimation;

namespace kit {

class DonePulse : public QObject {
  Q_OBJECT
 public:
  static constexpr int kHoldMs = 280;
  static constexpr int kAnimationMs = 240;
  static constexpr double kOnScale = 1.5;

  explicit DonePulse(QObject* parent = nullptr);
  ~DonePulse() override;

  // Switches the pulse on; a pulse already on starts its hold again.
  void trigger();
  // Ends a pulse at once, without animation (its row now shows another task).
  void stop();
  bool isOn() const { return on_; }
  qreal scale() const { return scale_; }
  // How many pulses were started since construction.
  int count() const { return count_; }

 signals:
  void scaleChanged(qreal scale);
  void toggled(bool on);

 private:
  void animateTo(qreal target);

  bool on_ = false;
  qreal scale_ = 1.0;
  int count_ = 0;
  Subscription hold_;
  QVariantAnimation* animation_ = nullptr;
};

}  // namespace kit
