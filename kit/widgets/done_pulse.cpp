/*
 * trigger() counts a pulse, switches it on and animates the scale toward kOnScale, then schedules
 * on the clock the move back to 1.0. stop() cancels the hold and the animation and snaps to the
 * rest state. Every animation step writes scale_ before emitting scaleChanged, so scale() always
 * matches the last signal.
 */
#include "kit/widgets/done_pulse.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include "kit/core/clock.h"

namespace kit {

DonePulse::DonePulse(QObject* parent) : QObject(parent) {
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kAnimationMs);
  animation_->setEasingCurve(QEasingCurve::OutBack);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scale_ = v.toReal();
    emit scaleChanged(scale_);
  });
}

DonePulse::~DonePulse() { hold_.cancel(); }

void DonePulse::trigger() {
  ++count_;
  if (!on_) {
    on_ = true;
    emit toggled(true);
    animateTo(kOnScale);
  }
  // A hold is scheduled on every trigger, also while already on; its callback clears hold_ before
  // it animates back.
  hold_ = Clock::current().schedule(kHoldMs, this, [this] {
    hold_ = Subscription();
    on_ = false;
    emit toggled(false);
    animateTo(1.0);
  });
}

void DonePulse::stop() {
  hold_.cancel();
  hold_ = Subscription();
  animation_->stop();
  if (on_) {
    on_ = false;
    emit toggled(false);
  }
  if (scale_ != 1.0) {
    scale_ = 1.0;
    emit scaleChanged(scale_);
  }
}

void DonePulse::animateTo(qreal target) {
  animation_->stop();
  // Starting from the current scale lets a reversal in mid-swell continue from where it is instead
  // of jumping.
  animation_->setStartValue(scale_);
  animation_->setEndValue(target);
  animation_->start();
}

}  // namespace kit
