#include "platform/device/DeviceFunctions.h"

#include "platform/device/DeviceProfile.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

namespace engine {

namespace {
int32_t s_dpi = -1;
bool s_keepScreenOn = false;
int s_vibrations = 0;
std::string s_powerSupplyRoot = "/sys/class/power_supply";

std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}
} // namespace

int32_t Device::getDPI() {
    if (s_dpi < 0) {
        const platform::DeviceProfile& profile = platform::DeviceProfile::current();
        float scale = profile.scale > 0.0f ? profile.scale : 1.0f;
        float density = profile.idiom == "pad" ? 132.0f : 163.0f;
        s_dpi = int32_t(scale * density);
    }
    return s_dpi;
}

void Device::setAccelerometerEnabled(bool isEnabled) { platform::MotionDispatcher::shared().setMotionEnabled(isEnabled); }

void Device::setAccelerometerInterval(float interval) { platform::MotionDispatcher::shared().setMotionInterval(interval); }

const Device::MotionValue& Device::getDeviceMotionValue() { return platform::MotionDispatcher::shared().getMotionValue(); }

int32_t Device::getDeviceRotation() { return 0; }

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
        std::string base = s_powerSupplyRoot + "/" + entry->d_name;
        if (entry->d_name[0] == '.' || readFirstLine(base + "/type") != "Battery") continue;
        std::string capacity = readFirstLine(base + "/capacity");
        char* end = nullptr;
        long percent = std::strtol(capacity.c_str(), &end, 10);
        if (capacity.empty() || *end != '\0' || percent < 0 || percent > 100) continue;
        level = float(percent) / 100.0f;
        break;
    }
    closedir(dir);
    return level;
}

int32_t Device::getNetworkType() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int32_t type = 0;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        unsigned flags = it->ifa_flags;
        if (it->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
            type = 1;
            break;
        }
    }
    freeifaddrs(list);
    return type;
}

Vector4 Device::getSafeAreaEdge() { return Vector4(0, 0, 0, 0); }

bool Device::isKeepScreenOn() { return s_keepScreenOn; }

int Device::vibrationCount() { return s_vibrations; }

void Device::setPowerSupplyRoot(const std::string& path) { s_powerSupplyRoot = path; }

} // namespace engine
