/*
 * Supplies the Linux defaults for the application's slots and the helpers behind them. The
 * constructor runs resetToDefaults, so the slots can be called from the first getInstance on, and
 * the application may overwrite them later. A language query goes from the environment through
 * languageTagFromLocale to a tag, and for the number on through languageTypeFromCode. Opening a
 * URL goes from the openURL slot to spawnURLOpener, which checks the scheme, filters the
 * environment and starts the program without waiting for it to end.
 */
#include "engine/bindings/core/ApplicationServices.h"
#include "engine/foundation/LogText.h"

#include "engine/foundation/LanguageType.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"
#include "platform/net/UrlPolicy.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace engine {

namespace {

// An unset variable reads as empty, so callers treat unset and empty alike when they fall back to
// another one.
std::string environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

bool hasWebScheme(const std::string& url) {
    const std::optional<platform::net::Url> address = platform::net::readAddress(url);
    return address && (address->scheme() == "http" || address->scheme() == "https");
}

} // namespace

ApplicationServices& ApplicationServices::getInstance() {
    static ApplicationServices instance;
    return instance;
}

void ApplicationServices::resetToDefaults() {
    getPlatform = [] { return 4; };
    getSystemVersion = linuxSystemVersion;
    getCurrentLanguage = linuxCurrentLanguage;
    getCurrentLanguageCode = linuxCurrentLanguageCode;
    urlOpener = environment("ENGINE_URL_OPENER");
    // urlOpener is read at call time, so changing the field later takes effect without replacing
    // the slot.
    openURL = [this](const std::string& url) {
        if (urlOpener.empty()) {
            log("openURL: %s (no URL opener set)", urlForLog(url).c_str());
            // Nothing is started here, but the result follows the same scheme check that
            // spawnURLOpener makes.
            return hasWebScheme(url);
        }
        return spawnURLOpener(urlOpener, url);
    };
    setPreferredFramesPerSecond = [](int fps) { log("setPreferredFramesPerSecond: %d (no application)", fps); };
    restart = [] { log("restart: no application"); };
    end = [] { log("end: no application"); };
    showInputBox = [](const InputBoxOptions& o) {
        log("showInputBox: defaultValue \"%s\" maxLength %d multiple %d confirmHold %d confirmType \"%s\" "
            "inputType \"%s\" rect %d,%d %dx%d (no input box yet)",
            o.defaultValue.c_str(), o.maxLength, o.multiple, o.confirmHold, o.confirmType.c_str(),
            o.inputType.c_str(), o.x, o.y, o.width, o.height);
    };
    hideInputBox = [] { log("hideInputBox (no input box yet)"); };
}

int languageTypeFromCode(std::string_view code) {
    // One language table for the whole engine.
    return int(engine::languageTypeFromIdentifier(std::string(code.substr(0, code.find_first_of(".@")))));
}

std::string languageTagFromLocale(std::string_view locale) {
    // The suffix goes first so that "C.UTF-8" is compared as "C" and gives "en". Without a '.' or
    // '@' the position is npos and substr keeps the whole text.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return "en";
    }
    std::string tag(locale);
    for (char& c : tag) {
        if (c == '_') {
            c = '-';
        }
    }
    return tag;
}

int linuxCurrentLanguage() {
    std::string locale = environment("LC_ALL");
    if (locale.empty()) {
        locale = environment("LANG");
    }
    return languageTypeFromCode(languageTagFromLocale(locale));
}

std::string linuxCurrentLanguageCode() {
    std::string preferred = environment("LANGUAGE");
    // LANGUAGE can be a list: "nl:en" gives "nl". An empty first entry, as in ":en", falls back to
    // LANG.
    preferred = preferred.substr(0, preferred.find(':'));
    if (preferred.empty()) {
        preferred = environment("LANG");
    }
    return languageTagFromLocale(preferred);
}

std::string linuxSystemVersion() {
    std::ifstream osRelease("/etc/os-release");
    std::string line;
    while (std::getline(osRelease, line)) {
        if (line.rfind("VERSION_ID=", 0) == 0) {
            // 11 is the length of "VERSION_ID=". The line VERSION_ID="22.04" gives 22.04; the size
            // test below keeps a lone quote from counting as both the opening and the closing one.
            std::string version = line.substr(11);
            if (version.size() >= 2 && (version.front() == '"' || version.front() == '\'') &&
                version.back() == version.front()) {
                version = version.substr(1, version.size() - 2);
            }
            if (!version.empty()) {
                return version;
            }
        }
    }
    // Reached when the file cannot be read or holds no usable VERSION_ID. If uname fails too, the
    // version is empty.
    struct utsname names {};
    return uname(&names) == 0 ? names.release : "";
}

bool isRuntimeSetting(std::string_view entry) {
    for (std::string_view prefix : kRuntimeSettingPrefixes)
        if (entry.substr(0, prefix.size()) == prefix) return true;
    return false;
}

bool spawnURLOpener(const std::string& program, const std::string& url) {
    FAIL_IF(!hasWebScheme(url), false, "openURL refuses a URL that is not http or https");
    FAIL_IF(program.empty(), false, "openURL has no program");
    // argv needs pointers to writable characters, which the const parameters cannot give, hence
    // the copies.
    std::string programArg = program;
    std::string urlArg = url;
    char* argv[] = {programArg.data(), urlArg.data(), nullptr};
    // The browser gets the player's environment without the runtime's keys,
    // key files and service settings.
    std::vector<char*> env;
    // The vector borrows the strings of environ and copies none; they are needed only until
    // posix_spawnp returns. The null added after the loop ends the list.
    for (char** entry = environ; entry && *entry; ++entry)
        if (!isRuntimeSetting(*entry)) env.push_back(*entry);
    env.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    const int status = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, env.data());
    FAIL_IF(status != 0, false, "openURL could not start %s (error %d)", program.c_str(), status);
    // Waiting for the child keeps it from staying a zombie, and the detached thread keeps the
    // caller from blocking. pid is captured by value because this function has returned by then;
    // the exit status is dropped.
    std::thread([pid] {
        int childStatus = 0;
        engine::retryInterrupted([&] { return waitpid(pid, &childStatus, 0); });
    }).detach();
    return true;
}

} // namespace engine
