#include "platform/device/MotionDispatcher.h"

namespace platform {

namespace {
constexpr double kGravity = 9.80665;
constexpr double kDegreesPerRadian = 57.29578;
} // namespace

MotionDispatcher& MotionDispatcher::shared() {
    static MotionDispatcher instance;
    return instance;
}

void MotionDispatcher::setMotionEnabled(bool enabled) {
    if (enabled == _enabled) return;
    if (enabled) ++_startCount;
    _enabled = enabled;
}

void MotionDispatcher::injectSample(const MotionSample& sample) { _sample = sample; }

const MotionValue& MotionDispatcher::getMotionValue() {
    const MotionSample& s = _sample;
    _value.accelerationX = float(s.userX * kGravity);
    _value.accelerationY = float(s.userY * kGravity);
    _value.accelerationZ = float(s.userZ * kGravity);
    _value.accelerationIncludingGravityX = float((s.userX + s.gravityX) * kGravity);
    _value.accelerationIncludingGravityY = float((s.userY + s.gravityY) * kGravity);
    _value.accelerationIncludingGravityZ = float((s.userZ + s.gravityZ) * kGravity);
    _value.rotationRateAlpha = float(s.rateX * kDegreesPerRadian);
    _value.rotationRateBeta = float(s.rateY * kDegreesPerRadian);
    _value.rotationRateGamma = float(s.rateZ * kDegreesPerRadian);
    return _value;
}

} // namespace platform
