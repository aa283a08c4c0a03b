#pragma once
// Opening addresses through the system, as the SDK screens do: canOpenURL
// answers from a table of installed URL schemes (default: none installed,
// so the SDKs' download-page fallbacks run; http and https always open).
// openURL records every address (one JSON line each, logged as
// "openURL: {...}" and kept for tests) and hands http and https addresses
// to the opener the application installs (the shell's, which starts a
// program only in a window run that names one); other schemes open nothing,
// as on a device without that app. Without an opener (tests, the test
// driver, runs with CI set) addresses are only recorded.
//
// Threads: main thread only.

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace platform::ui {

class SystemURL {
public:
    static bool canOpenURL(const std::string& url);
    // True when the address was handed to an opener that took it.
    static bool openURL(const std::string& url);

    // The installed schemes (lower case, without "://").
    static void setInstalledSchemes(std::set<std::string> schemes);
    using Opener = std::function<bool(const std::string& url)>;
    static void setOpener(Opener opener);
    static const std::vector<std::string>& opened();
    static void reset(); // no schemes, no opener, nothing recorded
};

} // namespace platform::ui
