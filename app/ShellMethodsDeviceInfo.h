#pragma once
// What `RootViewController` tells the scripts about the device (getSysInfo)
// and the pieces it is made of: the model and its display name, the system
// version text, the carrier and the network type. Answers that would need a
// public host or a SIM come from the device profile. Main thread only.

#include <string>

namespace app {

class ShellMethodsDeviceInfo {
public:
    // Builds the device JSON and calls cc.NativeCallGetSysInfoSucess with it
    // as a properly escaped string argument.
    static void getSysInfo();
    // The JSON text getSysInfo hands to the script.
    static std::string sysInfoJson();

    // Reachability of a public host by the profile: "NONE", "WIFI", or the
    // radio's generation on a cellular network.
    static std::string getNetconnType();
    // The carrier name, or "" (logged) without a SIM.
    static std::string phoneOb();
    // "IOS%.2f" of the system version.
    static std::string SystemVersion();
    // The machine field of uname; computed once.
    static const std::string& machineModel();
    // The display name of machineModel; computed once.
    static const std::string& machineModelName();

    // The pure parts, for any input.
    static std::string modelNameFor(const std::string& identifier);
    static std::string systemVersionText(float version);
    static std::string netconnTypeFor(int hostReachability, const std::string& radioAccessTechnology);
    static size_t modelTableSize();
};

} // namespace app
