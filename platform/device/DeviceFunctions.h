#pragma once
// engine::Device: the static device functions the scripts reach through
// `jsb.Device`, answered from Linux sources: the device profile (scale,
// idiom, status-bar orientation, system version, safe-area insets), uname
// (model), /sys/class/power_supply (battery), the network interfaces through
// engine::Reachability (network type; no host is contacted) and the motion
// dispatcher with its injectable source. Keep-screen-on and vibrate are
// recorded and do nothing else.
// Main thread only.

#include "engine/foundation/MathTypes.h"
#include "platform/device/MotionDispatcher.h"

#include <cstdint>
#include <string>

namespace engine {

class Device {
public:
    using MotionValue = platform::MotionValue;

    // dpiFor the profile's scale and idiom; computed once.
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
    // 1 when the internet connection is reachable over Wi-Fi (or a wire),
    // else 0: scripts know only these two answers.
    static int32_t getNetworkType();
    // top, left, bottom, right in pixels; zeros below system version 11.
    static Vector4 getSafeAreaEdge();

    // (int)(scale x density): density 132 for "pad", 163 for "phone" or no
    // idiom (""), 160 for any other; scale 1 when it is not positive.
    static int32_t dpiFor(float scale, const std::string& idiom);
    // Status-bar orientation (1 portrait, 2 upside down, 3 landscape left,
    // 4 landscape right) -> rotation 0, 2, 1, 3; anything else 0.
    static int32_t rotationFor(int statusBarOrientation);
    // Insets in points times the scale, or zeros below system version 11.
    static Vector4 safeAreaFor(float systemVersion, float top, float left, float bottom, float right, float scale);

    // For the window and for tests: what the calls above were asked.
    static bool isKeepScreenOn();
    static int vibrationCount();
    // Where getBatteryLevel looks ("/sys/class/power_supply" by default).
    static void setPowerSupplyRoot(const std::string& path);
};

} // namespace engine
