/*
 * Splits the device queries into thin getters and conversions that take plain values: getDPI,
 * getDeviceRotation and getSafeAreaEdge read the current DeviceProfile and pass its fields to
 * dpiFor, rotationFor and safeAreaFor. Motion calls go straight to the shared MotionDispatcher.
 * The variables below hold the cached density, the recorded requests and the battery folder for
 * the whole process.
 */
#include "platform/device/DeviceFunctions.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/Reachability.h"

#include <dirent.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

namespace engine {

namespace {
// Negative means not computed yet. Once getDPI has filled it, a later DeviceProfile::setCurrent no
// longer changes the answer.
int32_t s_dpi = -1;
bool s_keepScreenOn = false;
int s_vibrations = 0;
std::string s_powerSupplyRoot = "/sys/class/power_supply";

// A file that cannot be opened gives an empty string, which getBatteryLevel treats as no match or
// no value.
std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}
} // namespace

int32_t Device::dpiFor(float scale, const std::string& idiom) {
    // The negated test also catches NaN, which a plain scale <= 0 would let through.
    if (!(scale > 0.0f)) scale = 1.0f;
    float density = 160.0f;
    if (idiom == "pad") {
        density = 132.0f;
    } else if (idiom == "phone" || idiom.empty()) {
        density = 163.0f;
    }
    // The fraction is dropped: a phone at scale 2 gives 326, a pad at scale 1.5 gives 198.
    return int32_t(scale * density);
}

int32_t Device::getDPI() {
    if (s_dpi < 0) {
        const platform::DeviceProfile& profile = platform::DeviceProfile::current();
        s_dpi = dpiFor(profile.scale, profile.idiom);
    }
    return s_dpi;
}

void Device::setAccelerometerEnabled(bool isEnabled) { platform::MotionDispatcher::shared().setMotionEnabled(isEnabled); }

void Device::setAccelerometerInterval(float interval) { platform::MotionDispatcher::shared().setMotionInterval(interval); }

const Device::MotionValue& Device::getDeviceMotionValue() { return platform::MotionDispatcher::shared().getMotionValue(); }

int32_t Device::rotationFor(int statusBarOrientation) {
    switch (statusBarOrientation) {
    case 2: return 2; // upside down
    case 3: return 1; // landscape left
    case 4: return 3; // landscape right
    default: return 0;
    }
}

int32_t Device::getDeviceRotation() { return rotationFor(platform::DeviceProfile::current().statusBarOrientation); }

std::string Device::getDeviceModel() {
    utsname info{};
    if (uname(&info) != 0) return "";
    return info.machine;
}

void Device::setKeepScreenOn(bool keepScreenOn) { s_keepScreenOn = keepScreenOn; }

void Device::vibrate(float) { ++s_vibrations; }

float Device::getBatteryLevel() {
    DIR* dir = opendir(s_powerSupplyRoot.c_str());
    if (!dir) return -1.0f;
    float level = -1.0f;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        std::string base = s_powerSupplyRoot + "/" + name;
        // The name test comes first, so the type file is read only for entries not named BAT
        // something.
        bool battery = name.rfind("BAT", 0) == 0 || readFirstLine(base + "/type") == "Battery";
        if (name[0] == '.' || !battery) continue;
        std::string capacity = readFirstLine(base + "/capacity");
        char* end = nullptr;
        long percent = std::strtol(capacity.c_str(), &end, 10);
        // An empty string must be tested by itself: strtol returns 0 for it with end on the
        // terminator, which would pass as a flat battery. getline has already removed the newline,
        // so "57" parses to its end and gives 0.57. A rejected battery does not end the search;
        // the next entry is tried.
        if (capacity.empty() || *end != '\0' || percent < 0 || percent > 100) continue;
        level = float(percent) / 100.0f;
        break;
    }
    closedir(dir);
    return level;
}

int32_t Device::getNetworkType() {
    // Made once and kept for the process, as the scripts poll it.
    static Reachability* internet = Reachability::createForInternetConnection();
    // The static is initialized once, so a null result also stays for the process and keeps
    // answering 0.
    if (!internet) return 0;
    return internet->getCurrentReachabilityStatus() == Reachability::REACHABLE_VIA_WIFI ? 1 : 0;
}

Vector4 Device::safeAreaFor(float systemVersion, float top, float left, float bottom, float right, float scale) {
    if (systemVersion < 11.0f) return Vector4(0, 0, 0, 0);
    // The full scale: truncating it would give wrong insets on fractional scales.
    return Vector4(top * scale, left * scale, bottom * scale, right * scale);
}

Vector4 Device::getSafeAreaEdge() {
    const platform::DeviceProfile& p = platform::DeviceProfile::current();
    return safeAreaFor(p.systemVersionNumber(), p.safeAreaTop, p.safeAreaLeft, p.safeAreaBottom, p.safeAreaRight,
                       p.scale);
}

bool Device::isKeepScreenOn() { return s_keepScreenOn; }

int Device::vibrationCount() { return s_vibrations; }

void Device::setPowerSupplyRoot(const std::string& path) { s_powerSupplyRoot = path; }

} // namespace engine
