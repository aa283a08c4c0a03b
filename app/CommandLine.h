#pragma once
// The game-runtime command line. Any thread (plain data).

#include <optional>
#include <string>
#include <vector>

namespace app {

struct CommandLine {
    std::string bundle;      // empty: the bundled demo
    std::string writable;    // empty: a folder under the user's data directory
    bool window = false;
    int frames = -1;         // -1: run until stopped (headless: a few seconds)
    bool fast = false;       // step frames back to back
    std::string screenshot;
    std::string touchReplay;
    std::string profile;
    bool help = false;       // --help or -h: print the usage and stop
};

// Parses argv; on a bad argument returns nothing and sets `error`.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string& error);

const char* usage();

// Whether OpenAL Soft, given this ALSOFT_DRIVERS value (a comma-separated
// list; "-name" excludes a driver), opens its null device first: the first
// driver named is "null". Unset or empty: false.
bool firstOpenALDriverIsNull(const char* drivers);

} // namespace app
