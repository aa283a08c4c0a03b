#pragma once
// What the global script functions need from the native application:
// platform queries, opening URLs, the frame rate, restart and end, and the
// text input box. Each is a slot the application fills in at start-up; the
// defaults are the Linux answers (platform 4, the OS release, the language
// from the locale environment) and, for what only the application can do,
// a log line. Main thread only.

#include "engine/widgets/InputBoxOptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class ApplicationServices {
public:
    using InputBoxOptions = engine::InputBoxOptions;

    static ApplicationServices& getInstance();

    // 4: iPhone, 5: iPad.
    std::function<int()> getPlatform;
    std::function<std::string()> getSystemVersion;
    // The language number of languageTypeFromCode.
    std::function<int()> getCurrentLanguage;
    // The first preferred language, such as "nl-NL".
    std::function<std::string()> getCurrentLanguageCode;
    std::function<bool(const std::string& url)> openURL;
    std::function<void(int fps)> setPreferredFramesPerSecond;
    // Both must defer their work until the running script call has returned.
    std::function<void()> restart;
    std::function<void()> end;
    std::function<void(const InputBoxOptions& options)> showInputBox;
    std::function<void()> hideInputBox;

    // The program that default openURL starts with the URL as its only
    // argument (never through a shell). Empty: URLs are only logged. Taken
    // from ENGINE_URL_OPENER; a windowed run may set "xdg-open".
    std::string urlOpener;

    // Puts every slot back to its default.
    void resetToDefaults();

private:
    ApplicationServices() { resetToDefaults(); }
};

// Language numbers: en 0, zh 1, fr 2, it 3, de 4, es 5, nl 6, ru 7, ko 8,
// ja 9, hu 10, pt 11, ar 12, nb/nn/no 13, pl 14, tr 15, uk 16, ro 17, bg 18.
// Takes a BCP-47 tag ("zh-Hans-CN") or a POSIX locale ("nl_NL.UTF-8");
// anything else is English (0).
int languageTypeFromCode(std::string_view code);

// A POSIX locale name as a BCP-47 tag: "nl_NL.UTF-8" -> "nl-NL"; "C",
// "POSIX" and "" -> "en".
std::string languageTagFromLocale(std::string_view locale);

// The default queries, from the environment and the OS.
int linuxCurrentLanguage();          // LC_ALL, else LANG
std::string linuxCurrentLanguageCode(); // first of LANGUAGE, else LANG
std::string linuxSystemVersion();    // VERSION_ID of /etc/os-release, else uname -r

// The prefixes of the runtime's own settings in the environment: the SDKs'
// keys, key files and service addresses (SDK_PRODUCT_KEY,
// SDK_SECRET_KEY_FILE, GAMEBOX_WEB_SIGN_KEY, GAMEBOX_CODEC_KEY_FILE,
// DATASDK_TEST_TOKEN_CODE, ...) and the engine's (ENGINE_SCRIPT_KEY,
// ENGINE_CCZ_KEY, ...).
inline constexpr std::string_view kRuntimeSettingPrefixes[] = {"SDK_", "GAMEBOX_", "DATASDK_", "ENGINE_",
                                                               "GAME_RUNTIME_"};
// Whether an environment entry ("NAME=value") is one of those settings.
bool isRuntimeSetting(std::string_view entry);

// Starts `program url` with posix_spawnp when the URL is http or https;
// false (logged) otherwise. The program gets this process's environment
// without the runtime's settings. The child is reaped in the background.
bool spawnURLOpener(const std::string& program, const std::string& url);

} // namespace engine
