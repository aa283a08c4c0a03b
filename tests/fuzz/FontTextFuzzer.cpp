// The canvas font text and loadFont's url('...') source, read in one pass:
// short inputs against the patterns themselves run by std::regex (whose
// backtracking is too slow for long ones), and every input to the end.
#include "engine/canvas/FontTexts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

engine::CanvasFontSpec fontByPattern(const std::string& text) {
    static const std::regex pattern("(bold)?\\s*((\\d+)([\\.]\\d+)?)px\\s+([\\w-]+|\"[\\w -]+\"$)",
                                    std::regex::ECMAScript);
    engine::CanvasFontSpec spec;
    std::smatch m;
    if (std::regex_search(text, m, pattern)) {
        spec.bold = m[1].matched;
        spec.size = std::strtod(m[2].str().c_str(), nullptr);
        spec.family = m[5].str();
    }
    return spec;
}

std::string sourceByPattern(const std::string& source) {
    static const std::regex pattern("url\\(\\s*'\\s*(.*?)\\s*'\\s*\\)", std::regex::ECMAScript);
    std::smatch m;
    return std::regex_search(source, m, pattern) ? m[1].str() : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const engine::CanvasFontSpec font = engine::parseCanvasFont(text);
    const std::string path = engine::fontSourcePath(text);
    if (path.size() > text.size()) std::abort();
    // The patterns' costs grow with the square and the cube of the length.
    if (size <= 64 && !(font == fontByPattern(text))) {
        // Sizes are both strtod of the same digits; NaN cannot occur.
        std::abort();
    }
    if (size <= 40 && path != sourceByPattern(text)) std::abort();
    return 0;
}
