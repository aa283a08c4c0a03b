#pragma once
// The motion sensors, read through a MotionSource (by default an
// InjectedMotionSource, as this machine has none). Readings in g become
// m/s^2 and rotation rates in radians per second become degrees per second.
// Without device motion only the acceleration including gravity is
// refreshed, from the accelerometer; the other six values keep theirs.
// Main thread only.

#include "platform/device/InjectedMotionSource.h"

#include <memory>

namespace platform {

// Nine floats: acceleration x/y/z (m/s^2, without gravity), acceleration
// including gravity x/y/z (m/s^2), rotation rates alpha/beta/gamma (deg/s).
struct MotionValue {
    float accelerationX = 0, accelerationY = 0, accelerationZ = 0;
    float accelerationIncludingGravityX = 0, accelerationIncludingGravityY = 0, accelerationIncludingGravityZ = 0;
    float rotationRateAlpha = 0, rotationRateBeta = 0, rotationRateGamma = 0;
};

class MotionDispatcher {
public:
    static MotionDispatcher& shared();

    // Nothing happens when the value is unchanged.
    void setMotionEnabled(bool enabled);
    // Stored; passed on to the sensors when they run.
    void setMotionInterval(float seconds);
    bool isEnabled() const { return _enabled; }
    float interval() const { return _interval; }
    // How many times the sensors were started.
    int startCount() const { return _startCount; }

    // Replaces the source (null: a fresh default one); the sensors of the old
    // one are stopped, the new one's started when enabled. The values reset.
    void setSource(std::shared_ptr<MotionSource> source);
    // The latest device-motion sample of the default source.
    void injectSample(const MotionSample& sample);

    // Refreshed from the latest sample.
    const MotionValue& getMotionValue();

private:
    MotionDispatcher();
    void start();
    void stop();

    std::shared_ptr<MotionSource> _source;
    std::shared_ptr<InjectedMotionSource> _injected; // the default source
    MotionValue _value;
    float _interval = 1.0f / 60.0f;
    bool _enabled = false;
    int _startCount = 0;
};

} // namespace platform
