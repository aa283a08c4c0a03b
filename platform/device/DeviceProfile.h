#pragma once
// What the device says about itself: the screen in points and its scale, the
// interface idiom, the system version, the preferred languages
// ("AppleLanguages"), and what Linux cannot tell: the status-bar orientation,
// the safe-area insets, the SIM carrier and radio, the advertising id and how
// a public host would be reached (so that nothing looks up or contacts one).
// Read from a JSON profile file, with the defaults of an iPhone-like device
// (375x667 points at scale 2, "phone", system "16.4", portrait, no insets, no
// SIM, public hosts reachable over Wi-Fi, the zero advertising id).
// Languages not given by the profile come from the locale environment.
//
// Threads: set once by the process entry before the application starts
// (main thread); read from any thread afterwards.

#include <string>
#include <vector>

namespace platform {

struct DeviceProfile {
    // Profile values: sides 1 to 16384 points, scale 1 to 4; the pixel size
    // must also fit the GL driver's largest renderbuffer (checked by the surface).
    float screenWidth = 375.0f; // points
    float screenHeight = 667.0f;
    float scale = 2.0f;         // pixels per point
    std::string idiom = "phone"; // "phone" or "pad"
    std::string systemVersion = "16.4";
    std::vector<std::string> languages; // first = preferred; never empty after load

    // The height of the on-screen keyboard when it shows, points (0: a desktop
    // keyboard, which takes no room on the screen). Profile key "keyboardHeight".
    float keyboardHeight = 0.0f;

    // Status-bar orientation: 1 portrait, 2 upside down, 3 landscape left,
    // 4 landscape right (0: not determined). Profile key "statusBarOrientation"
    // with the names "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight".
    int statusBarOrientation = 1;
    // Points; profile key "safeAreaInsets": [top, left, bottom, right].
    float safeAreaTop = 0, safeAreaLeft = 0, safeAreaBottom = 0, safeAreaRight = 0;
    // Empty country code: no SIM card ("carrierName", "carrierCountryCode").
    std::string carrierName;
    std::string carrierCountryCode;
    // A radio access technology name such as "CTRadioAccessTechnologyLTE".
    std::string radioAccessTechnology;
    // How a public host is reached: 0 not, 1 Wi-Fi, 2 cellular. Profile key
    // "hostReachability": "none", "wifi" or "cellular".
    int hostReachability = 1;
    std::string advertisingIdentifier = "00000000-0000-0000-0000-000000000000";
    // The vendor identifier (36-character UUID form) and the device's
    // user-visible name, as the publisher SDK reports them (test values).
    std::string vendorIdentifier = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    std::string deviceName = "Test Device";
    // Linux interface names tried for the local IP address after the
    // device's own names; a trailing '*' matches any rest ("ipInterfaces").
    std::vector<std::string> ipInterfaces = {"wwan*", "eth*", "en*", "wl*"};

    // The system version as a number ("16.4.1" -> 16.4).
    float systemVersionNumber() const;

    int pixelWidth() const { return int(screenWidth * scale); }   // truncated
    int pixelHeight() const { return int(screenHeight * scale); }

    // The defaults, with languages from the environment.
    static DeviceProfile defaults();
    // Reads a profile file over the defaults; keys that are absent keep them.
    // False (logged) when the file cannot be read or a known key has a bad value.
    static bool load(const std::string& path, DeviceProfile* out);
    static bool parse(const std::string& json, DeviceProfile* out);

    static const DeviceProfile& current();
    static void setCurrent(const DeviceProfile& profile);
};

// The preferred languages named by LANGUAGE, LC_ALL, LC_MESSAGES or LANG (the
// first that is set), as BCP-47 identifiers: "zh_CN.UTF-8" -> "zh-Hans-CN",
// "zh_TW" -> "zh-Hant-TW", "pt_BR" -> "pt-BR". "C", "POSIX" and nothing give "en".
std::vector<std::string> languagesFromEnvironment();
// One POSIX locale name as BCP-47; empty for "C", "POSIX" and "".
std::string localeToLanguageTag(const std::string& locale);

// The status-bar orientation names of the profile, as numbers; -1 for others.
int orientationFromName(const std::string& name);

} // namespace platform
