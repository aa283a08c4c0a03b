#pragma once
// engine::Device: the static device functions the scripts reach through
// `jsb.Device`, answered from Linux sources: the device profile (scale and
// idiom for the density), uname (model), /sys/class/power_supply (battery),
// the network interfaces (network type; no host is contacted) and the
// injectable motion dispatcher. What Linux lacks answers with neutral
// values: rotation 0, safe area zeros.
// Main thread only.

#include "engine/foundation/MathTypes.h"
#include "platform/device/MotionDispatcher.h"

#include <cstdint>
#include <string>

namespace engine {

class Device {
public:
    using MotionValue = platform::MotionValue;

    // (int)(scale x density), density 132 for "pad", 163 otherwise; computed once.
    static int32_t getDPI();
    static void setAccelerometerEnabled(bool isEnabled);
    static void setAccelerometerInterval(float interval);
    // Refreshed by this call.
    static const MotionValue& getDeviceMotionValue();
    static int32_t getDeviceRotation();
    // The machine field of uname.
    static std::string getDeviceModel();
    static void setKeepScreenOn(bool keepScreenOn);
    // The duration has no effect.
    static void vibrate(float duration);
    // 0..1 from the first battery's capacity, -1.0 when there is none.
    static float getBatteryLevel();
    // 1 when a non-loopback interface is up with an address, else 0.
    static int32_t getNetworkType();
    // top, left, bottom, right in pixels.
    static Vector4 getSafeAreaEdge();

    // For the window and for tests: what the calls above were asked.
    static bool isKeepScreenOn();
    static int vibrationCount();
    // Where getBatteryLevel looks ("/sys/class/power_supply" by default).
    static void setPowerSupplyRoot(const std::string& path);
};

} // namespace engine
