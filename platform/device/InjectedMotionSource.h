#pragma once
// A motion source whose samples are injected by tests or a replay. It
// records what the dispatcher asked (starts, stops, intervals). Device
// motion is available unless told otherwise. Main thread only.

#include "platform/device/MotionSource.h"

namespace platform {

class InjectedMotionSource : public MotionSource {
public:
    explicit InjectedMotionSource(bool deviceMotionAvailable = true) : _deviceMotionAvailable(deviceMotionAvailable) {}

    void injectDeviceMotion(const MotionSample& sample) { _motion = sample; }
    void injectAccelerometer(const AccelerometerSample& sample) { _accelerometer = sample; }

    bool isDeviceMotionAvailable() const override { return _deviceMotionAvailable; }
    void startDeviceMotionUpdates() override { ++deviceMotionStarts; deviceMotionActive = true; }
    void stopDeviceMotionUpdates() override { deviceMotionActive = false; }
    void setDeviceMotionUpdateInterval(double seconds) override { deviceMotionInterval = seconds; }
    std::optional<MotionSample> deviceMotion() const override { return _motion; }

    void startAccelerometerUpdates() override { ++accelerometerStarts; accelerometerActive = true; }
    void stopAccelerometerUpdates() override { accelerometerActive = false; }
    void setAccelerometerUpdateInterval(double seconds) override { accelerometerInterval = seconds; }
    std::optional<AccelerometerSample> accelerometerData() const override { return _accelerometer; }

    int deviceMotionStarts = 0;
    int accelerometerStarts = 0;
    bool deviceMotionActive = false;
    bool accelerometerActive = false;
    double deviceMotionInterval = 0;
    double accelerometerInterval = 0;

private:
    bool _deviceMotionAvailable;
    std::optional<MotionSample> _motion;
    std::optional<AccelerometerSample> _accelerometer;
};

} // namespace platform
