#pragma once
// Where the motion dispatcher gets its sensor readings: what a motion
// manager offers (availability, start and stop with an interval, the latest
// sample). This machine has no sensors; the dispatcher's default source is
// an InjectedMotionSource. Main thread only.

#include <optional>

namespace platform {

// One raw device-motion sample: user acceleration and gravity in g, rotation
// rate in radians per second.
struct MotionSample {
    double userX = 0, userY = 0, userZ = 0;
    double gravityX = 0, gravityY = 0, gravityZ = 0;
    double rateX = 0, rateY = 0, rateZ = 0;
};

// One raw accelerometer sample in g, gravity included.
struct AccelerometerSample {
    double x = 0, y = 0, z = 0;
};

class MotionSource {
public:
    virtual ~MotionSource() = default;

    virtual bool isDeviceMotionAvailable() const = 0;
    virtual void startDeviceMotionUpdates() = 0;
    virtual void stopDeviceMotionUpdates() = 0;
    virtual void setDeviceMotionUpdateInterval(double seconds) = 0;
    // Nullopt before the first sample.
    virtual std::optional<MotionSample> deviceMotion() const = 0;

    virtual void startAccelerometerUpdates() = 0;
    virtual void stopAccelerometerUpdates() = 0;
    virtual void setAccelerometerUpdateInterval(double seconds) = 0;
    virtual std::optional<AccelerometerSample> accelerometerData() const = 0;
};

} // namespace platform
