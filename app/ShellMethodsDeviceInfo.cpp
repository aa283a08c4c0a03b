/*
 * Collects facts about the device and hands them to the script as one JSON text. The values come
 * from the device profile, the device model and the host, and small conversion functions turn them
 * into the wording the script receives. Those conversions take their input as parameters, so they
 * can be run with any value and without a device. The model is looked up once and kept, while the
 * profile's values are read at each call. getSysInfo joins it all: it builds the JSON, wraps it as
 * a script call and has the host evaluate it.
 */
#include "app/ShellMethodsDeviceInfo.h"

#include "app/ScriptCall.h"
#include "app/ShellMethodsHost.h"
#include "engine/foundation/Log.h"
#include "platform/device/DeviceFunctions.h"
#include "platform/device/DeviceProfile.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <unordered_map>

namespace app {

namespace {

// Built at the first call and then kept, so it can be used from other static initialisers. Several
// identifiers may share one name, so the table cannot be read backwards.
const std::unordered_map<std::string, std::string>& modelTable() {
    static const std::unordered_map<std::string, std::string> table = {
        {"AppleTV2,1", "Apple TV 2"},
        {"AppleTV3,1", "Apple TV 3"},
        {"AppleTV3,2", "Apple TV 3"},
        {"AppleTV5,3", "Apple TV 4"},
        {"AppleTV6,2", "Apple TV 4K"},
        {"Watch1,1", "Apple Watch 38mm"},
        {"Watch1,2", "Apple Watch 42mm"},
        {"Watch2,6", "Apple Watch Series 1 38mm"},
        {"Watch2,7", "Apple Watch Series 1 42mm"},
        {"Watch2,3", "Apple Watch Series 2 38mm"},
        {"Watch2,4", "Apple Watch Series 2 42mm"},
        {"Watch3,1", "Apple Watch Series 3 38mm"},
        {"Watch3,2", "Apple Watch Series 3 42mm"},
        {"Watch3,3", "Apple Watch Series 3 38mm"},
        {"Watch3,4", "Apple Watch Series 3 42mm"},
        {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2"},
        {"iPad2,5", "iPad mini (WiFi)"},
        {"iPad2,6", "iPad mini (4G)"},
        {"iPad2,7", "iPad mini (CDMA EV-DO)"},
        {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (CDMA)"},
        {"iPad3,3", "iPad 3 (4G)"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4 (CDMA)"},
        {"iPad3,6", "iPad 4 (4G)"},
        {"iPad4,1", "iPad Air (WiFi)"},
        {"iPad4,2", "iPad Air (4G)"},
        {"iPad4,3", "iPad Air (4G)"},
        {"iPad4,4", "iPad mini 2 (WiFi)"},
        {"iPad4,5", "iPad mini 2 (4G)"},
        {"iPad4,6", "iPad mini 2 (CDMA EV-DO)"},
        {"iPad4,7", "iPad mini 3 (WiFi)"},
        {"iPad4,8", "iPad mini 3 (4G)"},
        {"iPad4,9", "iPad mini 3 (4G)"},
        {"iPad5,1", "iPad mini 4 (WiFi)"},
        {"iPad5,2", "iPad mini 4 (4G)"},
        {"iPad5,3", "iPad Air 2 (WiFi)"},
        {"iPad5,4", "iPad Air 2 (4G)"},
        {"iPad6,3", "iPad Pro (9.7-inch-WiFi)"},
        {"iPad6,4", "iPad Pro (9.7-inch-4G)"},
        {"iPad6,7", "iPad Pro (12.9-inch-WiFi)"},
        {"iPad6,8", "iPad Pro (12.9-inch-4G)"},
        {"iPad6,11", "iPad 5 (WiFi)"},
        {"iPad6,12", "iPad 5 (4G)"},
        {"iPad7,1", "iPad Pro 2 (12.9-inch-WiFi)"},
        {"iPad7,2", "iPad Pro 2 (12.9-inch-4G)"},
        {"iPad7,3", "iPad Pro (10.5-inch-WiFi)"},
        {"iPad7,4", "iPad Pro (10.5-inch-4G)"},
        {"iPad7,5", "iPad 6 (WiFi)"},
        {"iPad7,6", "iPad 6 (4G)"},
        {"iPhone1,1", "iPhone"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,2", "iPhone 4"},
        {"iPhone3,3", "iPhone 4"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5"},
        {"iPhone5,2", "iPhone 5"},
        {"iPhone5,3", "iPhone 5c"},
        {"iPhone5,4", "iPhone 5c"},
        {"iPhone6,1", "iPhone 5s"},
        {"iPhone6,2", "iPhone 5s"},
        {"iPhone7,2", "iPhone 6"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone8,1", "iPhone 6s"},
        {"iPhone8,2", "iPhone 6s Plus"},
        {"iPhone8,4", "iPhone SE"},
        {"iPhone9,1", "iPhone 7"},
        {"iPhone9,3", "iPhone 7"},
        {"iPhone9,2", "iPhone 7 Plus"},
        {"iPhone9,4", "iPhone 7 Plus"},
        {"iPhone10,1", "iPhone 8"},
        {"iPhone10,4", "iPhone 8"},
        {"iPhone10,2", "iPhone 8 Plus"},
        {"iPhone10,5", "iPhone 8 Plus"},
        {"iPhone10,3", "iPhone X"},
        {"iPhone10,6", "iPhone X"},
        {"iPhone11,2", "iPhone XS"},
        {"iPhone11,4", "iPhone XS Max"},
        {"iPhone11,6", "iPhone XS Max"},
        {"iPhone11,8", "iPhone XR"},
        {"iPhone12,1", "iPhone 11"},
        {"iPhone12,3", "iPhone 11 Pro"},
        {"iPhone12,5", "iPhone 11 Pro Max"},
        {"iPhone13,1", "iPhone 12 mini"},
        {"iPhone13,2", "iPhone 12"},
        {"iPhone13,3", "iPhone 12 Pro"},
        {"iPhone13,5", "iPhone 12 Pro Max"},
        {"iPod1,1", "iPod touch"},
        {"iPod2,1", "iPod touch 2"},
        {"iPod3,1", "iPod touch 3"},
        {"iPod4,1", "iPod touch 4"},
        {"iPod5,1", "iPod touch 5"},
        {"iPod7,1", "iPod touch 6"},
        {"i386", "Simulator x86"},
        {"x86_64", "Simulator x64"},
    };
    return table;
}

} // namespace

// An identifier outside the table is returned as it is, so a new model shows up as its raw
// identifier and not as an empty name. "iPhone10,3" gives "iPhone X".
std::string ShellMethodsDeviceInfo::modelNameFor(const std::string& identifier) {
    auto it = modelTable().find(identifier);
    return it == modelTable().end() ? identifier : it->second;
}

size_t ShellMethodsDeviceInfo::modelTableSize() { return modelTable().size(); }

// Two decimals in every case, so 12.5 becomes "IOS12.50" and 9 becomes "IOS9.00".
std::string ShellMethodsDeviceInfo::systemVersionText(float version) {
    // to_chars ignores the locale, unlike printf's "%.2f".
    char buffer[64];
    // The largest float has 39 digits before the point; with sign, point and two decimals that is
    // 43 characters, so 64 are enough and the error code needs no test.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, double(version), std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the end of the text is taken from its result.
    return "IOS" + std::string(buffer, result.ptr);
}

// Reachability 0 is no connection, 1 is Wi-Fi, and 2 is the one value for which the radio
// technology counts. Any other number gives an empty string, which keeps it distinct from "NONE".
std::string ShellMethodsDeviceInfo::netconnTypeFor(int hostReachability, const std::string& radio) {
    // Tested before the radio, so a technology that is still set in the profile does not show as a
    // connection.
    if (hostReachability == 0) return "NONE";
    if (hostReachability == 1) return "WIFI";
    if (hostReachability != 2) return "";
    static const std::unordered_map<std::string, std::string> generations = {
        {"CTRadioAccessTechnologyGPRS", "GPRS"},
        {"CTRadioAccessTechnologyEdge", "2.75G EDGE"},
        {"CTRadioAccessTechnologyWCDMA", "3G"},
        {"CTRadioAccessTechnologyHSDPA", "3.5G HSDPA"},
        {"CTRadioAccessTechnologyHSUPA", "3.5G HSUPA"},
        {"CTRadioAccessTechnologyCDMA1x", "2G"},
        {"CTRadioAccessTechnologyCDMAEVDORev0", "3G"},
        {"CTRadioAccessTechnologyCDMAEVDORevA", "3G"},
        {"CTRadioAccessTechnologyCDMAEVDORevB", "3G"},
        {"CTRadioAccessTechnologyeHRPD", "HRPD"},
        {"CTRadioAccessTechnologyLTE", "4G"},
    };
    // The match is on the whole name, case included. A technology missing from the table gives an
    // empty string, so a newer one has to be added above to be reported.
    auto it = generations.find(radio);
    return it == generations.end() ? "" : it->second;
}

std::string ShellMethodsDeviceInfo::getNetconnType() {
    const platform::DeviceProfile& profile = platform::DeviceProfile::current();
    return netconnTypeFor(profile.hostReachability, profile.radioAccessTechnology);
}

// An empty country code is taken as having no SIM card, even if the profile has a carrier name;
// that name is then not returned.
std::string ShellMethodsDeviceInfo::phoneOb() {
    const platform::DeviceProfile& profile = platform::DeviceProfile::current();
    if (profile.carrierCountryCode.empty()) {
        engine::log("没有SIM卡");
        return "";
    }
    return profile.carrierName;
}

std::string ShellMethodsDeviceInfo::SystemVersion() {
    return systemVersionText(platform::DeviceProfile::current().systemVersionNumber());
}

// Asked of the engine once and kept for the process, so the returned reference stays valid.
const std::string& ShellMethodsDeviceInfo::machineModel() {
    static const std::string model = engine::Device::getDeviceModel();
    return model;
}

// Derived from the kept identifier and kept as well, so the table is searched only at the first
// call.
const std::string& ShellMethodsDeviceInfo::machineModelName() {
    static const std::string name = modelNameFor(machineModel());
    return name;
}

// Writes one flat object with six keys. A value that is not known stays in it as an empty string,
// so the script finds the same keys each time.
std::string ShellMethodsDeviceInfo::sysInfoJson() {
    auto put = [](rapidjson::Writer<rapidjson::StringBuffer>& w, const char* key, const std::string& value) {
        w.Key(key);
        // The length is passed along, so a zero byte inside a value does not cut it short. The
        // writer adds the quotes and escapes.
        w.String(value.c_str(), rapidjson::SizeType(value.size()));
    };
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    // This is the readable name, or the raw identifier for a model outside the table.
    put(w, "devicetype", machineModelName());
    put(w, "osversion", SystemVersion());
    put(w, "op", phoneOb());
    put(w, "network", getNetconnType());
    put(w, "idfa", platform::DeviceProfile::current().advertisingIdentifier);
    // The one value taken from the host, so a current host is needed even for building the text.
    put(w, "packageName", ShellMethodsHost::current().bundleIdentifier());
    w.EndObject();
    // The text is copied out, since the buffer ends with this function.
    return std::string(buffer.GetString(), buffer.GetSize());
}

void ShellMethodsDeviceInfo::getSysInfo() {
    engine::log("开始获取设备信息");
    // The JSON holds the advertising id, so it is not logged.
    std::string json = sysInfoJson();
    // The JSON is escaped a second time here, as a script string. {"op":""} is sent as
    // {\"op\":\"\"}, and evaluating the literal gives the first form back. The script function
    // thus receives text, not an object, and has to parse it.
    ShellMethodsHost::current().evalScript(scriptCall("cc.NativeCallGetSysInfoSucess", json));
}

} // namespace app
