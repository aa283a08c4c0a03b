/*
 * Turns the program's arguments into a CommandLine, supplies the help text and examines an OpenAL
 * driver list. Parsing is one pass from left to right in which an option with a value also
 * consumes the argument after it. The first bad argument ends the pass with a message in `error`
 * and no result, so a caller never sees a half-filled CommandLine. The functions keep no state
 * between calls.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

namespace app {

const char* usage() {
    return "usage: game-runtime [--bundle DIR] [--writable DIR] [--headless | --window] [--frames N] [--fast]\n"
           "                    [--screenshot FILE] [--touch-replay FILE] [--profile FILE] [--help]\n"
           "  --bundle DIR         the game bundle (default: the bundled demo)\n"
           "  --writable DIR       the game's writable folder (getWritablePath)\n"
           "  --headless, --window draw off screen (default) or into a window\n"
           "  --frames N           stop after N frames (headless default: 180)\n"
           "  --fast               step frames back to back on virtual time\n"
           "  --screenshot FILE    write the last frame as a PNG at the end\n"
           "  --touch-replay FILE  touches and hide/show by frame\n"
           "  --profile FILE       the device profile (JSON)\n"
           "  --help, -h           print this and exit\n";
}

// `args` must not contain the program name, which would be refused as an unknown argument. When an
// option is repeated the last one wins, and so it is with --headless and --window. Help does not
// end the pass: "--help --bogus" is still an error.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the following argument as it stands, even if it looks like an option: "--bundle
        // --fast" sets the bundle to "--fast" and leaves `fast` false.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // Moves the loop's own index, captured by reference, onto the value; the loop's ++i
            // then steps past it, so the value is not parsed as an option.
            out = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--headless") {
            line.window = false;
        } else if (arg == "--window") {
            line.window = true;
        } else if (arg == "--fast") {
            line.fast = true;
        } else if (arg == "--bundle") {
            if (!value(line.bundle)) return std::nullopt;
        } else if (arg == "--writable") {
            if (!value(line.writable)) return std::nullopt;
        } else if (arg == "--screenshot") {
            if (!value(line.screenshot)) return std::nullopt;
        } else if (arg == "--touch-replay") {
            if (!value(line.touchReplay)) return std::nullopt;
        } else if (arg == "--profile") {
            if (!value(line.profile)) return std::nullopt;
        } else if (arg == "--frames") {
            std::string text;
            if (!value(text)) return std::nullopt;
            int n = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            // The whole text must be a non-negative int. "12x" stops before its end, "" and "+5"
            // do not parse, a number too large for int sets `ec`, and "-5" parses but falls to the
            // last test. "0" is accepted.
            if (ec != std::errc() || end != text.data() + text.size() || n < 0) {
                error = "--frames needs a count, got \"" + text + "\"";
                return std::nullopt;
            }
            line.frames = n;
        } else {
            error = "unknown argument \"" + arg + "\"";
            return std::nullopt;
        }
    }
    return line;
}

bool firstOpenALDriverIsNull(const char* drivers) {
    if (!drivers) return false;
    std::string_view list(drivers);
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // Without a comma, find gives npos and substr takes the whole rest; the list then becomes
        // empty and ends the loop after this name.
        std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        // Empty entries and exclusions do not name a driver to open, so the search goes on.
        // "-pulse, null" skips "-pulse", trims " null" and answers true; "alsa,null" is decided by
        // "alsa" and answers false.
        if (name.empty() || name.front() == '-') continue;
        return name == "null";
    }
    return false;
}

} // namespace app
