#include "engine/foundation/LogText.h"

namespace engine {

namespace {

// The length of the UTF-8 character starting at `at`, or 1 when the bytes
// there are not one.
size_t characterLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

} // namespace

std::string clipForLog(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + characterLength(text, end);
        if (next > maxBytes) break;
        end = next;
    }
    std::string clipped(text.substr(0, end));
    clipped += "\xE2\x80\xA6"; // …
    return clipped;
}

} // namespace engine
