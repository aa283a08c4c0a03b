#pragma once
// What the device says about itself: the screen in points and its scale, the
// interface idiom, the system version and the preferred languages
// ("AppleLanguages"). Read from a JSON profile file, with the defaults of an
// iPhone-like device (375x667 points at scale 2, "phone", system "16.4").
// Languages not given by the profile come from the locale environment.
//
// Threads: set once by the process entry before the application starts
// (main thread); read from any thread afterwards.

#include <string>
#include <vector>

namespace platform {

struct DeviceProfile {
    float screenWidth = 375.0f; // points
    float screenHeight = 667.0f;
    float scale = 2.0f;         // pixels per point
    std::string idiom = "phone"; // "phone" or "pad"
    std::string systemVersion = "16.4";
    std::vector<std::string> languages; // first = preferred; never empty after load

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

} // namespace platform
