#include "engine/bindings/core/ModuleSourceRewrite.h"

#include <string_view>

namespace {

constexpr std::string_view kCall = "requireModule(";
constexpr std::string_view kExtraArgument = ", currentScriptDir)";

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

std::string jsb_rewrite_require_module_calls(const std::string& source) {
    const std::string_view text(source);
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    // A match may not use characters of the previous one, so the character
    // before a call must lie at or after searchStart.
    size_t searchStart = 0;
    // The first ')', '\n' or '\r' at or after closeScanFrom; scans never
    // repeat, which keeps many unclosed calls on one long line linear.
    size_t closeScanFrom = 0;
    size_t closeFound = 0;
    for (size_t call = text.find(kCall); call != std::string_view::npos; call = text.find(kCall, call + 1)) {
        const bool atTextStart = call == 0;
        if (!atTextStart && (call - 1 < searchStart || isAsciiAlnum(text[call - 1]))) {
            continue;
        }
        const size_t argumentStart = call + kCall.size();
        if (argumentStart < closeScanFrom || argumentStart > closeFound || closeScanFrom == 0) {
            closeScanFrom = argumentStart;
            closeFound = text.find_first_of(")\n\r", argumentStart);
            if (closeFound == std::string_view::npos) {
                closeFound = text.size();
            }
        }
        if (closeFound == text.size() || text[closeFound] != ')') {
            continue;
        }
        // The prefix character ($1) stays where it was.
        out.append(text.substr(searchStart, argumentStart - searchStart));
        out.append(text.substr(argumentStart, closeFound - argumentStart));
        out.append(kExtraArgument);
        searchStart = closeFound + 1;
        call = closeFound; // the loop resumes searching after the ')'
    }
    out.append(text.substr(searchStart));
    return out;
}
