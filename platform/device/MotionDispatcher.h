#pragma once
// The motion sensors. This machine has none, so samples are injected (by
// tests or a replay); the values follow the device-motion rules: readings
// in g become m/s^2 and rotation rates in radians per second become degrees.
// Main thread only.

namespace platform {

// Nine floats: acceleration x/y/z (m/s^2, without gravity), acceleration
// including gravity x/y/z (m/s^2), rotation rates alpha/beta/gamma (deg/s).
struct MotionValue {
    float accelerationX = 0, accelerationY = 0, accelerationZ = 0;
    float accelerationIncludingGravityX = 0, accelerationIncludingGravityY = 0, accelerationIncludingGravityZ = 0;
    float rotationRateAlpha = 0, rotationRateBeta = 0, rotationRateGamma = 0;
};

// One raw sensor sample: user acceleration and gravity in g, rotation rate
// in radians per second.
struct MotionSample {
    double userX = 0, userY = 0, userZ = 0;
    double gravityX = 0, gravityY = 0, gravityZ = 0;
    double rateX = 0, rateY = 0, rateZ = 0;
};

class MotionDispatcher {
public:
    static MotionDispatcher& shared();

    // Nothing happens when the value is unchanged.
    void setMotionEnabled(bool enabled);
    void setMotionInterval(float seconds) { _interval = seconds; }
    bool isEnabled() const { return _enabled; }
    float interval() const { return _interval; }
    // How many times the sensors were started.
    int startCount() const { return _startCount; }

    // The latest sample, as the sensor would deliver it.
    void injectSample(const MotionSample& sample);
    // Refreshed from the latest sample.
    const MotionValue& getMotionValue();

private:
    MotionValue _value;
    MotionSample _sample;
    float _interval = 1.0f / 60.0f;
    bool _enabled = false;
    int _startCount = 0;
};

} // namespace platform
