/*
 * Passes enable, interval and source changes on to a MotionSource and converts its latest sample
 * on request. The source's availability answer picks device motion or the plain accelerometer on
 * each call, so start and stop pair up only while that answer stays the same for a source.
 * _enabled and _interval outlive a change of source and are applied to the new one.
 */
#include "platform/device/MotionDispatcher.h"

namespace platform {

namespace {
constexpr double kGravity = 9.80665;
constexpr double kDegreesPerRadian = 57.29578;
} // namespace

// Both pointers share one object, so samples given to injectSample show up in getMotionValue.
MotionDispatcher::MotionDispatcher() : _injected(std::make_shared<InjectedMotionSource>()) { _source = _injected; }

MotionDispatcher& MotionDispatcher::shared() {
    static MotionDispatcher instance;
    return instance;
}

void MotionDispatcher::start() {
    // Also counts the restart that setSource makes while enabled.
    ++_startCount;
    if (_source->isDeviceMotionAvailable()) {
        _source->startDeviceMotionUpdates();
        _source->setDeviceMotionUpdateInterval(_interval);
    } else {
        _source->startAccelerometerUpdates();
        _source->setAccelerometerUpdateInterval(_interval);
    }
}

void MotionDispatcher::stop() {
    if (_source->isDeviceMotionAvailable()) {
        _source->stopDeviceMotionUpdates();
    } else {
        _source->stopAccelerometerUpdates();
    }
}

void MotionDispatcher::setMotionEnabled(bool enabled) {
    // Keeps starts and stops paired: enabling twice starts the sensors once.
    if (enabled == _enabled) return;
    if (enabled) {
        start();
    } else {
        stop();
    }
    _enabled = enabled;
}

void MotionDispatcher::setMotionInterval(float seconds) {
    _interval = seconds;
    // While disabled the value is only stored; start() hands it to the source later.
    if (!_enabled) return;
    if (_source->isDeviceMotionAvailable()) {
        _source->setDeviceMotionUpdateInterval(seconds);
    } else {
        _source->setAccelerometerUpdateInterval(seconds);
    }
}

void MotionDispatcher::setSource(std::shared_ptr<MotionSource> source) {
    // Must come before _source is replaced, because stop() talks to whatever _source points at.
    if (_enabled) stop();
    if (!source) {
        _injected = std::make_shared<InjectedMotionSource>();
        source = _injected;
    }
    _source = std::move(source);
    _value = MotionValue();
    if (_enabled) start();
}

// Goes to the default source even while another one is set; getMotionValue then does not see it.
void MotionDispatcher::injectSample(const MotionSample& sample) { _injected->injectDeviceMotion(sample); }

const MotionValue& MotionDispatcher::getMotionValue() {
    if (_source->isDeviceMotionAvailable()) {
        // Before the first sample this is all zeros, so the values read as zero, not as an error.
        MotionSample s = _source->deviceMotion().value_or(MotionSample());
        _value.accelerationX = float(s.userX * kGravity);
        _value.accelerationY = float(s.userY * kGravity);
        _value.accelerationZ = float(s.userZ * kGravity);
        // The sum is taken in g before scaling: user 0.5 and gravity -1 give -0.5 g, about -4.9
        // m/s^2.
        _value.accelerationIncludingGravityX = float((s.userX + s.gravityX) * kGravity);
        _value.accelerationIncludingGravityY = float((s.userY + s.gravityY) * kGravity);
        _value.accelerationIncludingGravityZ = float((s.userZ + s.gravityZ) * kGravity);
        _value.rotationRateAlpha = float(s.rateX * kDegreesPerRadian);
        _value.rotationRateBeta = float(s.rateY * kDegreesPerRadian);
        _value.rotationRateGamma = float(s.rateZ * kDegreesPerRadian);
    } else {
        AccelerometerSample a = _source->accelerometerData().value_or(AccelerometerSample());
        _value.accelerationIncludingGravityX = float(a.x * kGravity);
        _value.accelerationIncludingGravityY = float(a.y * kGravity);
        _value.accelerationIncludingGravityZ = float(a.z * kGravity);
    }
    return _value;
}

} // namespace platform
